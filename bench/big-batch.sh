#!/usr/bin/env bash
# Big batches: 1, 10, 100 and 300 small clips (COUNTS) converted by `marten-convert --jobs 2`
# (JOBS) with the profile "MPEG-4 Video (*.mp4)" (2602) under `ulimit -n 256`, then the same clips
# through the application's batch (the main window's Start, offscreen, one task at a time, with
# the profile marten-bench-batch chooses, 1: H.264 320x240).
# Prints, for each batch, the wall time, the peak resident memory and how many outputs were
# written (all of them, exit 0, and a peak that grows by at most 20 MB from 10 to 300 files are
# the goals). CONVERT=path compares another build's program; APP=0 leaves the application out.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
LIMIT=${LIMIT:-256}
COUNTS=${COUNTS:-1 10 100 300}
JOBS=${JOBS:-2}

if [ -z "${CONVERT:-}" ]; then
  source bench/build-target.sh
  CONVERT=$(bench_build marten-convert)
fi
if [ "${APP:-1}" != 0 ] && [ -z "${BATCH:-}" ]; then
  source bench/build-target.sh
  BATCH=$(bench_build marten-bench-batch)
fi
command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (GNU time)" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# CLIP=tiny: one 64x48 picture (set-up cost, file descriptors); else 2 s of 320x240 H.264 with
# AAC, enough codec work per file to show memory a finished file leaves behind.
if [ "${CLIP:-small}" = tiny ]; then
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=64x48:rate=10" -frames:v 1 -c:v mpeg4 \
    "$WORK/one.mkv"
else
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=320x240:rate=25" -f lavfi -i sine \
    -t 2 -c:v libx264 -preset veryfast -c:a aac "$WORK/one.mkv"
fi

for count in $COUNTS; do
  rm -rf "$WORK/in" "$WORK/out"
  mkdir "$WORK/in"
  for i in $(seq 1 "$count"); do ln "$WORK/one.mkv" "$WORK/in/clip$i.mkv"; done
  set +e
  (
    ulimit -n "$LIMIT"
    /usr/bin/time -f "%e %M" -o "$WORK/time" "$CONVERT" --config-dir "$WORK/config" -p 2602 \
      --size as-source --frame-rate as-source --fit full --jobs "$JOBS" -q -d "$WORK/out" \
      "$WORK"/in/*.mkv 2>"$WORK/err"
  )
  status=$?
  set -e
  # GNU time puts "Command exited with non-zero status N" before its own line.
  read -r seconds kb < <(tail -n 1 "$WORK/time") || true
  written=$(find "$WORK/out" -type f -size +0 2>/dev/null | wc -l)
  echo "$count tasks, --jobs $JOBS at ulimit -n $LIMIT: exit $status, $written written, ${seconds:-?} s," \
    "peak RSS $(( ${kb:-0} / 1024 )) MB"
done

[ "${APP:-1}" != 0 ] || exit 0
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy MARTEN_CONFIG_DIR=$WORK/app-config
for count in $COUNTS; do
  rm -rf "$WORK/in" "$WORK/out"
  mkdir "$WORK/in" "$WORK/out"
  for i in $(seq 1 "$count"); do ln "$WORK/one.mkv" "$WORK/in/clip$i.mkv"; done
  set +e
  line=$(
    ulimit -n "$LIMIT"
    /usr/bin/time -f "%e %M" -o "$WORK/time" "$BATCH" "$WORK/out" "$WORK"/in/*.mkv 2>"$WORK/err"
  )
  status=$?
  set -e
  read -r seconds kb < <(tail -n 1 "$WORK/time") || true
  written=$(find "$WORK/out" -type f -size +0 2>/dev/null | wc -l)
  echo "application, $count tasks at ulimit -n $LIMIT: exit $status, $written written," \
    "${seconds:-?} s, peak RSS $(( ${kb:-0} / 1024 )) MB (${line:-no summary})"
done
