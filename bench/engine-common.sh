# Shared by the engine benchmarks (sourced): builds the engine's bench program, makes the
# 60-second 1280x720 H.264/AAC source in a temporary folder, and measures commands.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
BUILD=${BUILD:-build}
source bench/build-target.sh
OURS=$(bench_build marten-bench-encode)

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
SOURCE="$WORK/source.mkv"
echo "making a 60 s 1280x720 H.264/AAC source ..." >&2
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=25 \
  -f lavfi -i sine=frequency=440:sample_rate=48000 -t 60 -ac 2 \
  -c:v libx264 -preset veryfast -b:v 4M -g 50 -c:a aac -b:a 128k "$SOURCE"

# Runs two commands (separated by a lone "--") RUNS rounds, taking turns within each round and
# swapping which goes first, so that a change of the machine's load hits both alike. Prints
# "best_seconds_1 peak_kib_1 best_seconds_2 peak_kib_2 median_ratio_1/2" (the median of the
# per-round time ratios).
measure_pair() {
  python3 - "$RUNS" "$@" <<'PY'
import os, statistics, subprocess, sys, time
runs, args = int(sys.argv[1]), sys.argv[2:]
cut = args.index("--")
cmds = [args[:cut], args[cut + 1:]]
best, peak, ratios = [None, None], [0, 0], []
def run(side):
    start = time.perf_counter()
    proc = subprocess.Popen(cmds[side], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {' '.join(cmds[side])}")
    peak[side] = max(peak[side], usage.ru_maxrss)
    best[side] = elapsed if best[side] is None else min(best[side], elapsed)
    return elapsed
for r in range(runs):
    order = (0, 1) if r % 2 == 0 else (1, 0)
    t = {side: run(side) for side in order}
    ratios.append(t[0] / t[1])
print(f"{best[0]:.4f} {peak[0]} {best[1]:.4f} {peak[1]} {statistics.median(ratios):.2f}")
PY
}
