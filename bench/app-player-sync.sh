#!/usr/bin/env bash
# The preview player drawing into the application's Qt view (Qt's offscreen platform, SDL's dummy
# audio): plays generated H.264/AAC files to their end into a 370 x 240 view and reports, for the
# pictures the GUI thread painted, how far each was from the audio clock when painted, the
# pictures dropped as late, the time from Open to the first painted picture and the GUI thread's
# longest stall.
#
# Cases: 8 kHz mono sound, 60 fps pictures, and a 30-second 1280x720 30 fps file, which comes
# last: the script's last line gives its figures.
# Goals: p95 offset below 40 ms, first picture below 300 ms, stalls well below 100 ms.
#
# Usage: bench/app-player-sync.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

if [ ! -x "$build/bin/marten-bench-player-view" ]; then
  cmake -S . -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target marten-bench-player-view -j2 >/dev/null
tool=$(realpath "$build/bin/marten-bench-player-view")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy

source bench/sync-media.sh
make() { make_sync_media "$work" "$@"; }

run() {
  echo "== $1"
  "$tool" "$work/$1.mp4" >"$work/out.txt"
  cat "$work/out.txt"
}

make view-8k-mono 640x360 30 10 8000 1
make view-720p60 1280x720 60 10 48000 2
make view-720p30 1280x720 30 30 48000 2

echo "load: $(uptime | sed 's/.*load average: //')"
run view-8k-mono
run view-720p60
run view-720p30
echo "load after: $(uptime | sed 's/.*load average: //')"
tail -1 "$work/out.txt"
