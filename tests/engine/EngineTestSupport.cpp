#include "EngineTestSupport.h"

#include <functional>
#include <iostream>

namespace marten::test {

void JobTest::SetUp() {
  RegisterMainThread();
  ASSERT_TRUE(CodecLoader::LoadSet(EngineLibraries()));
  job.ResetJob();
  TCodecLogger::Instance().SetLogLevel(llDebug);
}

void JobTest::TearDown() {
  TCodecLogger::Instance().SetLogLevel(llInfo);
  // The log tells most about a failure.
  if (HasFailure()) {
    for (const std::string& line : log.Lines()) std::cerr << "  log: " << line << "\n";
  }
}

std::string JobTest::Refusal(const std::string& name, const std::string& value) {
  try {
    job.SetOption(name, value);
  } catch (const EngineException& e) {
    return e.what();
  }
  return "";
}

std::string ConvertTest::Convert(const std::string& input, const std::string& output,
                                 const TOptionList& options) {
  if (!job.OpenInput(input)) return "input: " + job.LastErrorText();
  for (const auto& [name, value] : options) job.SetOption(name, value);
  if (job.OpenOutput(output) < 0) return "output: " + job.LastErrorText();
  job.StartJob(false);
  return job.ErrorText();
}

}  // namespace marten::test

namespace marten::test {

const TStreamSummary* TMediaSummary::First(AVMediaType type) const {
  for (const TStreamSummary& s : streams) {
    if (s.type == type) return &s;
  }
  return nullptr;
}

int TMediaSummary::Count(AVMediaType type) const {
  int n = 0;
  for (const TStreamSummary& s : streams) n += s.type == type;
  return n;
}

TMediaSummary Summarize(const std::string& path) {
  TMediaSummary summary;
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return summary;
  AVFormatInputPtr ic(raw);
  if (avformat_find_stream_info(ic.get(), nullptr) < 0) return summary;
  summary.opened = true;
  summary.format = ic->iformat->name;
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    const AVCodecParameters* par = ic->streams[i]->codecpar;
    TStreamSummary s;
    s.type = par->codec_type;
    s.codec = par->codec_id;
    s.width = par->width;
    s.height = par->height;
    s.sampleRate = par->sample_rate;
    s.channels = par->ch_layout.nb_channels;
    s.firstTime = 1e18;
    summary.streams.push_back(s);
  }
  AVPacketPtr pkt = MakePacket();
  while (av_read_frame(ic.get(), pkt.get()) >= 0) {
    TStreamSummary& s = summary.streams[pkt->stream_index];
    const double tb = av_q2d(ic->streams[pkt->stream_index]->time_base);
    ++s.packets;
    s.keyPackets += (pkt->flags & AV_PKT_FLAG_KEY) != 0;
    const int64_t t = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (t != AV_NOPTS_VALUE) {
      s.firstTime = std::min(s.firstTime, t * tb);
      s.endTime = std::max(s.endTime, (t + pkt->duration) * tb);
    }
    av_packet_unref(pkt.get());
  }
  for (TStreamSummary& s : summary.streams) {
    if (s.packets == 0) s.firstTime = 0;
  }
  return summary;
}

