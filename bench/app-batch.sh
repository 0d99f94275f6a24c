#!/usr/bin/env bash
# The application's batch: two 10-second 1280x720 clips converted with the default profile
# (Apple iPod, H.264 320x240) through the main window's Start, with the progress window and its
# preview picture, on Qt's offscreen platform, beside `marten-convert` converting the same files
# with the same profile one at a time. Goals: the GUI thread never stalls more than 50 ms, and the
# application takes at most 1.05 x the time of marten-convert. The two take turns round by round
# (bench/rounds.py; ROUNDS=n).
# Usage: bench/app-batch.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

if [ ! -x "$build/bin/marten-convert" ] || [ ! -x "$build/bin/marten-bench-batch" ]; then
  cmake -S . -B "$build" -G Ninja >/dev/null
  cmake --build "$build" --target marten-convert marten-bench-batch -j2 >/dev/null
fi
convert=$(realpath "$build/bin/marten-convert")
batch=$(realpath "$build/bin/marten-bench-batch")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy HOME=$work/home
mkdir -p "$HOME" "$work/media"

echo "making two 10 s 1280x720 clips ..." >&2
for i in 1 2; do
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=1280x720:rate=25" \
    -f lavfi -i "sine=frequency=$((300 * i)):sample_rate=48000" -t 10 -ac 2 \
    -c:v libx264 -preset veryfast -g 50 -c:a aac -b:a 128k "$work/media/clip$i.mp4"
done
files=("$work"/media/clip*.mp4)
# Warm the file cache.
cat "${files[@]}" >/dev/null

# One side is the application (its bench program prints "... in N ms; ... stall N ms ..."), the
# other marten-convert; they take turns round by round and each run starts with empty folders.
app() {
  rm -rf "$work/app" "$work/config-app"
  mkdir -p "$work/app"
  MARTEN_CONFIG_DIR=$work/config-app "$batch" "$work/app" "$@" | tee -a "$work/app.log"
}
cli() {
  rm -rf "$work/cli" "$work/config-cli"
  MARTEN_CONFIG_DIR=$work/config-cli "$convert" -p 1 --jobs 1 --quiet -d "$work/cli" "$@"
}
export work batch convert
export -f app cli
python3 bench/rounds.py --rounds "${ROUNDS:-3}" --name "app batch" --sides app,cli -- \
  bash -c 'app "$@"' app "${files[@]}" -- bash -c 'cli "$@"' cli "${files[@]}"
echo "outputs (bytes): app $(cat "$work"/app/* | wc -c), marten-convert $(cat "$work"/cli/* | wc -c)"
echo "app batch max stall ms: $(sed -n 's/.*stall \([0-9]*\) ms.*/\1/p' "$work/app.log" | sort -n |
  tail -1)"
