#!/usr/bin/env bash
# Stopping a busy batch: 16 jobs of `marten-convert --jobs 16` converting 640x360 clips with the
# profile "MPEG-4 Video (*.mp4)" (2602) get SIGINT once every job has written for a while. Prints
# the time from the signal to the program's end (goal: under 2 s for 16 jobs) and how many
# partial files it named. CONVERT=path compares another build's program.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
JOBS=${JOBS:-16}
RUNS=${RUNS:-3}

if [ -z "${CONVERT:-}" ]; then
  source bench/build-target.sh
  CONVERT=$(bench_build marten-convert)
fi

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=640x360:rate=25" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 120 -ac 2 \
  -c:v libx264 -preset veryfast -g 50 -c:a aac "$WORK/clip.mkv"
files=()
for i in $(seq 1 "$JOBS"); do files+=("$WORK/clip.mkv"); done

best=""
for run in $(seq 1 "$RUNS"); do
  rm -rf "$WORK/out"
  "$CONVERT" --config-dir "$WORK/config" -p 2602 --jobs "$JOBS" --json -d "$WORK/out" \
    "${files[@]}" >"$WORK/events" 2>"$WORK/err" &
  pid=$!
  # Every job has reported progress.
  until [ "$(grep -o '"event":"progress","task":[0-9]*' "$WORK/events" | sort -u | wc -l)" \
    -ge "$JOBS" ]; do
    sleep 0.2
  done
  sleep 2
  start=$(date +%s.%N)
  kill -INT "$pid"
  wait "$pid" || true
  end=$(date +%s.%N)
  took=$(echo "$end - $start" | bc)
  named=$(grep -c 'the partial output is' "$WORK/err" || true)
  echo "run $run: stopped $JOBS jobs in ${took} s; $named partial files named"
  if [ -z "$best" ] || [ "$(echo "$took < $best" | bc)" = 1 ]; then best=$took; fi
done
echo "best: ${best} s for $JOBS jobs (goal < 2 s)"
