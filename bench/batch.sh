#!/usr/bin/env bash
# Batch conversion: eight 20-second 640x360 clips with the profile "MPEG-4 Video (*.mp4)" (2602)
# by `marten-convert --jobs 2`, against the `ffmpeg` program with the same codec settings, two at
# a time. Prints the best wall time of several runs for each side and their ratio (goal <= 1.05).
# Run it on a quiet machine: other work running at the same time makes either side look slower.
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
# rate, AAC at 128 kbit/s, 44.1 kHz stereo. (The aspect ratio it also sets costs nothing.)
FFMPEG_ARGS=(-c:v mpeg4 -b:v 1500k -vf "pad=640:480:0:60" -c:a aac -b:a 128k -ar 44100 -ac 2)
"$CONVERT" --config-dir "$WORK/config" --show-profile -p 2602 "$WORK/clip1.mkv" |
  grep -q 'Output.VideoFilters = "pad=640:480:0:60"' ||
  { echo "the profile's settings changed; update FFMPEG_ARGS" >&2; exit 1; }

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
    "$WORK/theirs" {} "${FFMPEG_ARGS[@]}"
}

# Wall time of a shell function in nanoseconds.
elapsed_ns() {
  local start
  start=$(date +%s%N)
  "$1"
  echo $(( $(date +%s%N) - start ))
}

# The two sides take turns, so that a change of the machine's load hits both alike; the best run
# of each counts.
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
OURS_NS="" THEIRS_NS=""
for _ in $(seq 1 "$RUNS"); do
  t=$(elapsed_ns ours)
  if [ -z "$OURS_NS" ] || [ "$t" -lt "$OURS_NS" ]; then OURS_NS=$t; fi
  t=$(elapsed_ns theirs)
  if [ -z "$THEIRS_NS" ] || [ "$t" -lt "$THEIRS_NS" ]; then THEIRS_NS=$t; fi
done
OURS=$(python3 -c "import sys; print(f'{int(sys.argv[1]) / 1e9:.3f}')" "$OURS_NS")
THEIRS=$(python3 -c "import sys; print(f'{int(sys.argv[1]) / 1e9:.3f}')" "$THEIRS_NS")
[ "$(ls "$WORK/ours" | wc -l)" = $CLIPS ] || { echo "marten-convert did not write $CLIPS files" >&2; exit 1; }
echo "marten-convert --jobs 2: ${OURS} s"
echo "ffmpeg, two at a time:   ${THEIRS} s"
python3 -c "import sys; print(f'batch wall-time ratio (ours/ffmpeg): {float(sys.argv[1]) / float(sys.argv[2]):.2f}')" "$OURS" "$THEIRS"
