#!/usr/bin/env bash
# Stream copy of a 60-second 1280x720 H.264/AAC file, our engine against `ffmpeg -c copy`.
# The two sides take turns round by round; prints the best run and the peak memory of each side,
# and as its last line the median of the per-round time ratios.
RUNS=${RUNS:-5}
source "$(dirname "$0")/engine-common.sh"

read -r MINE MINE_KIB THEIRS THEIRS_KIB RATIO < <(measure_pair \
  "$OURS" "$SOURCE" "$WORK/ours.mp4" vcodec=copy acodec=copy -- \
  ffmpeg -nostdin -v error -y -i "$SOURCE" -c copy "$WORK/ffmpeg.mp4")

echo "load while measuring: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "ours:   ${MINE} s, peak memory ${MINE_KIB} KiB"
echo "ffmpeg: ${THEIRS} s, peak memory ${THEIRS_KIB} KiB"
echo "stream-copy time ratio (ours/ffmpeg): ${RATIO}"
