#!/usr/bin/env bash
# The picture effects on a 1920 x 1080 frame: our colour effects and exposure together (what the
# conversion hook does to every frame), beside the ffmpeg program's eq filter on the same size of
# 24-bit picture as a reference (its time with the filter minus its time without, per frame).
# Goal: under 8 ms per frame. Last line: "effects ms per 1080p frame: X".
# Usage: bench/effects.sh [build-dir]   (FRAMES=n to change the frames per round)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
frames=${FRAMES:-60}

if [ ! -x "$build/bin/marten-bench-effects" ]; then
  cmake --build "$build" --target marten-bench-effects -- -j2 >/dev/null
fi
ours=$("$build/bin/marten-bench-effects" "$frames" 3)

us() { local t=${EPOCHREALTIME/./}; echo "$t"; }
ff_run() {  # extra filter after the conversion to 24-bit pictures
  ffmpeg -nostdin -hide_banner -loglevel error -f lavfi \
    -i "testsrc2=size=1920x1080:rate=25,format=bgr24" -frames:v "$frames" \
    -vf "format=bgr24$1" -f null -
}
best_ff() {
  local best=0 t0 t
  for _ in 1 2 3; do
    t0=$(us); ff_run "$1"; t=$(($(us) - t0))
    if [ "$best" -eq 0 ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  echo "$best"
}
plain=$(best_ff "")
eq=$(best_ff ",eq=brightness=0.1:contrast=1.3:saturation=1.5:gamma=1.2,format=bgr24")

echo "load while measuring: $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v ours="$ours" -v plain="$plain" -v eq="$eq" -v frames="$frames" 'BEGIN {
  ref = (eq - plain) / 1000 / frames
  printf "reference: ffmpeg eq filter ms per 1080p frame: %.3f\n", ref
  if (ref > 0) printf "ratio (ours/eq): %.2f\n", ours / ref
  printf "effects ms per 1080p frame: %.3f\n", ours
}'
