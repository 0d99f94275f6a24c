#!/usr/bin/env bash
# Batch conversion: eight 20-second 640x360 clips with the profile "MPEG-4 Video (*.mp4)" (2602)
# by `marten-convert --jobs 2`, against the `ffmpeg` program with the same codec settings, two at
# a time. The sides take turns round by round (bench/rounds.py); prints the medians of wall time,
# CPU time and peak memory of each, the spread of the per-round ratios with the load, and last the
# median ratio (goal <= 1.05).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
RUNS=${RUNS:-3}
CLIPS=8

source bench/build-target.sh
CONVERT=$(bench_build marten-convert)

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
echo "making $CLIPS 20 s 640x360 H.264/AAC clips ..." >&2
for i in $(seq 1 $CLIPS); do
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=640x360:rate=25" \
    -f lavfi -i "sine=frequency=$((200 + 50 * i)):sample_rate=48000" -t 20 -ac 2 \
    -c:v libx264 -preset veryfast -g 50 -c:a aac -b:a 128k "$WORK/clip$i.mkv"
done

# What the profile's delivered settings give a 640x360 source (see `marten-convert
# --show-profile -p 2602 FILE`): MPEG-4 at 1500 kbit/s, letterboxed into 640x480 at the source
# rate, AAC at 128 kbit/s, 44.1 kHz stereo, as `theirs` below spells out. (The aspect ratio it
# also sets costs nothing.)
"$CONVERT" --config-dir "$WORK/config" --show-profile -p 2602 "$WORK/clip1.mkv" |
  grep -q 'Output.VideoFilters = "pad=640:480:0:60"' ||
  { echo "the profile's settings changed; update theirs()" >&2; exit 1; }

ours() {
  rm -rf "$WORK/ours"
  "$CONVERT" --config-dir "$WORK/config" -p 2602 --jobs 2 --quiet -d "$WORK/ours" \
    "$WORK"/clip*.mkv
}

theirs() {
  rm -rf "$WORK/theirs"
  mkdir -p "$WORK/theirs"
  printf '%s\n' "$WORK"/clip*.mkv | xargs -P 2 -I{} sh -c \
    'in=$1; shift; ffmpeg -nostdin -v error -y -i "$in" "$@" "$0/$(basename "$in" .mkv).mp4"' \
    "$WORK/theirs" {} -c:v mpeg4 -b:v 1500k -vf "pad=640:480:0:60" -c:a aac -b:a 128k \
    -ar 44100 -ac 2
}

export WORK CONVERT
export -f ours theirs
python3 bench/rounds.py --rounds "$RUNS" --name batch --sides ours,ffmpeg -- \
  bash -c ours -- bash -c theirs
[ "$(ls "$WORK/ours" | wc -l)" = $CLIPS ] || { echo "marten-convert did not write $CLIPS files" >&2; exit 1; }
