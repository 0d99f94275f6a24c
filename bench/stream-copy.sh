#!/usr/bin/env bash
# Stream copy of a 60-second 1280x720 H.264/AAC file, our engine against `ffmpeg -c copy`.
# Prints the best of several runs for each side, the time ratio and the peak memory of both.
RUNS=${RUNS:-5}
source "$(dirname "$0")/engine-common.sh"

read -r MINE MINE_KIB < <(measure "$OURS" "$SOURCE" "$WORK/ours.mp4" vcodec=copy acodec=copy)
read -r THEIRS THEIRS_KIB < <(measure ffmpeg -nostdin -v error -y -i "$SOURCE" -c copy "$WORK/ffmpeg.mp4")

echo "ours:   ${MINE} s, peak memory ${MINE_KIB} KiB"
echo "ffmpeg: ${THEIRS} s, peak memory ${THEIRS_KIB} KiB"
echo "stream-copy time ratio (ours/ffmpeg): $(ratio "$MINE" "$THEIRS")"
