#!/usr/bin/env bash
# How faithfully the sound path resamples, beside the ffmpeg program at its defaults: a 20-second
# sine sweep (20 Hz to 16 kHz, -6 dBFS) made at 48 kHz is converted to 44.1 kHz by both, and each
# result is compared with the same sweep computed directly at 44.1 kHz (what an ideal resampler
# gives). Prints the residual of each, in dB below the signal (more negative is better), for
# float and for 16-bit output, then times a 60-second stereo 48 kHz to 44.1 kHz AAC conversion of
# both, taking turns round by round.
set -euo pipefail
RUNS=${RUNS:-3}
source "$(dirname "$0")/engine-common.sh"

# An exponential sweep; aevalsrc computes it afresh at each output rate.
sweep="0.5*sin(2*PI*20*20/log(16000/20)*(exp(t/20*log(16000/20))-1))"
ffmpeg -nostdin -v error -y -f lavfi -i "aevalsrc=$sweep:s=48000:d=20" -c:a pcm_f32le \
  "$WORK/sweep48.wav"
ffmpeg -nostdin -v error -y -f lavfi -i "aevalsrc=$sweep:s=44100:d=20" -f f32le "$WORK/ideal.f32"

# residual NAME FILE: the first channel of FILE against the ideal sweep, 0.5 s from each end
# left out (the sweep's start and the resamplers' edges).
residual() {
  ffmpeg -nostdin -v error -y -i "$2" -af "pan=mono|c0=c0" -f f32le "$WORK/got.f32"
  python3 - "$1" "$WORK/ideal.f32" "$WORK/got.f32" <<'PY'
import array, math, sys
name, ideal, got = sys.argv[1], array.array("f"), array.array("f")
ideal.frombytes(open(sys.argv[2], "rb").read())
got.frombytes(open(sys.argv[3], "rb").read())
edge = 22050
n = min(len(ideal), len(got)) - edge
signal = sum(x * x for x in ideal[edge:n])
error = sum((a - b) ** 2 for a, b in zip(ideal[edge:n], got[edge:n]))
print(f"{name}: residual {10 * math.log10(error / signal):.1f} dB ({len(got)} samples, "
      f"ideal {len(ideal)})")
PY
}

"$OURS" "$WORK/sweep48.wav" "$WORK/ours-flt.wav" acodec=pcm_f32le ar=44100
ffmpeg -nostdin -v error -y -i "$WORK/sweep48.wav" -ar 44100 -c:a pcm_f32le "$WORK/ffmpeg-flt.wav"
"$OURS" "$WORK/sweep48.wav" "$WORK/ours-s16.wav" acodec=pcm_s16le ar=44100
ffmpeg -nostdin -v error -y -i "$WORK/sweep48.wav" -ar 44100 -c:a pcm_s16le "$WORK/ffmpeg-s16.wav"
residual "48 -> 44.1 kHz float, ours  " "$WORK/ours-flt.wav"
residual "48 -> 44.1 kHz float, ffmpeg" "$WORK/ffmpeg-flt.wav"
residual "48 -> 44.1 kHz s16, ours  " "$WORK/ours-s16.wav"
residual "48 -> 44.1 kHz s16, ffmpeg" "$WORK/ffmpeg-s16.wav"

compare resample-aac -- \
  "$OURS" "$SOURCE" "$WORK/ours.m4a" vn=1 acodec=aac ab=128000 ar=44100 -- \
  ffmpeg -nostdin -v error -y -i "$SOURCE" -vn -c:a aac -b:a 128000 -ar 44100 "$WORK/ffmpeg.m4a"
