#!/usr/bin/env bash
# A hostile batch under AddressSanitizer (with LeakSanitizer and UndefinedBehaviorSanitizer):
# about 200 generated files (clips of many codecs and containers, odd picture sizes, audio only,
# files without usable streams, a header-only WAV, empty, text and random files, and truncated,
# cut and overwritten copies of the clips) converted by one `marten-convert --jobs 4` run per
# profile (PROFILES, default "2602 2700": MPEG-4 video and MP3 audio) of the sanitizer build
# (build-address, configured like tools/sanitize.sh address).
# Prints per run: inputs, tasks finished and failed, files refused at opening, inputs neither
# converted nor refused, sanitizer reports, crashes, a wrong exit status (0 when every file
# converted, else 1), outputs that do not decode, and the peak memory. Exit 0 only when the
# reports, crashes, wrong statuses, unaccounted inputs and undecodable outputs are all 0.
# Needs ffmpeg, python3 and GNU time. KEEP=1 keeps the work folder.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
build=${BUILD:-build-address}
command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (GNU time)" >&2; exit 1; }

if [ -z "${CONVERT:-}" ]; then
  flags="-fsanitize=address,undefined -fno-omit-frame-pointer"
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
      -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
  fi
  cmake --build "$build" --target marten-convert -j2 >/dev/null
  CONVERT=$top/$build/bin/marten-convert
fi

WORK=$(mktemp -d)
[ "${KEEP:-0}" = 1 ] && echo "work folder: $WORK" >&2 || trap 'rm -rf "$WORK"' EXIT
media=$WORK/media
mkdir -p "$media"

# clip NAME ARGS...: a clip made by ffmpeg (inputs and encoders; half a second unless said).
clip() {
  local name=$1
  shift
  ffmpeg -nostdin -v error -y "$@" "$media/$name" || echo "could not make $name" >&2
}
v="-f lavfi -i testsrc2=size=64x48:rate=25:duration=0.5"
a="-f lavfi -i sine=frequency=440:sample_rate=44100:duration=0.5"
echo "making the clips ..." >&2
clip h264-aac.mp4 $v $a -c:v libx264 -bf 2 -c:a aac
clip mpeg4-mp2.mkv $v $a -c:v mpeg4 -c:a mp2
clip mpeg4-mp3.avi $v $a -c:v mpeg4 -c:a libmp3lame
clip vp8-vorbis.webm $v $a -c:v libvpx -c:a libvorbis
clip vp9-opus.webm $v $a -c:v libvpx-vp9 -deadline realtime -c:a libopus
clip mjpeg-pcm.mov $v $a -c:v mjpeg -c:a pcm_s16le
clip mpeg2-mp2.ts $v $a -c:v mpeg2video -c:a mp2
clip interlaced.mpg $v $a -c:v mpeg2video -flags +ilme+ildct -top 1 -c:a mp2
clip flv1-mp3.flv $v $a -c:v flv -c:a libmp3lame -ar 44100
clip ac3-surround.mkv $v -f lavfi -i "sine=duration=0.5" -ac 6 -c:v mpeg4 -c:a ac3
clip pcm.wav $a -c:a pcm_s16le
clip mono-8k.wav -f lavfi -i "sine=sample_rate=8000:duration=0.5" -c:a pcm_s16le
clip audio.mp3 $a -c:a libmp3lame
clip audio.ogg $a -c:a libvorbis
clip audio.m4a $a -c:a aac
clip header-only.wav $a -t 0 -c:a pcm_s16le
clip no-frames.mkv $v -frames:v 0 -c:v mpeg4
clip odd-33x17.mkv -f lavfi -i testsrc2=size=33x17:rate=25:duration=0.5 -c:v ffv1
clip tiny-2x2.mkv -f lavfi -i color=size=2x2:rate=25:duration=0.5 -c:v ffv1
clip thin-1920x2.mkv -f lavfi -i testsrc2=size=1920x2:rate=25:duration=0.5 -c:v ffv1
clip tall-2x1080.mkv -f lavfi -i testsrc2=size=2x1080:rate=25:duration=0.5 -c:v ffv1
clip fast-120fps.mkv -f lavfi -i testsrc2=size=64x48:rate=120:duration=0.5 -c:v mpeg4
clip slow-1fps.mkv -f lavfi -i testsrc2=size=64x48:rate=1:duration=3 -c:v mpeg4
clip animated.gif $v -c:v gif
clip picture.png -f lavfi -i testsrc2=size=64x48 -frames:v 1 -c:v png
clip picture.jpg -f lavfi -i testsrc2=size=64x48 -frames:v 1 -c:v mjpeg
printf '1\n00:00:00,000 --> 00:00:00,500\nHello\n\n' >"$WORK/sub.srt"
clip subtitle-only.mkv -i "$WORK/sub.srt" -c:s srt

