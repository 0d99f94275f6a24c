#!/usr/bin/env bash
# The application's own speed: the time from starting marten-video-converter to its main window
# being shown (goal: under 500 ms), and the time to add 100 files to its list, probing included
# (goal: under 3 s), with the longest time the GUI thread could not turn meanwhile (goal: never
# over 100 ms). The adding is set beside ffprobe reading the same 100 files (one process each),
# the two taking turns round by round (bench/rounds.py).
# Both run on Qt's offscreen platform with a fresh settings folder.
# Usage: bench/app.sh [build-dir]   (ROUNDS=n to change the number of start-up rounds)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${ROUNDS:-5}

if [ ! -x "$build/bin/marten-video-converter" ] || [ ! -x "$build/bin/marten-bench-add" ]; then
  cmake -S . -B "$build" -G Ninja >/dev/null
  cmake --build "$build" --target marten-video-converter marten-bench-add -j2 >/dev/null
fi
program=$(realpath "$build/bin/marten-video-converter")
adder=$(realpath "$build/bin/marten-bench-add")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy HOME=$work/home
mkdir -p "$HOME"

us() { local t=${EPOCHREALTIME/./}; echo "$t"; }

echo "load: $(uptime)"

# Start-up: from the process start to the log line of the first show.
total=0
best=
for r in $(seq "$rounds"); do
  export MARTEN_CONFIG_DIR=$work/config-$r
  log=$work/start-$r.log
  start=$(us)
  MARTEN_LOG_STDERR=1 "$program" 2>"$log" &
  pid=$!
  until grep -q 'Main window shown' "$log" 2>/dev/null; do
    if ! kill -0 "$pid" 2>/dev/null; then echo "the program ended early" >&2; cat "$log" >&2; exit 1; fi
    sleep 0.002
  done
  ms=$((($(us) - start) / 1000))
  kill "$pid"; wait "$pid" 2>/dev/null || true
  total=$((total + ms))
  if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
done
echo "start-up to the main window: mean $((total / rounds)) ms, best $best ms over $rounds runs (goal < 500 ms)"

# 100 files of mixed containers.
video="-f lavfi -i testsrc=size=320x240:rate=25:duration=3"
audio="-f lavfi -i sine=duration=3:sample_rate=44100"
mkdir -p "$work/media"
for kind in mkv mp4 avi ts mp3; do
  case $kind in
    mkv) ffmpeg -y -nostdin -hide_banner -loglevel error $video $audio -c:v mpeg4 -c:a mp2 "$work/seed.$kind" ;;
    mp4) ffmpeg -y -nostdin -hide_banner -loglevel error $video $audio -c:v libx264 -preset ultrafast -c:a aac "$work/seed.$kind" ;;
    avi) ffmpeg -y -nostdin -hide_banner -loglevel error $video $audio -c:v mpeg4 -c:a libmp3lame "$work/seed.$kind" ;;
    ts) ffmpeg -y -nostdin -hide_banner -loglevel error $video $audio -c:v mpeg2video -c:a mp2 "$work/seed.$kind" ;;
    mp3) ffmpeg -y -nostdin -hide_banner -loglevel error $audio -c:a libmp3lame "$work/seed.$kind" ;;
  esac
  for i in $(seq -w 1 20); do cp "$work/seed.$kind" "$work/media/file-$kind-$i.$kind"; done
done
files=("$work"/media/*)

# Warm the file cache, then let the application's adding and ffprobe take turns round by round.
for f in "${files[@]}"; do ffprobe -hide_banner "$f" 2>/dev/null; done
export MARTEN_CONFIG_DIR=$work/config-add
"$adder" "${files[@]}" | sed 's/^/adding 100 files: /; s/$/ (goal < 3000 ms, stall < 100 ms)/'
python3 bench/rounds.py --rounds "$rounds" --name "adding 100 files" --sides ours,ffprobe -- \
  "$adder" "${files[@]}" -- \
  bash -c 'for f; do ffprobe -hide_banner "$f" 2>/dev/null; done' ffprobe "${files[@]}"
