#!/usr/bin/env bash
# Every profile of the catalogue over the real files of ../shared/media (a video profile only
# from files with a moving picture; a cover picture is none): each pair is converted by
# marten-convert, its output decoded completely by ffmpeg and held against the limits of the
# profile's device (the check marten-convert makes after each file, read from its --json end
# event). A pair fails when the conversion fails, the output does not decode, or it does not fit.
# Pairs listed in IMPOSSIBLE below are not counted; each says why it cannot fit.
#
# The last line is "device checks passed: N of M"; the failing pairs follow it, one a line, with
# their broken limits. Exit 0 only when every counted pair passed.
#
# MEDIA (default ../shared/media beside the clone or its parent), PROFILES (default all codes,
# e.g. PROFILES="1 400 2400"), FILES (default all media files, by name), JOBS (pairs at a time,
# default 2), CONVERT (a marten-convert to use instead of building one), KEEP=1 keeps the work
# folder.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

# "code file reason": pairs that cannot fit whatever the converter does; file "*" stands for
# every file.
IMPOSSIBLE=(
  "104 * the profile stores a 720x576 MPEG-4 picture for the TV out; the iPhone decodes MPEG-4 up to 640x480"
)

if [ -z "${CONVERT:-}" ]; then
  . bench/build-target.sh
  CONVERT=$(bench_build marten-convert)
fi
if [ -z "${MEDIA:-}" ]; then
  MEDIA=${MARTEN_SHARED_MEDIA_DIR:-}
  for candidate in "$top/../shared/media" "$top/../../shared/media"; do
    [ -z "$MEDIA" ] && [ -d "$candidate" ] && MEDIA=$(cd "$candidate" && pwd)
  done
fi
if [ -z "$MEDIA" ] || [ ! -d "$MEDIA" ]; then
  echo "no shared media folder (../shared/media); set MEDIA" >&2
  exit 2
fi
JOBS=${JOBS:-2}

WORK=$(mktemp -d)
[ "${KEEP:-0}" = 1 ] && echo "work folder: $WORK" >&2 || trap 'rm -rf "$WORK"' EXIT
export CONVERT WORK
mkdir -p "$WORK/config" "$WORK/results"
"$CONVERT" --config-dir "$WORK/config" --list-profiles >/dev/null

# Video profiles: the catalogue's sections with a video encoder list.
catalogue=$top/data/martenvideoformat.ini
video_profiles=" $(awk -F= '/^\[formatInfo/ { code = substr($0, 12, length($0) - 12) }
  /^VideoEncoder=/ { if ($2 != "null" && $2 != "") print code }' "$catalogue" | tr '\n' ' ')"
profiles=${PROFILES:-$(awk '/^\[formatInfo/ { print substr($0, 12, length($0) - 12) }' "$catalogue")}

# Files with a moving picture.
files=()
moving=" "
for path in "$MEDIA"/*; do
  name=$(basename "$path")
  [ "$name" = README.md ] && continue
  if [ -n "${FILES:-}" ] && [[ " $FILES " != *" $name "* ]]; then continue; fi
  files+=("$name")
  pictures=$(ffprobe -v error -select_streams v -show_entries stream_disposition=attached_pic \
    -of csv=p=0 "$path" 2>/dev/null | grep -c '^0' || true)
  [ "$pictures" -gt 0 ] && moving+="$name "
done

impossible_reason() {
  local entry
  for entry in "${IMPOSSIBLE[@]}"; do
    read -r code file reason <<<"$entry"
    if [ "$code" = "$1" ] && { [ "$file" = "*" ] || [ "$file" = "$2" ]; }; then
      echo "$reason"
      return
    fi
  done
}

pairs=$WORK/pairs
: >"$pairs"
skipped=0
for code in $profiles; do
  for name in "${files[@]}"; do
    if [[ "$video_profiles" == *" $code "* ]] && [[ "$moving" != *" $name "* ]]; then continue; fi
    reason=$(impossible_reason "$code" "$name")
    if [ -n "$reason" ]; then
      echo "impossible: $code $name: $reason" >>"$WORK/impossible"
      skipped=$((skipped + 1))
      continue
    fi
    echo "$code $MEDIA/$name" >>"$pairs"
  done
done

# One pair: writes results/CODE-NAME with "pass" or "fail REASON".
run_pair() {
  local code=$1 source=$2
  local name
  name=$(basename "$source")
  local out=$WORK/out/$code-$name
  local result=$WORK/results/$code-$name
  mkdir -p "$out"
  local json
  if ! json=$("$CONVERT" --config-dir "$WORK/config" -p "$code" -d "$out" --json "$source" \
    2>"$out.err"); then
    echo "fail conversion: $(tail -1 "$out.err")" >"$result"
    return
  fi
  local output
  output=$(find "$out" -type f | head -1)
  if [ -z "$output" ]; then
    echo "fail no output" >"$result"
    return
  fi
  local errors
  errors=$(ffmpeg -nostdin -v error -i "$output" -f null - 2>&1 | head -3 | tr '\n' ' ')
  if [ -n "$errors" ]; then
    echo "fail does not decode: $errors" >"$result"
    return
  fi
  local device
  device=$(printf '%s\n' "$json" | grep '"event":"terminate","task":0' | sed -n 's/.*"device":{[^}]*"text":"\([^"]*\)".*/\1/p')
  if [ -z "$device" ]; then
    echo "fail no device check" >"$result"
  elif [[ "$device" == fits* ]]; then
    echo "pass $device" >"$result"
  else
    echo "fail $device" >"$result"
  fi
  rm -rf "$out"
}
export -f run_pair

total=$(wc -l <"$pairs")
echo "$total pairs, $JOBS at a time ..." >&2
xargs -P "$JOBS" -L 1 bash -c 'run_pair "$0" "$1"' <"$pairs"

passed=0
failing=()
while read -r code source; do
  name=$(basename "$source")
  result=$(cat "$WORK/results/$code-$name" 2>/dev/null || echo "fail no result")
  if [[ "$result" == pass* ]]; then
    passed=$((passed + 1))
  else
    failing+=("$code $name: ${result#fail }")
  fi
done <"$pairs"

[ -f "$WORK/impossible" ] && cat "$WORK/impossible"
echo "impossible pairs (not counted): $skipped"
echo "device checks passed: $passed of $total"
for line in "${failing[@]}"; do echo "$line"; done
[ "$passed" -eq "$total" ]
