#!/usr/bin/env bash
# Installs the Debian packages the project needs, builds it and then either starts the
# application ("run") or runs the whole test suite ("test").
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")/.."

mode=${1:-run}
case "$mode" in run|test|build) ;; *) echo "usage: $0 run|test|build" >&2; exit 2 ;; esac

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

mapfile -t packages < <(grep -v '^#' tools/debian-packages.txt | sed '/^$/d')
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  as_root apt-get update
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

build_type=${BUILD_TYPE:-RelWithDebInfo}
# The test build stops at any compiler warning; a first build to run does not. The switch is on
# every compile line, so a build to run keeps whatever the tree has: running after testing then
# compiles only what changed (testing after a first run switches it on and compiles once).
tree=build
werror=()
if [ "$mode" = test ]; then
  werror=(-DMARTEN_WERROR=ON)
elif [ ! -f "$tree/CMakeCache.txt" ]; then
  werror=(-DMARTEN_WERROR=OFF)
fi
cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" "${werror[@]}"
cmake --build "$tree"

case "$mode" in
  run)
    # Files named after "run" are taken from where the command was given.
    program=$PWD/$tree/bin/marten-video-converter
    cd "$caller"
    exec "$program" "${@:2}" ;;
  test)
    export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
    status=0
    ctest --test-dir build --output-on-failure -j"$(nproc)" || status=$?
    # The fuzz harnesses' smoke runs need a Clang build of their own (about three processor
    # minutes): made where Clang with libFuzzer is installed, else skipped with the reason.
    if why=$(./tools/fuzz.sh check); then
      ./tools/fuzz.sh smoke || status=1
    else
      echo "Fuzz smoke runs skipped: $why"
    fi
    exit "$status" ;;
  build) ;;
esac
