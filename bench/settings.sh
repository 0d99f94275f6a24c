#!/usr/bin/env bash
# Times the settings reads of the windows (the profile chooser's fill, the settings dialog's
# values for every profile) from a fresh config folder: once right after the INI files were
# copied, when each read still compares the file's bytes, and once a few seconds later, when the
# file's stamp alone says that it is unchanged.
# Usage: bench/settings.sh [build-dir]   (ROUNDS=n to change the number of rounds)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${ROUNDS:-5}

if [ ! -x "$build/bin/marten-bench-settings" ]; then
  cmake -S . -B "$build" -G Ninja >/dev/null
  cmake --build "$build" --target marten-bench-settings -j2 >/dev/null
fi
tool=$(realpath "$build/bin/marten-bench-settings")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo -n "just copied:   "
MARTEN_CONFIG_DIR="$work" "$tool" "$rounds"
sleep 3
echo -n "a while after: "
MARTEN_CONFIG_DIR="$work" "$tool" "$rounds"
