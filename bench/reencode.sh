#!/usr/bin/env bash
# Re-encoding a 60-second 1280x720 H.264/AAC file, our engine against the ffmpeg program at the
# same settings: (a) MPEG-4 Part 2 at 2 Mbit/s with AAC, (b) libx264 with the libx264-ipod
# preset at 640x480, (c) the same as (a) with a host hook that only asks for its picture to be
# copied back, (d) marten-convert doing (a) with picture effects, a text and an image watermark
# against the same run without them; (c) and (d) also on a 1080p source. Both sides use their default threading and take turns round
# by round; each case prints the medians of wall time, CPU time and peak memory of each side, the
# spread of the per-round ratios with the load, and last the median ratio.
RUNS=${RUNS:-3}
source "$(dirname "$0")/engine-common.sh"

# (a) MPEG-4 Part 2 at 2 Mbit/s, AAC at 128 kbit/s.
A_ARGS=(vcodec=mpeg4 b=2000000 acodec=aac ab=128000)
compare mpeg4 -- \
  "$OURS" "$SOURCE" "$WORK/a-ours.mp4" "${A_ARGS[@]}" -- \
  ffmpeg -nostdin -v error -y -i "$SOURCE" \
  -c:v mpeg4 -b:v 2000000 -c:a aac -b:a 128000 "$WORK/a-ffmpeg.mp4"

# (b) libx264 with the engine's libx264-ipod preset at 640x480; the ffmpeg side spells out
# the same encoder settings (checked below against the settings x264 records in both files).
compare x264-ipod -- \
  "$OURS" "$SOURCE" "$WORK/b-ours.mp4" \
  vcodec=libx264 vpre=libx264-ipod s=640x480 acodec=aac ab=128000 -- \
  ffmpeg -nostdin -v error -y -i "$SOURCE" \
  -c:v libx264 -s 640x480 -coder 0 -level 30 -partitions i4x4,i8x8,p8x8 -motion-est umh \
  -subq 7 -me_range 16 -g 250 -keyint_min 25 -sc_threshold 40 -i_qfactor 0.71 -b_strategy 1 \
  -qcomp 0.6 -qmin 10 -qmax 51 -qdiff 4 -refs 1 -direct-pred spatial -trellis 2 -bf 0 -8x8dct 0 \
  -weightp 0 \
  -b:v 1000000 -maxrate 1250000 -bufsize 4000000 -x264-params ratetol=0.256 \
  -c:a aac -b:a 128000 "$WORK/b-ffmpeg.mp4"
x264_settings() { strings "$1" | grep -m1 -o 'options: .*' || true; }
if [ "$(x264_settings "$WORK/b-ours.mp4")" != "$(x264_settings "$WORK/b-ffmpeg.mp4")" ]; then
  echo "note: the x264 settings of the two (b) files differ:" >&2
  diff <(x264_settings "$WORK/b-ours.mp4" | tr ' ' '\n') \
       <(x264_settings "$WORK/b-ffmpeg.mp4" | tr ' ' '\n') >&2 || true
fi

# The hook cases at 720p and 1080p, 30 fps (goals: a hook that only copies its picture back at
# most 1.1 x the plain conversion; effects with a text and an image watermark at most 1.3 x).
CONVERT=$(bench_build marten-convert)
ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x180 -frames:v 1 "$WORK/logo.png"
SOURCE_1080="$WORK/source-1080.mkv"
make_source "$SOURCE_1080" 1920x1080
for source in "$SOURCE" "$SOURCE_1080"; do
  height=$(ffprobe -v error -select_streams v:0 -show_entries stream=height -of csv=p=0 "$source")
  # (c) as (a), every picture through a host hook and back, taking turns with (a) without it.
  compare "${height}p-hook" hook,plain -- \
    "$OURS" "$source" "$WORK/c-ours.mp4" "${A_ARGS[@]}" hook=1 -- \
    "$OURS" "$source" "$WORK/c-plain.mp4" "${A_ARGS[@]}"

  # (d) the application's hook as marten-convert runs it: effects, a text on a transparent
  # background and a 320x180 picture at 160 of 255, every picture, against no hook at all.
  D_ARGS=(--config-dir "$WORK/config" --raw -y
    --output-options 'vcodec=mpeg4<CRLF>b=2000000<CRLF>acodec=aac<CRLF>ab=128000')
  compare "${height}p-effects+watermark-hook" hook,plain -- \
    "$CONVERT" "${D_ARGS[@]}" --effects 300,10,320,40 \
    --watermark-text 'Marten Video Converter@40,40,size=36,color=ffff00,bold' \
    --watermark-image "$WORK/logo.png@900,500,alpha=160" -o "$WORK/d-hook.mp4" "$source" -- \
    "$CONVERT" "${D_ARGS[@]}" -o "$WORK/d-plain.mp4" "$source"
done
