#!/usr/bin/env bash
# The batch of the README's "Converting on many machines", run locally: GNU parallel starts one
# marten-convert per file, two at a time, all writing into one shared folder with one fresh
# shared settings folder; twenty outputs must come out, distinct, whole and decodable, each with
# the pictures of its own source.
#   parallel-test.sh MARTEN_CONVERT
# Exit 77 (skipped) when GNU parallel or ffmpeg is missing.
set -euo pipefail
convert=$1
source "$(dirname "$0")/common.sh"
require_tools parallel ffmpeg

# Two small sources, each copied ten times under names of their own.
for source in testsrc smptebars; do
  ffmpeg -hide_banner -loglevel error -f lavfi -i "$source=duration=0.5:size=160x120:rate=10" \
    -f lavfi -i sine=duration=0.5 -shortest "$scratch/$source.avi"
done
mkdir -p "$scratch/in"
for i in $(seq -w 1 20); do
  if [ $((10#$i % 2)) -eq 0 ]; then source=testsrc; else source=smptebars; fi
  cp "$scratch/$source.avi" "$scratch/in/clip$i.avi"
  echo "$scratch/in/clip$i.avi"
done >"$scratch/files.txt"

# A fresh settings folder: the first runs set it up side by side.
export HOME=$scratch/home MARTEN_CONFIG_DIR=$scratch/config TMPDIR=$scratch
mkdir -p "$HOME"
parallel --will-cite --jobs 2 --halt never --joblog "$scratch/jobs.log" \
  "$convert" -q -p 2602 -d "$scratch/out" {} :::: "$scratch/files.txt" ||
  { cat "$scratch/jobs.log"; fail "a conversion failed"; }

mapfile -t outputs < <(find "$scratch/out" -type f | sort)
printf '%s\n' "${outputs[@]##*/}"
[ ${#outputs[@]} -eq 20 ] || fail "expected 20 outputs, found ${#outputs[@]}"
[ "$(printf '%s\n' "${outputs[@]}" | sort -u | wc -l)" -eq 20 ] || fail "output names repeat"
for output in "${outputs[@]}"; do
  [ -s "$output" ] || fail "$output is empty"
  frames=$(ffmpeg -hide_banner -loglevel error -i "$output" -map 0:v -f framecrc - | grep -vc '^#') ||
    fail "$output does not decode"
  [ "$frames" -ge 4 ] || fail "$output holds $frames pictures"
done
# Each picture source is there ten times: no output took another's content.
declare -A sums
for output in "${outputs[@]}"; do
  sum=$(ffmpeg -hide_banner -loglevel error -i "$output" -map 0:v -frames:v 1 -f md5 -)
  sums[$sum]=$((${sums[$sum]:-0} + 1))
done
[ ${#sums[@]} -eq 2 ] || fail "expected the pictures of 2 sources, found ${#sums[@]}"
for count in "${sums[@]}"; do [ "$count" -eq 10 ] || fail "a source came out $count times"; done
echo "ok"
