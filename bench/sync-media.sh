# Sourced by the player benchmarks: make_sync_media DIR NAME SIZE RATE SECONDS SOUND-RATE CHANNELS
# writes DIR/NAME.mp4, a moving test picture (H.264, a key frame every two seconds) with a tone
# (AAC).
make_sync_media() {
  ffmpeg -y -nostdin -hide_banner -loglevel error \
    -f lavfi -i "testsrc2=size=$3:rate=$4:duration=$5" \
    -f lavfi -i "sine=frequency=440:sample_rate=$6:duration=$5" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -g $(($4 * 2)) \
    -c:a aac -b:a 64k -ac "$7" "$1/$2.mp4"
}
