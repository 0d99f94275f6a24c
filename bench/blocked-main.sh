#!/usr/bin/env bash
# A conversion whose progress, preview pictures and log lines go to the main thread, once with a
# free main thread and once with a main thread that blocks for 2 s at a time (a modal dialog, a
# slow window). Times the conversion itself (start to the task's end in its worker) and prints
# the best of several runs for each side and their ratio (goal: about 1, within noise).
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

# Seconds of the conversion, from the program's first word.
run() {
  "$BENCH" "$WORK/clip.mkv" "$WORK/out-$1.avi" "$1" "$BLOCK_MS" | tee -a "$WORK/log" | cut -d' ' -f1
}

# The two sides take turns, so that a change of the machine's load hits both alike.
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
FREE="" BLOCKED=""
for _ in $(seq 1 "$RUNS"); do
  t=$(run free)
  if [ -z "$FREE" ] || python3 -c "import sys; sys.exit(not float(sys.argv[1]) < float(sys.argv[2]))" "$t" "$FREE"; then FREE=$t; fi
  t=$(run blocked)
  if [ -z "$BLOCKED" ] || python3 -c "import sys; sys.exit(not float(sys.argv[1]) < float(sys.argv[2]))" "$t" "$BLOCKED"; then BLOCKED=$t; fi
done
sed 's/^/  /' "$WORK/log" >&2
echo "main thread free:                     ${FREE} s"
echo "main thread blocked ${BLOCK_MS} ms at a time: ${BLOCKED} s"
python3 -c "import sys; print(f'conversion time ratio (blocked/free): {float(sys.argv[1]) / float(sys.argv[2]):.2f}')" "$BLOCKED" "$FREE"
