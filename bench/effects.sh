#!/usr/bin/env bash
# The picture effects as a conversion does them: `marten-convert --effects` on a 10-second
# 1920x1080 30 fps clip (the hook path: the picture to 24-bit, the effects over both bands on the
# helper thread, back to YUV, MPEG-4 at 2 Mbit/s) against the ffmpeg program doing the same work on
# the same 24-bit pixel format with its own filters (the saturation as a colour-channel mix, then
# brightness, contrast and exposure as one table per channel, and back to YUV) and the same
# encoder. The sides take turns round by round (bench/rounds.py). Also prints the effects kernel
# alone in ms per 1080p frame (goal: under 8 ms).
# Usage: bench/effects.sh [build-dir]   (ROUNDS=n, FRAMES=n for the kernel's frames per round)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
frames=${FRAMES:-60}
source bench/build-target.sh
CONVERT=$(bench_build marten-convert)
KERNEL=$(bench_build marten-bench-effects)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "making a 10 s 1920x1080 30 fps H.264 clip ..." >&2
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=30" -t 10 \
  -c:v libx264 -preset veryfast -g 60 "$work/source.mkv"

# Brightness 300, contrast 10, saturation 320, exposure 40 of the crop window's bars.
B=300 C=10 S=320 E=40
# Saturation s/256 around the mean of the three channels: c' = c*k + mean*(1-k).
mix=$(awk -v s="$S" 'BEGIN { k = s / 256; d = k + (1 - k) / 3; o = (1 - k) / 3
  printf "rr=%f:rg=%f:rb=%f:gr=%f:gg=%f:gb=%f:br=%f:bg=%f:bb=%f", d,o,o, o,d,o, o,o,d }')
# Brightness, then contrast around 170, then exposure, in one table.
level="clip((clip(val*$B/256,0,255)-170)/cos($C*PI/200)+170,0,255)"
lut="clip(($level)+256*(1-exp(-($level)/128*$E/128))*(255-($level))/256,0,255)"

compare() {
  python3 bench/rounds.py --name "$1" --sides ours,ffmpeg -- "${@:2}"
}
compare effects \
  "$CONVERT" --config-dir "$work/config" --raw -y --effects "$B,$C,$S,$E" \
  --output-options 'vcodec=mpeg4<CRLF>b=2000000<CRLF>an=1' -o "$work/ours.mp4" \
  "$work/source.mkv" -- \
  ffmpeg -nostdin -v error -y -i "$work/source.mkv" \
  -vf "format=bgr24,colorchannelmixer=$mix,lutrgb=r='$lut':g='$lut':b='$lut',format=yuv420p" \
  -c:v mpeg4 -b:v 2000000 -an "$work/ffmpeg.mp4"

echo "effects kernel ms per 1080p frame: $("$KERNEL" "$frames" 3)"
