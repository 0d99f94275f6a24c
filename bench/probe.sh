#!/usr/bin/env bash
# Probes 50 generated files of mixed containers with our probe (marten_probe_info, one process per
# file) and with ffprobe (one process per file, its default information dump), taking turns round
# by round, and prints the medians and the median of the per-round ratios; it also shows our time
# for all files in one process.
# Usage: bench/probe.sh [build-dir]   (ROUNDS=n to change the number of rounds)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${ROUNDS:-3}

if [ ! -x "$build/bin/marten_probe_info" ]; then
  cmake -S . -B "$build" -G Ninja >/dev/null
  cmake --build "$build" --target marten_probe_info -j2 >/dev/null
fi
tool=$(realpath "$build/bin/marten_probe_info")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_media() {  # name, ffmpeg arguments...
  local name=$1
  shift
  ffmpeg -y -nostdin -hide_banner -loglevel error "$@" "$work/$name"
}

video="-f lavfi -i testsrc=size=160x120:rate=25:duration=2"
audio="-f lavfi -i sine=duration=2:sample_rate=44100"
n=0
while [ "$n" -lt 50 ]; do
  case $((n % 10)) in
    0) make_media "f$n.mkv" $video $audio -c:v mpeg4 -c:a mp2 ;;
    1) make_media "f$n.mp4" $video $audio -c:v libx264 -preset ultrafast -c:a aac ;;
    2) make_media "f$n.avi" $video $audio -c:v mpeg4 -c:a libmp3lame ;;
    3) make_media "f$n.ts" $video $audio -c:v mpeg2video -c:a mp2 ;;
    4) make_media "f$n.mp3" $audio -c:a libmp3lame ;;
    5) make_media "f$n.wav" $audio ;;
    6) make_media "f$n.flv" $video $audio -c:v flv -c:a libmp3lame -ar 44100 ;;
    7) make_media "f$n.ogg" $audio -c:a libvorbis ;;
    8) make_media "f$n.mov" $video $audio -c:v mjpeg -c:a pcm_s16le ;;
    9) make_media "f$n.webm" $video -c:v libvpx -deadline realtime ;;
  esac
  n=$((n + 1))
done
files=("$work"/f*)

# Warm the file cache, then let the two take turns round by round (bench/rounds.py).
for f in "${files[@]}"; do "$tool" "$f" >/dev/null; ffprobe -hide_banner "$f" 2>/dev/null; done
echo "files: ${#files[@]}"
python3 bench/rounds.py --rounds "$rounds" --name "probe (one process per file)" \
  --sides ours,ffprobe -- \
  bash -c 'for f; do "$0" "$f" >/dev/null; done' "$tool" "${files[@]}" -- \
  bash -c 'for f; do ffprobe -hide_banner "$f" 2>/dev/null; done' ffprobe "${files[@]}"
start=${EPOCHREALTIME/./}
for _ in $(seq "$rounds"); do "$tool" "${files[@]}" >/dev/null; done
echo "all files in one process (as the application probes): ours" \
  "$(( (${EPOCHREALTIME/./} - start) / rounds / 1000 )) ms per round"
