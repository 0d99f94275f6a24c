# Shared by the engine benchmarks (sourced): builds the engine's bench program, makes the
# 60-second 1280x720 H.264/AAC source in a temporary folder, and measures commands.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
BUILD=${BUILD:-build}
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S . -B "$BUILD" -G Ninja >/dev/null
fi
cmake --build "$BUILD" --target marten-bench-encode -j2 >/dev/null
OURS="$BUILD/bin/marten-bench-encode"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
SOURCE="$WORK/source.mkv"
echo "making a 60 s 1280x720 H.264/AAC source ..." >&2
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=25 \
  -f lavfi -i sine=frequency=440:sample_rate=48000 -t 60 -ac 2 \
  -c:v libx264 -preset veryfast -b:v 4M -g 50 -c:a aac -b:a 128k "$SOURCE"

# Runs a command RUNS times; prints "best_seconds peak_kib".
measure() {
  python3 - "$RUNS" "$@" <<'PY'
import resource, subprocess, sys, time
runs, cmd = int(sys.argv[1]), sys.argv[2:]
best = None
for _ in range(runs):
    start = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    best = elapsed if best is None or elapsed < best else best
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
print(f"{best:.4f} {peak}")
PY
}

ratio() { python3 -c "import sys; print(f'{float(sys.argv[1]) / float(sys.argv[2]):.2f}')" "$1" "$2"; }
