# Sourced by the benchmarks (from the tree's top folder): bench_build TARGET builds one target in
# $BUILD (default build), configuring the tree first when needed, and prints the program's path.
bench_build() {
  local build=${BUILD:-build}
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja >/dev/null || return
  fi
  cmake --build "$build" --target "$1" -j2 >/dev/null || return
  echo "$(cd "$build" && pwd)/bin/$1"
}
