# Sourced by the system tests: a scratch folder removed on exit, a failure line, and a skip
# (exit 77) when a tool the check needs is missing.

# require_tools TOOL...
require_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is not installed (see tools/debian-packages.txt)"
      exit 77
    fi
  done
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