namespace {

AVFormatInputPtr OpenForDecoding(const std::string& path, AVMediaType type, int& stream,
                                 AVCodecContextPtr& dec) {
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return nullptr;
  AVFormatInputPtr ic(raw);
  if (avformat_find_stream_info(ic.get(), nullptr) < 0) return nullptr;
  const AVCodec* codec = nullptr;
  stream = av_find_best_stream(ic.get(), type, -1, -1, &codec, 0);
  if (stream < 0 || !codec) return nullptr;
  dec.reset(avcodec_alloc_context3(codec));
  avcodec_parameters_to_context(dec.get(), ic->streams[stream]->codecpar);
  dec->pkt_timebase = ic->streams[stream]->time_base;
  if (avcodec_open2(dec.get(), codec, nullptr) < 0) return nullptr;
  return ic;
}

// Every frame of a stream, to a callback.
void DecodeStream(AVFormatContext* ic, int stream, AVCodecContext* dec,
                  const std::function<bool(AVFrame*)>& take) {
  AVPacketPtr pkt = MakePacket();
  AVFramePtr frame = MakeFrame();
  bool more = true;
  const auto drain = [&] {
    while (more && avcodec_receive_frame(dec, frame.get()) >= 0) {
      more = take(frame.get());
      av_frame_unref(frame.get());
    }
  };
  while (more && av_read_frame(ic, pkt.get()) >= 0) {
    if (pkt->stream_index == stream) {
      avcodec_send_packet(dec, pkt.get());
      drain();
    }
    av_packet_unref(pkt.get());
  }
  avcodec_send_packet(dec, nullptr);
  drain();
}

}  // namespace

std::vector<AVFramePtr> DecodeVideo(const std::string& path, int maxFrames) {
  std::vector<AVFramePtr> frames;
  int stream = -1;
  AVCodecContextPtr dec;
  AVFormatInputPtr ic = OpenForDecoding(path, AVMEDIA_TYPE_VIDEO, stream, dec);
  if (!ic) return frames;
  DecodeStream(ic.get(), stream, dec.get(), [&](AVFrame* f) {
    frames.emplace_back(av_frame_clone(f));
    frames.back()->pts = f->best_effort_timestamp;
    frames.back()->time_base = ic->streams[stream]->time_base;
    return static_cast<int>(frames.size()) < maxFrames;
  });
  return frames;
}

TDecodedAudio DecodeAudio(const std::string& path) {
  TDecodedAudio audio;
  int stream = -1;
  AVCodecContextPtr dec;
  AVFormatInputPtr ic = OpenForDecoding(path, AVMEDIA_TYPE_AUDIO, stream, dec);
  if (!ic) return audio;
  SwrContextPtr swr;
  bool first = true;
  DecodeStream(ic.get(), stream, dec.get(), [&](AVFrame* f) {
    if (!swr) {
      SwrContext* s = nullptr;
      swr_alloc_set_opts2(&s, &f->ch_layout, AV_SAMPLE_FMT_FLT, f->sample_rate, &f->ch_layout,
                          static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
      swr.reset(s);
      swr_init(s);
      audio.sampleRate = f->sample_rate;
      audio.channels = f->ch_layout.nb_channels;
    }
    if (first && f->pts != AV_NOPTS_VALUE) {
      audio.firstTime = f->pts * av_q2d(ic->streams[stream]->time_base);
    }
    first = false;
    const size_t at = audio.samples.size();
    audio.samples.resize(at + size_t(f->nb_samples) * audio.channels);
    uint8_t* out[] = {reinterpret_cast<uint8_t*>(audio.samples.data() + at)};
    swr_convert(swr.get(), out, f->nb_samples, const_cast<const uint8_t**>(f->extended_data),
                f->nb_samples);
    return true;
  });
  return audio;
}

namespace {
const char kClip[] =
    "-f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 "
    "-ac 2 -c:v libx264 -preset veryfast -g 25 -keyint_min 25 -sc_threshold 0 -pix_fmt yuv420p "
    "-c:a aac -b:a 64k";
}  // namespace

std::string H264AacMkv() {
  return MakeMedia("engine-h264-aac.mkv", std::string(kClip) + " -t 4");
}

std::string H264AacMp4() {
  return MakeMedia("engine-h264-aac.mp4", std::string(kClip) + " -t 4");
}

std::string LongH264AacMkv() {
  return MakeMedia("engine-h264-aac-long.mkv", std::string(kClip) + " -t 20");
}

std::string AudioOnlyWav() {
  return MakeMedia("engine-audio.wav",
                   "-f lavfi -i sine=frequency=440:sample_rate=44100 -ac 2 -c:a pcm_s16le -t 2");
}

}  // namespace marten::test
