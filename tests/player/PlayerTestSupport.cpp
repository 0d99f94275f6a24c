#include "player/PlayerTestSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "base/MainThreadQueue.h"
#include "codec/CodecUtils.h"
#include "support/TestMedia.h"

namespace marten::test {

std::string CounterVideoSource(double seconds) {
  return Format(
      "-f lavfi -i \"color=c=black:s=%dx%d:r=%d:d=%g,format=yuv420p,"
      "geq=lum='if(bitand(N\\,pow(2\\,floor(X/20)))\\,235\\,16)':cb=128:cr=128\"",
      kCounterWidth, kCounterHeight, kCounterRate, seconds);
}

std::string ToneSource(double seconds) {
  return Format("-f lavfi -i \"sine=f=440:r=44100:d=%g\"", seconds);
}

std::string CounterMovie() {
  return MakeMedia("player-counter.mp4", CounterVideoSource(2) + " " + ToneSource(2) +
                                             " -c:v mpeg4 -g 1 -q:v 3 -c:a aac -ac 2");
}

std::string CounterVideo() {
  return MakeMedia("player-counter-video.mkv", CounterVideoSource(2) + " -c:v mpeg4 -g 1 -q:v 3");
}

std::string ToneOnly() {
  return MakeMedia("player-tone.mka", ToneSource(1.5) + " -c:a mp2 -ac 2");
}

std::string LongGopH264() {
  return MakeMedia("player-long-gop.mp4",
                   CounterVideoSource(4) + " " + ToneSource(4) +
                       " -c:v libx264 -preset veryfast -crf 18 -bf 3"
                       " -x264-params keyint=50:min-keyint=50:scenecut=0 -c:a aac -ac 2");
}

std::string LongGopHevc() {
  return MakeMedia("player-long-gop-hevc.mkv",
                   CounterVideoSource(4) +
                       " -c:v libx265 -preset ultrafast -crf 18"
                       " -x265-params keyint=50:min-keyint=50:scenecut=0:log-level=error");
}

std::string CounterWithSound(double videoSeconds, double soundSeconds) {
  return MakeMedia(Format("player-counter-%g-sound-%g.mkv", videoSeconds, soundSeconds),
                   CounterVideoSource(videoSeconds) + " " + ToneSource(soundSeconds) +
                       " -c:v mpeg4 -g 25 -q:v 3 -c:a aac -ac 2");
}

std::string CounterStill(const std::string& ext) {
  return MakeMedia("player-still." + ext,
                   CounterVideoSource(1) + " -vf \"select=eq(n\\,5)\" -frames:v 1");
}

namespace {

int ReadBars(const std::function<int(int x, int y)>& luma, int width, int height) {
  if (width < kCounterWidth || height < kCounterHeight) return -1;
  int number = 0;
  for (int bit = 0; bit < 8; ++bit) {
    const int v = luma(bit * 20 + 10, kCounterHeight / 2);
    if (v > 170)
      number |= 1 << bit;
    else if (v > 80)
      return -1;
  }
  return number;
}

}  // namespace

int FrameNumber(const TShownPicture& picture) {
  if (picture.Luma.empty()) return -1;
  return ReadBars([&](int x, int y) { return picture.Luma[y * picture.Width + x]; }, picture.Width,
                  picture.Height);
}

int FrameNumber(const TBitmap24& bitmap) {
  return ReadBars([&](int x, int y) { return bitmap.Scanline(y)[3 * x + 1]; }, bitmap.Width(),
                  bitmap.Height());
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  return WaitServingMainThread(done, timeout);
}

void Idle(std::chrono::milliseconds time) {
  WaitServingMainThread([] { return false; }, time);
}

void TPlayerRecorder::Attach(TDEDadiru& player) {
  player.SetOnPosition([this](TDEDadiru*, int64_t pts) {
    std::lock_guard lock(mutex_);
    events_.push_back({TRecordedEvent::kPosition, pts, psPlay});
  });
  player.SetOnState([this](TDEDadiru*, TPlayState state) {
    std::function<void(TPlayState)> action;
    {
      std::lock_guard lock(mutex_);
      events_.push_back({TRecordedEvent::kState, 0, state});
      action = stateAction_;
    }
    if (action) action(state);
  });
  player.SetOnFileOpen(
      [this](TDEDadiru*, int64_t duration, int32_t width, int32_t height, int32_t&, int32_t&) {
        std::lock_guard lock(mutex_);
        duration_ = duration;
        frameWidth_ = width;
        frameHeight_ = height;
      });
}

void TPlayerRecorder::SetStateAction(std::function<void(TPlayState)> action) {
  std::lock_guard lock(mutex_);
  stateAction_ = std::move(action);
}

std::vector<TRecordedEvent> TPlayerRecorder::Events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<TPlayState> TPlayerRecorder::States() const {
  std::vector<TPlayState> states;
  for (const TRecordedEvent& e : Events()) {
    if (e.Kind == TRecordedEvent::kState) states.push_back(e.State);
  }
  return states;
}

std::vector<int64_t> TPlayerRecorder::Positions() const {
  std::vector<int64_t> positions;
  for (const TRecordedEvent& e : Events()) {
    if (e.Kind == TRecordedEvent::kPosition) positions.push_back(e.Position);
  }
  return positions;
}

int TPlayerRecorder::Count(TPlayState state) const {
  int n = 0;
  for (TPlayState s : States()) n += s == state;
  return n;
}

int64_t TPlayerRecorder::LastPosition() const {
  const std::vector<int64_t> positions = Positions();
  return positions.empty() ? kNoTimestamp : positions.back();
}

int64_t TPlayerRecorder::Duration() const {
  std::lock_guard lock(mutex_);
  return duration_;
}

int TPlayerRecorder::FrameWidth() const {
  std::lock_guard lock(mutex_);
  return frameWidth_;
}

int TPlayerRecorder::FrameHeight() const {
  std::lock_guard lock(mutex_);
  return frameHeight_;
}

}  // namespace marten::test

