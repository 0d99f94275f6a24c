#!/usr/bin/env bash
# Stream copy of a 60-second 1280x720 H.264/AAC file, our engine against `ffmpeg -c copy`.
# The two sides take turns round by round; prints the medians of wall time, CPU time and peak
# memory of each side, the spread of the per-round ratios with the load, and last the median
# ratio.
RUNS=${RUNS:-5}
source "$(dirname "$0")/engine-common.sh"

compare stream-copy -- \
  "$OURS" "$SOURCE" "$WORK/ours.mp4" vcodec=copy acodec=copy -- \
  ffmpeg -nostdin -v error -y -i "$SOURCE" -c copy "$WORK/ffmpeg.mp4"
