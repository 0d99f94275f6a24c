#!/usr/bin/env bash
# Re-encoding a 60-second 1280x720 H.264/AAC file, our engine against the ffmpeg program at the
# same settings: (a) MPEG-4 Part 2 at 2 Mbit/s with AAC, (b) libx264 with the libx264-ipod
# preset at 640x480, (c) the same as (a) with a host hook that only asks for its picture to be
# copied back, (d) marten-convert doing (a) with picture effects, a text and an image watermark
# against the same run without them. Both sides use their default threading and take turns round
# by round. Prints the best run and the peak memory of each, and as its last four lines the
# medians of the per-round time ratios.
RUNS=${RUNS:-3}
source "$(dirname "$0")/engine-common.sh"

# (a) MPEG-4 Part 2 at 2 Mbit/s, AAC at 128 kbit/s.
A_ARGS=(vcodec=mpeg4 b=2000000 acodec=aac ab=128000)
read -r A_OURS A_OURS_KIB A_FF A_FF_KIB A_RATIO < <(measure_pair \
  "$OURS" "$SOURCE" "$WORK/a-ours.mp4" "${A_ARGS[@]}" -- \
  ffmpeg -nostdin -v error -y -i "$SOURCE" \
  -c:v mpeg4 -b:v 2000000 -c:a aac -b:a 128000 "$WORK/a-ffmpeg.mp4")

# (b) libx264 with the engine's libx264-ipod preset at 640x480; the ffmpeg side spells out
# the same encoder settings (checked below against the settings x264 records in both files).
read -r B_OURS B_OURS_KIB B_FF B_FF_KIB B_RATIO < <(measure_pair \
  "$OURS" "$SOURCE" "$WORK/b-ours.mp4" \
  vcodec=libx264 vpre=libx264-ipod s=640x480 acodec=aac ab=128000 -- \
  ffmpeg -nostdin -v error -y -i "$SOURCE" \
  -c:v libx264 -s 640x480 -coder 0 -level 30 -partitions i4x4,i8x8,p8x8 -motion-est umh \
  -subq 7 -me_range 16 -g 250 -keyint_min 25 -sc_threshold 40 -i_qfactor 0.71 -b_strategy 1 \
  -qcomp 0.6 -qmin 10 -qmax 51 -qdiff 4 -refs 1 -direct-pred spatial -trellis 2 -bf 0 -8x8dct 0 \
  -weightp 0 \
  -b:v 1000000 -maxrate 1250000 -bufsize 4000000 -x264-params ratetol=0.256 \
  -c:a aac -b:a 128000 "$WORK/b-ffmpeg.mp4")
x264_settings() { strings "$1" | grep -m1 -o 'options: .*' || true; }
if [ "$(x264_settings "$WORK/b-ours.mp4")" != "$(x264_settings "$WORK/b-ffmpeg.mp4")" ]; then
  echo "note: the x264 settings of the two (b) files differ:" >&2
  diff <(x264_settings "$WORK/b-ours.mp4" | tr ' ' '\n') \
       <(x264_settings "$WORK/b-ffmpeg.mp4" | tr ' ' '\n') >&2 || true
fi

# (c) as (a), every picture through a host hook and back, taking turns with (a) without it.
read -r C_OURS C_OURS_KIB _ _ C_RATIO < <(measure_pair \
  "$OURS" "$SOURCE" "$WORK/c-ours.mp4" "${A_ARGS[@]}" hook=1 -- \
  "$OURS" "$SOURCE" "$WORK/a-ours.mp4" "${A_ARGS[@]}")

# (d) the application's hook as marten-convert runs it: effects, a text on a transparent
# background and a 320x180 picture at 160 of 255, every picture, against no hook at all.
CONVERT=$(bench_build marten-convert)
ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x180 -frames:v 1 "$WORK/logo.png"
D_ARGS=(--config-dir "$WORK/config" --raw -y
  --output-options 'vcodec=mpeg4<CRLF>b=2000000<CRLF>acodec=aac<CRLF>ab=128000')
read -r D_OURS D_OURS_KIB D_PLAIN _ D_RATIO < <(measure_pair \
  "$CONVERT" "${D_ARGS[@]}" --effects 300,10,320,40 \
  --watermark-text 'Marten Video Converter@40,40,size=36,color=ffff00,bold' \
  --watermark-image "$WORK/logo.png@900,500,alpha=160" -o "$WORK/d-hook.mp4" "$SOURCE" -- \
  "$CONVERT" "${D_ARGS[@]}" -o "$WORK/d-plain.mp4" "$SOURCE")

echo "load while measuring: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "(a) mpeg4+aac  ours: ${A_OURS} s, ${A_OURS_KIB} KiB peak; ffmpeg: ${A_FF} s, ${A_FF_KIB} KiB peak"
echo "(b) x264-ipod  ours: ${B_OURS} s, ${B_OURS_KIB} KiB peak; ffmpeg: ${B_FF} s, ${B_FF_KIB} KiB peak"
echo "(c) with hook  ours: ${C_OURS} s, ${C_OURS_KIB} KiB peak"
echo "(d) effects+watermark hook: ${D_OURS} s, ${D_OURS_KIB} KiB peak; without: ${D_PLAIN} s"
echo "mpeg4 time ratio (ours/ffmpeg): ${A_RATIO}"
echo "x264-ipod time ratio (ours/ffmpeg): ${B_RATIO}"
echo "hook time ratio (hook/plain): ${C_RATIO}"
echo "effects+watermark hook time ratio (hook/plain): ${D_RATIO}"
