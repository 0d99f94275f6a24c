#!/usr/bin/env bash
# A conversion whose progress, preview pictures and log lines go to the main thread, once with a
# free main thread and once with a main thread that blocks for 2 s at a time (a modal dialog, a
# slow window). Times the conversion itself (start to the task's end in its worker), the two
# taking turns round by round, and prints the medians and the median of the per-round ratios
# (goal: about 1, within noise).
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-3}
BLOCK_MS=${BLOCK_MS:-2000}
# Long enough for the conversion to span several blocks of the main thread.
CLIP_S=${CLIP_S:-120}

source bench/build-target.sh
BENCH=$(bench_build marten-bench-blocked)

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
echo "making a ${CLIP_S} s 640x360 H.264/AAC clip ..." >&2
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=640x360:rate=25" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000" -t "$CLIP_S" -ac 2 \
  -c:v libx264 -preset veryfast -g 50 -c:a aac -b:a 128k "$WORK/clip.mkv"

# The two take turns round by round; the figure is the conversion's own time, the program's
# first word.
python3 bench/rounds.py --rounds "$RUNS" --name conversion --sides blocked,free \
  --figure '^([0-9.]+)' -- \
  "$BENCH" "$WORK/clip.mkv" "$WORK/out-blocked.avi" blocked "$BLOCK_MS" -- \
  "$BENCH" "$WORK/clip.mkv" "$WORK/out-free.avi" free "$BLOCK_MS"
