#!/usr/bin/env bash
# Builds the fuzz harnesses of tests/fuzz with Clang 14, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/ (only the libraries they need), then
#   tools/fuzz.sh NAME SECONDS [libFuzzer options]   fuzzes one harness for SECONDS
#   tools/fuzz.sh smoke [ctest options]              runs every harness's short smoke run
#   tools/fuzz.sh list                               names the harnesses
#   tools/fuzz.sh check                              says whether Clang with libFuzzer is there
# A fuzz run grows build-fuzz/fuzz-corpus/NAME and keeps what it finds (crash-*, leak-*,
# timeout-*, oom-*) in build-fuzz/fuzz-findings/NAME; replay one with
# build-fuzz/bin/fuzz_NAME FILE. MARTEN_FUZZ_CXX and MARTEN_FUZZ_CC name another Clang.
set -euo pipefail
cd "$(dirname "$0")/.."

harnesses="options ini probe cli savedlist"
usage() { echo "usage: $0 NAME SECONDS [libFuzzer options] | smoke [ctest options] | list | check" >&2
          echo "harnesses: $harnesses" >&2; exit 2; }
[ $# -ge 1 ] || usage
cxx=${MARTEN_FUZZ_CXX:-clang++-14}
case "$1" in
  list) echo "$harnesses"; exit 0 ;;
  check)
    probe=$(mktemp -d)
    trap 'rm -rf "$probe"' EXIT
    echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
      >"$probe/probe.cpp"
    if ! "$cxx" -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null; then
      echo "$cxx cannot build a libFuzzer program (Debian: clang-14 libfuzzer-14-dev libclang-rt-14-dev)"
      exit 1
    fi
    exit 0 ;;
  smoke) ;;
  *) [ $# -ge 2 ] && [[ " $harnesses " == *" $1 "* ]] && [[ "$2" =~ ^[0-9]+$ ]] || usage ;;
esac

dir=$PWD/build-fuzz
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="${MARTEN_FUZZ_CC:-clang-14}" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DMARTEN_FUZZ=ON -DMARTEN_BUILD_TESTS=OFF -DMARTEN_WERROR=ON >/dev/null
cmake --build "$dir" --target marten_fuzz

supp=$PWD/tools/sanitizers
export LSAN_OPTIONS="suppressions=$supp/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
if [ "$1" = smoke ]; then
  exec ctest --test-dir "$dir" --output-on-failure -L fuzz "${@:2}"
fi

name=$1 seconds=$2
corpus=$dir/fuzz-corpus/$name findings=$dir/fuzz-findings/$name work=$dir/fuzz-work/$name
mkdir -p "$corpus" "$findings" "$work"
seeds=("$dir/tests/fuzz/corpus/$name")
[ -d "$PWD/tests/fuzz/regressions/$name" ] && seeds+=("$PWD/tests/fuzz/regressions/$name")
# Files an input makes by a name of its own (an encoder's pass log) land in the work folder.
cd "$work"
"$dir/bin/fuzz_$name" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 \
  -print_final_stats=1 -artifact_prefix="$findings/" "${@:3}" "$corpus" "${seeds[@]}"