# Damaged copies of every clip, and files that are no media at all.
python3 - "$media" <<'EOF'
import os, random, sys
folder = sys.argv[1]
clips = sorted(os.listdir(folder))
for name in clips:
    data = open(os.path.join(folder, name), "rb").read()
    base, ext = os.path.splitext(name)
    def write(tag, content):
        open(os.path.join(folder, f"{base}-{tag}{ext}"), "wb").write(content)
    for percent in (25, 50, 90):
        write(f"cut{percent}", data[: len(data) * percent // 100])
    write("head512", data[:512])
    rng = random.Random(name)
    for round in (1, 2):
        damaged = bytearray(data)
        for _ in range(16):
            if len(damaged) > 3:
                at = rng.randrange(len(damaged) // 3, len(damaged))
                damaged[at] = rng.randrange(256)
        write(f"bytes{round}", bytes(damaged))
    damaged = bytearray(data)
    for at in range(min(64, len(damaged))):
        if rng.random() < 0.25:
            damaged[at] = rng.randrange(256)
    write("header", bytes(damaged))
    middle = len(data) // 2
    write("zeros", data[:middle] + bytes(min(4096, len(data) - middle)) + data[middle + 4096:])
rng = random.Random(7)
open(os.path.join(folder, "empty.mp4"), "wb").close()
open(os.path.join(folder, "text.mkv"), "w").write("not a video\n" * 20)
for size, ext in ((17, "avi"), (4096, "mp4"), (65536, "mkv"), (300000, "ts")):
    open(os.path.join(folder, f"random-{size}.{ext}"), "wb").write(
        bytes(rng.randrange(256) for _ in range(size)))
EOF
inputs=("$media"/*)
echo "${#inputs[@]} inputs" >&2

export ASAN_OPTIONS="detect_leaks=1:exitcode=86:log_path=$WORK/reports/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=87:log_path=$WORK/reports/ubsan"
export LSAN_OPTIONS="suppressions=$top/tools/sanitizers/lsan.supp"
failed_runs=0
for profile in ${PROFILES:-2602 2700}; do
  out=$WORK/out-$profile
  rm -rf "$WORK/reports"
  mkdir -p "$out" "$WORK/reports"
  set +e
  /usr/bin/time -f "%M" -o "$WORK/time" "$CONVERT" --config-dir "$WORK/config" -p "$profile" \
    --jobs 4 --json -d "$out" "${inputs[@]}" >"$WORK/events" 2>"$WORK/errors"
  status=$?
  set -e
  kb=$(tail -n 1 "$WORK/time")
  finished=$(grep -c '"event":"terminate","task":[0-9].*"failed":false' "$WORK/events" || true)
  failed=$(grep -c '"event":"terminate","task":[0-9].*"failed":true' "$WORK/events" || true)
  # An input is a task (with its terminate event) or refused with a line naming it.
  refused=0
  unaccounted=0
  grep '^marten-convert: ' "$WORK/errors" >"$WORK/refusals" || true
  for f in "${inputs[@]}"; do
    grep -qF "\"source\":\"$f\"" "$WORK/events" && continue
    if grep -qF "$f" "$WORK/refusals"; then
      refused=$((refused + 1))
    else
      unaccounted=$((unaccounted + 1))
      echo "neither converted nor refused: $(basename "$f")" >&2
    fi
  done
  reports=$(find "$WORK/reports" -type f | wc -l)
  reports=$((reports + $(grep -c 'runtime error:\|ERROR: AddressSanitizer\|ERROR: LeakSanitizer' \
    "$WORK/errors" || true)))
  crashed=0
  [ "$status" -ge 3 ] && [ "$status" -ne 130 ] && crashed=1
  expected=1
  [ "$failed" -eq 0 ] && [ "$refused" -eq 0 ] && expected=0
  wrong_status=0
  [ "$status" -ne "$expected" ] && wrong_status=1
  written=0
  undecodable=0
  for f in "$out"/*; do
    [ -s "$f" ] || continue
    written=$((written + 1))
    if ! ffmpeg -nostdin -v error -xerror -i "$f" -f null - >/dev/null 2>&1; then
      undecodable=$((undecodable + 1))
      echo "does not decode: $(basename "$f")" >&2
    fi
  done
  echo "profile $profile: ${#inputs[@]} inputs, $finished converted, $failed failed," \
    "$refused refused, $unaccounted unaccounted; exit $status (expected $expected);" \
    "$written outputs, $undecodable undecodable; sanitizer reports $reports, crashes $crashed;" \
    "peak RSS $((kb / 1024)) MB"
  if [ "$reports" -gt 0 ]; then
    for r in "$WORK"/reports/*; do [ -f "$r" ] && head -n 30 "$r" >&2; done
    grep -A 20 'runtime error:\|ERROR: .*Sanitizer' "$WORK/errors" | head -n 60 >&2 || true
  fi
  if [ "$reports" -ne 0 ] || [ "$crashed" -ne 0 ] || [ "$wrong_status" -ne 0 ] ||
    [ "$unaccounted" -ne 0 ] || [ "$undecodable" -ne 0 ]; then
    failed_runs=$((failed_runs + 1))
  fi
done
exit $((failed_runs > 0))
