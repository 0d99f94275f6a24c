#!/usr/bin/env bash
# Plays a generated 30-second 1280x720 30 fps H.264/AAC file to its end with the in-memory display
# and SDL's dummy audio, and reports how far the shown pictures were from the audio clock
# (picture PTS minus audio clock when shown), the pictures dropped as late, the process CPU time
# per second of playback and the time from Open to the first shown picture.
# Goals: p95 offset below 40 ms, first picture below 300 ms.
# Usage: bench/player-sync.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

if [ ! -x "$build/bin/marten_player_bench" ]; then
  cmake -S . -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target marten_player_bench -j2 >/dev/null
tool=$(realpath "$build/bin/marten_player_bench")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
media="$work/sync-720p30.mp4"
ffmpeg -y -nostdin -hide_banner -loglevel error \
  -f lavfi -i "testsrc2=size=1280x720:rate=30:duration=30" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=30" \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 60 -c:a aac -b:a 128k -ac 2 "$media"

"$tool" "$media"
