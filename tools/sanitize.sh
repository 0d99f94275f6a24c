#!/usr/bin/env bash
# Builds the project with a sanitizer in its own build folder and runs the test suite there.
#   tools/sanitize.sh address   AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer
#   tools/sanitize.sh thread    ThreadSanitizer
# Further arguments go to ctest (-R Player, say).
set -euo pipefail
cd "$(dirname "$0")/.."

kind=${1:-address}
case "$kind" in
  address) flags="-fsanitize=address,undefined -fno-omit-frame-pointer" ;;
  thread) flags="-fsanitize=thread" ;;
  *) echo "usage: $0 address|thread [ctest arguments]" >&2; exit 2 ;;
esac
dir=build-$kind

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags"
cmake --build "$dir"

supp=$PWD/tools/sanitizers
export LSAN_OPTIONS="suppressions=$supp/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="second_deadlock_stack=1:suppressions=$supp/tsan.supp"
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" "${@:2}"
