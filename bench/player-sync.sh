#!/usr/bin/env bash
# Plays generated H.264/AAC files to their end with the in-memory display and SDL's dummy audio,
# and reports how far the shown pictures were from the audio clock (picture PTS minus audio clock
# when shown), the pictures dropped as late, the process CPU time per second of playback and the
# time from Open to the first shown picture. ffplay plays the same file beside it (dummy audio and
# video drivers) as the reference: its pictures dropped, the p95 of its own A-V figure, its wall
# time and its CPU time per second.
#
# Cases: 8 kHz mono sound (a long audio buffer), 60 fps pictures, and a 30-second 1280x720 30 fps
# file, which comes last: the script's last line gives its medians.
# Goals: p95 offset below 20 ms for the 720p30 file on a quiet machine, below 40 ms for every case
# with two busy loops running beside it; first picture below 100 ms.
#
# Every case plays ROUNDS times (default 3) in each player, which of the two goes first taking
# turns; the last lines give the medians over the rounds.
#
# Usage: bench/player-sync.sh [--busy N] [--4k] [build-dir]
#   --busy N  runs N busy loops (shell `while :; do :; done`, nice 0) while the cases play
#   --4k      adds a 10-second 3840x2160 30 fps case (decoding under CPU pressure)
set -euo pipefail
cd "$(dirname "$0")/.."
busy=0
uhd=0
while [ $# -gt 0 ]; do
  case "$1" in
    --busy) busy=$2; shift 2 ;;
    --4k) uhd=1; shift ;;
    *) break ;;
  esac
done
build=${1:-build}
rounds=${ROUNDS:-3}

if [ ! -x "$build/bin/marten_player_bench" ]; then
  cmake -S . -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target marten_player_bench -j2 >/dev/null
tool=$(realpath "$build/bin/marten_player_bench")

work=$(mktemp -d)
loops=()
cleanup() {
  for pid in "${loops[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

source bench/sync-media.sh
make() { make_sync_media "$work" "$@"; }

# ffplay's figures from its status lines: pictures dropped, p95 of |A-V| in ms.
reference() {
  local file=$1 start end cpu p95 fd
  start=$(date +%s.%N)
  # The shell's own timing: user and system CPU seconds of ffplay.
  cpu=$( {
    TIMEFORMAT='%U %S'
    time SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy ffplay -autoexit -hide_banner \
      -loglevel info "$file" </dev/null 2>"$work/ffplay.log" >/dev/null
  } 2>&1)
  end=$(date +%s.%N)
  tr '\r' '\n' <"$work/ffplay.log" | grep -o 'A-V: *-\?[0-9.]*' | awk '{ v = $2 < 0 ? -$2 : $2;
    print v * 1000 }' | sort -n >"$work/av.txt"
  p95=$(awk '{ v[NR] = $1 } END { i = int(0.95 * NR); if (i < 1) i = 1; print NR ? v[i] : 0 }' \
    "$work/av.txt")
  fd=$(tr '\r' '\n' <"$work/ffplay.log" | grep -o 'fd= *[0-9]*' | tail -1 | tr -dc '0-9')
  awk -v s="$start" -v e="$end" -v cpu="$cpu" -v p95="$p95" -v fd="${fd:-0}" 'BEGIN {
    split(cpu, c, " "); wall = e - s
    printf "ffplay: dropped: %d; A-V p95 ms: %.1f; played s: %.2f; cpu s per s: %.3f\n",
           fd, p95, wall, (c[1] + c[2]) / wall }'
}

# One case, both players; which plays first alternates from case to case and round to round.
run() {
  local name=$1 first=$2
  echo "== $name"
  if [ "$first" = ours ]; then
    "$tool" "$work/$name.mp4" >"$work/out.txt"
    reference "$work/$name.mp4" | tee -a "$work/$name.ffplay"
  else
    reference "$work/$name.mp4" | tee -a "$work/$name.ffplay"
    "$tool" "$work/$name.mp4" >"$work/out.txt"
  fi
  cat "$work/out.txt"
  tail -1 "$work/out.txt" >>"$work/$name.ours"
}

make sync-8k-mono 640x360 30 10 8000 1
make sync-720p60 1280x720 60 10 48000 2
make sync-720p30 1280x720 30 30 48000 2
[ "$uhd" = 1 ] && make sync-2160p30 3840x2160 30 10 48000 2
cases=(sync-8k-mono sync-720p60)
[ "$uhd" = 1 ] && cases+=(sync-2160p30)
cases+=(sync-720p30)

for ((i = 0; i < busy; i++)); do
  (while :; do :; done) &
  loops+=($!)
done
echo "busy loops: $busy; load: $(uptime | sed 's/.*load average: //')"

sides=(ours ffplay)
for ((r = 0; r < rounds; r++)); do
  echo "round $((r + 1)) of $rounds"
  for i in "${!cases[@]}"; do run "${cases[$i]}" "${sides[$(((r + i) % 2))]}"; done
done
echo "load after: $(uptime | sed 's/.*load average: //')"

# Medians over the rounds for each case; the last line is the 720p30 case.
for name in "${cases[@]}"; do
  python3 - "$name" "$work/$name.ours" "$work/$name.ffplay" <<'PY'
import re, statistics, sys
name, ours, theirs = sys.argv[1], open(sys.argv[2]).read(), open(sys.argv[3]).read()
def figures(text, key):
    return [float(x) for x in re.findall(key + r": *([0-9.]+)", text)]
p95, cpu = figures(ours, "av offset p95 ms"), figures(ours, "cpu s per s")
ff_p95, ff_cpu = figures(theirs, "A-V p95 ms"), figures(theirs, "cpu s per s")
ratios = [a / b for a, b in zip(cpu, ff_cpu) if b > 0]
spread = f"{min(ratios):.2f}-{max(ratios):.2f}" if ratios else "n/a"
ratio = f"{statistics.median(ratios):.2f}" if ratios else "n/a"
print(f"{name}: av offset p95 ms: {statistics.median(p95):.1f} (ffplay "
      f"{statistics.median(ff_p95):.1f}); cpu s per s: {statistics.median(cpu):.3f} (ffplay "
      f"{statistics.median(ff_cpu):.3f}); CPU ratio (ours/ffplay): {ratio}, spread {spread} "
      f"over {len(p95)} rounds")
PY
done