namespace marten::test {
namespace {

// Writes input's video packets and one encoded DVD subtitle into a Matroska file.
bool WriteSubtitledMovie(const std::string& input, const std::string& output) {
  AVFormatContext* in = nullptr;
  if (avformat_open_input(&in, input.c_str(), nullptr, nullptr) < 0) return false;
  AVFormatInputPtr inOwner(in);
  if (avformat_find_stream_info(in, nullptr) < 0) return false;

  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, "matroska", output.c_str()) < 0) return false;
  AVFormatOutputPtr outOwner(out);
  AVStream* video = avformat_new_stream(out, nullptr);
  avcodec_parameters_copy(video->codecpar, in->streams[0]->codecpar);
  video->time_base = in->streams[0]->time_base;

  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVD_SUBTITLE);
  AVCodecContextPtr encoder(avcodec_alloc_context3(codec));
  encoder->width = kCounterWidth;
  encoder->height = kCounterHeight;
  encoder->time_base = {1, 1000};
  if (avcodec_open2(encoder.get(), codec, nullptr) < 0) return false;
  AVStream* subtitles = avformat_new_stream(out, nullptr);
  avcodec_parameters_from_context(subtitles->codecpar, encoder.get());
  subtitles->time_base = {1, 1000};

  if (avio_open(&out->pb, output.c_str(), AVIO_FLAG_WRITE) < 0) return false;
  bool ok = avformat_write_header(out, nullptr) >= 0;

  AVPacketPtr packet = MakePacket();
  while (ok && av_read_frame(in, packet.get()) >= 0) {
    packet->stream_index = 0;
    av_packet_rescale_ts(packet.get(), in->streams[0]->time_base, video->time_base);
    ok = av_interleaved_write_frame(out, packet.get()) >= 0;
  }

  std::vector<uint8_t> indices(static_cast<size_t>(kSubtitleBox.Width) * kSubtitleBox.Height, 1);
  uint32_t palette[4] = {0x00000000, 0xFFFFFFFF, 0xFF000000, 0xFF808080};
  AVSubtitleRect rect{};
  rect.x = kSubtitleBox.X;
  rect.y = kSubtitleBox.Y;
  rect.w = kSubtitleBox.Width;
  rect.h = kSubtitleBox.Height;
  rect.nb_colors = 4;
  rect.type = SUBTITLE_BITMAP;
  rect.data[0] = indices.data();
  rect.linesize[0] = kSubtitleBox.Width;
  rect.data[1] = reinterpret_cast<uint8_t*>(palette);
  AVSubtitleRect* rects[1] = {&rect};
  AVSubtitle subtitle{};
  subtitle.start_display_time = 0;
  subtitle.end_display_time = 800;
  subtitle.num_rects = 1;
  subtitle.rects = rects;
  uint8_t buffer[65536];
  const int size = avcodec_encode_subtitle(encoder.get(), buffer, sizeof buffer, &subtitle);
  ok = ok && size > 0;
  if (ok) {
    AVPacketPtr sub = MakePacket();
    ok = av_new_packet(sub.get(), size) >= 0;
    memcpy(sub->data, buffer, static_cast<size_t>(size));
    sub->stream_index = 1;
    sub->pts = sub->dts = av_rescale_q(400, {1, 1000}, subtitles->time_base);
    sub->duration = av_rescale_q(800, {1, 1000}, subtitles->time_base);
    ok = ok && av_interleaved_write_frame(out, sub.get()) >= 0;
  }
  ok = av_write_trailer(out) >= 0 && ok;
  avio_closep(&out->pb);
  return ok;
}

}  // namespace

std::string SubtitledMovie() {
  const std::string path = TestMediaDir() + "/player-subtitled.mkv";
  if (FileExists(path)) return path;
  const std::string temp = path + ".tmp-" + std::to_string(getpid()) + ".mkv";
  if (!WriteSubtitledMovie(CounterVideo(), temp)) {
    ADD_FAILURE() << "could not write " << temp;
    std::remove(temp.c_str());
    return "";
  }
  std::rename(temp.c_str(), path.c_str());
  return path;
}

}  // namespace marten::test
