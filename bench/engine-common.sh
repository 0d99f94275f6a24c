# Shared by the engine benchmarks (sourced): builds the engine's bench program, makes the
# 60-second 1280x720 H.264/AAC source in a temporary folder, and measures commands.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
BUILD=${BUILD:-build}
source bench/build-target.sh
OURS=$(bench_build marten-bench-encode)

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# make_source FILE SIZE: a 60-second 30 fps H.264/AAC source of that picture size.
make_source() {
  echo "making a 60 s $2 30 fps H.264/AAC source ..." >&2
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=$2:rate=30" \
    -f lavfi -i sine=frequency=440:sample_rate=48000 -t 60 -ac 2 \
    -c:v libx264 -preset veryfast -b:v 4M -g 60 -c:a aac -b:a 128k "$1"
}
SOURCE="$WORK/source.mkv"
make_source "$SOURCE" 1280x720

# compare NAME [SIDES] -- COMMAND A -- COMMAND B: the two take turns round by round
# (bench/rounds.py); prints each side's medians and, last, the median of the per-round ratios.
compare() {
  local name=$1 sides=ours,ffmpeg
  shift
  [ "$1" != -- ] && { sides=$1; shift; }
  python3 bench/rounds.py --rounds "$RUNS" --name "$name" --sides "$sides" "$@"
}
