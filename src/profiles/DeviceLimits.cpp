#include "profiles/DeviceLimits.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "codec/CodecUtils.h"
#include "codec/FFmpeg.h"
#include "codec/UnicodeProtocol.h"
#include "profiles/IniFile.h"

namespace marten {
namespace {

constexpr const char* kLimitsFileName = "martendevicelimits.ini";
// Enough pictures to meet the B-frames of any encoder's first GOPs.
constexpr int64_t kPicturesToDecode = 300;

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');) {
    item = Trim(item);
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

std::vector<int> SplitNumbers(const std::string& text) {
  std::vector<int> numbers;
  for (const std::string& item : SplitList(text)) {
    if (const auto n = ParseInteger(item)) numbers.push_back(*n);
  }
  return numbers;
}

bool Contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

std::string JoinOr(const std::vector<std::string>& list) {
  std::string text;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) text += i + 1 == list.size() ? " or " : ", ";
    text += list[i];
  }
  return text;
}

// "29.97" and "30", not "30.00".
std::string RateText(double rate) {
  std::string text = Format("%.2f", rate);
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

std::string ShortCodecName(const std::string& codec) {
  static const std::map<std::string, std::string> kNames = {
      {"h264", "H.264"},       {"mpeg4", "MPEG-4"},       {"h263", "H.263"},
      {"mpeg1video", "MPEG-1"}, {"mpeg2video", "MPEG-2"}, {"wmv1", "WMV7"},
      {"wmv2", "WMV8"},        {"wmv3", "WMV9"},          {"flv1", "Sorenson H.263"},
      {"mjpeg", "Motion JPEG"}, {"dvvideo", "DV"},        {"aac", "AAC"},
      {"mp3", "MP3"},          {"mp2", "MP2"},            {"ac3", "AC-3"},
      {"wmav2", "WMA"},        {"amr_nb", "AMR-NB"},      {"vorbis", "Vorbis"},
      {"flac", "FLAC"},        {"alac", "ALAC"}};
  const auto found = kNames.find(codec);
  return found == kNames.end() ? codec : found->second;
}

struct TLevel {
  int Level;
  int64_t MaxMbPerSecond;
  int MaxFrameMbs;
};
// ITU-T H.264 table A-1.
constexpr TLevel kH264Levels[] = {
    {10, 1485, 99},       {9, 1485, 99},        {11, 3000, 396},      {12, 6000, 396},
    {13, 11880, 396},     {20, 11880, 396},     {21, 19800, 792},     {22, 20250, 1620},
    {30, 40500, 1620},    {31, 108000, 3600},   {32, 216000, 5120},   {40, 245760, 8192},
    {41, 245760, 8192},   {42, 522240, 8704},   {50, 589824, 22080},  {51, 983040, 36864},
    {52, 2073600, 36864}, {60, 4177920, 139264}, {61, 8355840, 139264}, {62, 16711680, 139264}};

// Level 1b (9) ranks between 1 and 1.1.
double LevelRank(int level) {
  return level == 9 ? 10.5 : level;
}

}  // namespace

std::string H264LevelText(int level) {
  if (level == 9) return "1b";
  return Format("%d.%d", level / 10, level % 10);
}

int H264LevelNeeded(int width, int height, double frameRate) {
  const int64_t mbs = static_cast<int64_t>((width + 15) / 16) * ((height + 15) / 16);
  // A rate a hair above the level's (29.97 stored as 30000/1001 and rounded) still fits.
  const double mbRate = static_cast<double>(mbs) * frameRate * 0.999;
  for (const TLevel& l : kH264Levels) {
    if (l.Level == 9) continue;
    if (mbs <= l.MaxFrameMbs && mbRate <= static_cast<double>(l.MaxMbPerSecond)) return l.Level;
  }
  return 0;
}

TDeviceLimitsTable TDeviceLimitsTable::Load(const std::string& fileName) {
  TDeviceLimitsTable table;
  const TIniFile ini(fileName);
  for (const std::string& section : ini.Sections()) {
    auto text = [&](const char* key) { return ini.ReadString(section, key, ""); };
    auto number = [&](const char* key) { return ini.ReadInteger(section, key, 0); };
    TDeviceLimits l;
    l.Key = section;
    l.Name = text("Name").empty() ? section : text("Name");
    l.Profiles = SplitNumbers(text("Profiles"));
    l.Containers = SplitList(text("Container"));
    l.VideoCodecs = SplitList(text("VideoCodecs"));
    l.H264Profiles = SplitList(text("H264Profiles"));
    if (const auto level = ParseNumber(text("H264Level"))) {
      l.H264Level = static_cast<int>(std::lround(*level * 10));
    }
    l.Mpeg4Profiles = SplitList(text("Mpeg4Profiles"));
    const std::string size = text("MaxSize");
    if (const size_t x = size.find('x'); x != std::string::npos) {
      l.MaxWidth = ParseInteger(size.substr(0, x)).value_or(0);
      l.MaxHeight = ParseInteger(size.substr(x + 1)).value_or(0);
    }
    l.MaxFrameRate = ParseNumber(text("MaxFrameRate")).value_or(0);
    l.MaxVideoBitRate = number("MaxVideoBitRate");
    l.MaxVideoBuffer = number("MaxVideoBuffer");
    l.BFrames = ini.ReadBool(section, "BFrames", true);
    l.PixelFormats = SplitList(text("PixelFormats"));
    l.AudioCodecs = SplitList(text("AudioCodecs"));
    l.SampleRates = SplitNumbers(text("SampleRates"));
    l.MaxChannels = number("MaxChannels");
    l.MaxAudioBitRate = number("MaxAudioBitRate");
    l.SoundRequired = ini.ReadBool(section, "SoundRequired", false);
    for (int code : l.Profiles) table.byProfile_.emplace(code, table.all_.size());
    table.all_.push_back(std::move(l));
  }
  return table;
}

std::string TDeviceLimitsTable::DeliveredFileName() {
  return DeliveredDataFolder() + "/" + kLimitsFileName;
}

const TDeviceLimitsTable& TDeviceLimitsTable::Delivered() {
  static const TDeviceLimitsTable table = Load(DeliveredFileName());
  return table;
}

const TDeviceLimits* TDeviceLimitsTable::ForProfile(int code) const {
  const auto found = byProfile_.find(code);
  return found == byProfile_.end() ? nullptr : &all_[found->second];
}

namespace {

struct TStreamBytes {
  int64_t Bytes = 0;
  int64_t First = AV_NOPTS_VALUE;
  int64_t End = AV_NOPTS_VALUE;

  void Add(const AVPacket& p) {
    Bytes += p.size;
    const int64_t t = p.pts != AV_NOPTS_VALUE ? p.pts : p.dts;
    if (t == AV_NOPTS_VALUE) return;
    if (First == AV_NOPTS_VALUE || t < First) First = t;
    const int64_t end = t + std::max<int64_t>(p.duration, 0);
    if (End == AV_NOPTS_VALUE || end > End) End = end;
  }
  // The stream's own span, else the file's duration.
  double Seconds(AVRational timeBase, int64_t fileDurationUs) const {
    double seconds = 0;
    if (First != AV_NOPTS_VALUE && End > First) seconds = (End - First) * av_q2d(timeBase);
    if (seconds <= 0 && fileDurationUs > 0) seconds = fileDurationUs / 1e6;
    return seconds;
  }
  // bit/s over Seconds.
  int64_t BitRate(AVRational timeBase, int64_t fileDurationUs) const {
    const double seconds = Seconds(timeBase, fileDurationUs);
    return seconds > 0 ? static_cast<int64_t>(std::llround(Bytes * 8 / seconds)) : 0;
  }
};

std::string ColourName(const char* name) {
  return name ? name : "unknown";
}

}  // namespace

std::optional<TOutputFacts> ReadOutputFacts(const std::string& fileName, bool decodeAll,
                                            std::string& error) {
  // io must outlive the context that reads through it.
  std::unique_ptr<TUnicodeFile> io;
  AVFormatInputPtr ctx;
  {
    AVFormatContext* raw = nullptr;
    const int opened = OpenInputFile(&raw, ToLibraryName(fileName), nullptr, nullptr, io);
    if (opened < 0) {
      error = LibraryErrorText(fileName, opened);
      return std::nullopt;
    }
    ctx.reset(raw);
  }
  if (avformat_find_stream_info(ctx.get(), nullptr) < 0) {
    error = fileName + ": cannot read its streams";
    return std::nullopt;
  }
  TOutputFacts f;
  f.ContainerNames = ctx->iformat->name;
  const int video = av_find_best_stream(ctx.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int audio = av_find_best_stream(ctx.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  AVCodecContextPtr decoder;
  if (video >= 0 && !(ctx->streams[video]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
    const AVStream* st = ctx->streams[video];
    const AVCodecParameters* par = st->codecpar;
    f.HasVideo = true;
    f.VideoCodec = avcodec_get_name(par->codec_id);
    if (const char* profile = avcodec_profile_name(par->codec_id, par->profile)) {
      f.VideoProfile = profile;
    }
    f.VideoLevel = par->level;
    f.Width = par->width;
    f.Height = par->height;
    AVRational rate = st->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = st->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) f.FrameRate = av_q2d(rate);
    if (const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(par->format))) {
      f.PixelFormat = name;
    }
    f.ColorSpace = ColourName(av_color_space_name(par->color_space));
    f.ColorPrimaries = ColourName(av_color_primaries_name(par->color_primaries));
    f.ColorTransfer = ColourName(av_color_transfer_name(par->color_trc));
    size_t cpbSize = 0;
    if (const uint8_t* cpb = av_stream_get_side_data(st, AV_PKT_DATA_CPB_PROPERTIES, &cpbSize);
        cpb && cpbSize >= sizeof(AVCPBProperties)) {
      f.VideoBuffer = reinterpret_cast<const AVCPBProperties*>(cpb)->buffer_size;
    }
    if (const AVCodec* codec = avcodec_find_decoder(par->codec_id)) {
      decoder.reset(avcodec_alloc_context3(codec));
      if (decoder && (avcodec_parameters_to_context(decoder.get(), par) < 0 ||
                      avcodec_open2(decoder.get(), codec, nullptr) < 0)) {
        decoder.reset();
      }
    }
  }
  if (audio >= 0) {
    const AVCodecParameters* par = ctx->streams[audio]->codecpar;
    f.HasAudio = true;
    f.AudioCodec = avcodec_get_name(par->codec_id);
    f.SampleRate = par->sample_rate;
    f.Channels = par->ch_layout.nb_channels;
  }

  TStreamBytes videoBytes;
  TStreamBytes audioBytes;
  AVPacketPtr packet(av_packet_alloc());
  AVFramePtr frame(av_frame_alloc());
  if (!packet || !frame) {
    error = "out of memory";
    return std::nullopt;
  }
  auto receive = [&] {
    while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
      ++f.VideoFrames;
      if (frame->pict_type == AV_PICTURE_TYPE_B) f.BFrames = true;
      if (const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format))) {
        f.PixelFormat = name;
      }
      av_frame_unref(frame.get());
    }
  };
  while (av_read_frame(ctx.get(), packet.get()) >= 0) {
    if (packet->stream_index == video && f.HasVideo) {
      videoBytes.Add(*packet);
      if (decoder && (decodeAll || f.VideoFrames < kPicturesToDecode)) {
        if (avcodec_send_packet(decoder.get(), packet.get()) >= 0) receive();
      }
    } else if (packet->stream_index == audio) {
      audioBytes.Add(*packet);
    }
    av_packet_unref(packet.get());
  }
  if (decoder && avcodec_send_packet(decoder.get(), nullptr) >= 0) receive();
  if (f.HasVideo) {
    f.VideoBitRate = videoBytes.BitRate(ctx->streams[video]->time_base, ctx->duration);
    f.VideoSeconds = videoBytes.Seconds(ctx->streams[video]->time_base, ctx->duration);
  }
  if (f.HasAudio) {
    f.AudioBitRate = audioBytes.BitRate(ctx->streams[audio]->time_base, ctx->duration);
    // A constant-rate codec states its rate; the packets of a short file would overstate it.
    if (const int64_t stated = ctx->streams[audio]->codecpar->bit_rate; stated > 0) {
      f.AudioBitRate = stated;
    }
  }
  return f;
}

namespace {

// The usual rates a measurement close to them stands for.
constexpr std::pair<int, int> kCommonRates[] = {{24000, 1001}, {24, 1},      {25, 1},
                                                {30000, 1001}, {30, 1},      {50, 1},
                                                {60000, 1001}, {60, 1},      {15, 1},
                                                {12, 1},       {10, 1},      {120, 1}};

std::pair<int, int> SnapRate(double rate) {
  const std::pair<int, int>* nearest = nullptr;
  double nearestGap = 0;
  for (const auto& common : kCommonRates) {
    const double value = static_cast<double>(common.first) / common.second;
    const double gap = std::fabs(rate - value);
    if (gap < value * 0.004 && (!nearest || gap < nearestGap)) {
      nearest = &common;
      nearestGap = gap;
    }
  }
  if (nearest) return *nearest;
  const AVRational q = av_d2q(rate, 100000);
  return {q.num, q.den};
}

}  // namespace

std::optional<TSourcePicture> ReadSourcePicture(const std::string& fileName) {
  std::unique_ptr<TUnicodeFile> io;
  AVFormatInputPtr ctx;
  {
    AVFormatContext* raw = nullptr;
    if (OpenInputFile(&raw, ToLibraryName(fileName), nullptr, nullptr, io) < 0) return std::nullopt;
    ctx.reset(raw);
  }
  if (avformat_find_stream_info(ctx.get(), nullptr) < 0) return std::nullopt;
  TSourcePicture p;
  p.HasAudio = av_find_best_stream(ctx.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
  const int video = av_find_best_stream(ctx.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (video < 0 || (ctx->streams[video]->disposition & AV_DISPOSITION_ATTACHED_PIC)) return p;
  AVStream* st = ctx->streams[video];
  p.HasVideo = true;
  p.Width = st->codecpar->width;
  p.Height = st->codecpar->height;
  const AVRational guessed = av_guess_frame_rate(ctx.get(), st, nullptr);
  const AVRational rate = guessed.num > 0 && guessed.den > 0 ? guessed : st->r_frame_rate;
  p.GuessedNum = rate.num;
  p.GuessedDen = rate.den;
  p.ColorSpace = ColourName(av_color_space_name(st->codecpar->color_space));
  if (const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(st->codecpar->format))) {
    p.PixelFormat = name;
  }

  // The pictures' mean step over the first few seconds: a container's coarse clock (1 ms in FLV)
  // rounds single steps, not their sum.
  std::vector<int64_t> times;
  AVPacketPtr packet(av_packet_alloc());
  for (int read = 0; packet && read < 2000 && times.size() < 120; ++read) {
    if (av_read_frame(ctx.get(), packet.get()) < 0) break;
    if (packet->stream_index == video) {
      const int64_t t = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
      if (t != AV_NOPTS_VALUE) times.push_back(t);
    }
    av_packet_unref(packet.get());
  }
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  if (times.size() >= 8) {
    const double step =
        (times.back() - times.front()) * av_q2d(st->time_base) / (times.size() - 1);
    if (step > 0) {
      const auto [num, den] = SnapRate(1.0 / step);
      p.MeasuredNum = num;
      p.MeasuredDen = den;
    }
  }
  return p;
}

std::optional<std::pair<int, int>> AsSourceFrameRate(const TSourcePicture& source,
                                                     double maxFrameRate) {
  if (!source.HasVideo || source.GuessedNum <= 0 || source.GuessedDen <= 0) return std::nullopt;
  std::pair<int, int> rate{source.GuessedNum, source.GuessedDen};
  auto value = [](std::pair<int, int> r) { return static_cast<double>(r.first) / r.second; };
  if (source.MeasuredNum > 0 && source.MeasuredDen > 0) {
    const std::pair<int, int> measured{source.MeasuredNum, source.MeasuredDen};
    const double ratio = value(rate) / value(measured);
    const double whole = std::round(ratio);
    if (whole >= 2 && std::fabs(ratio - whole) < 0.02 * whole) rate = measured;
  }
  if (maxFrameRate > 0 && value(rate) > maxFrameRate + 0.01) {
    const int divisor = static_cast<int>(std::ceil(value(rate) / maxFrameRate - 0.001));
    AVRational divided{0, 1};
    av_reduce(&divided.num, &divided.den, rate.first, static_cast<int64_t>(rate.second) * divisor,
              INT32_MAX);
    rate = {divided.num, divided.den};
  }
  if (rate == std::pair<int, int>{source.GuessedNum, source.GuessedDen}) return std::nullopt;
  return rate;
}

std::string TDeviceVerdict::Text() const {
  if (Fits) return "fits " + DeviceName + ": " + Summary;
  std::string text = "does not fit " + DeviceName + ": ";
  for (size_t i = 0; i < Broken.size(); ++i) text += (i ? "; " : "") + Broken[i];
  return text;
}

TDeviceVerdict CheckAgainstLimits(const TOutputFacts& f, const TDeviceLimits& l) {
  TDeviceVerdict v;
  v.DeviceName = l.Name;
  auto broken = [&](std::string text) { v.Broken.push_back(std::move(text)); };

  if (!l.Containers.empty()) {
    const std::vector<std::string> names = SplitList(f.ContainerNames);
    bool known = false;
    for (const std::string& c : l.Containers) known = known || Contains(names, c);
    if (!known) broken("container " + f.ContainerNames + ", not " + JoinOr(l.Containers));
  }

  std::vector<std::string> summary;
  if (f.HasVideo) {
    const int kbits = static_cast<int>(std::llround(f.VideoBitRate / 1000.0));
    std::string codec = ShortCodecName(f.VideoCodec);
    if (!f.VideoProfile.empty()) codec += " " + f.VideoProfile;
    if (f.VideoCodec == "h264" && f.VideoLevel > 0) codec += " " + H264LevelText(f.VideoLevel);
    summary.push_back(codec);
    summary.push_back(Format("%dx%d", f.Width, f.Height));
    if (f.FrameRate > 0) summary.push_back(RateText(f.FrameRate) + " fps");
    if (kbits > 0) summary.push_back(Format("%d kbit/s", kbits));

    if (!l.VideoCodecs.empty() && !Contains(l.VideoCodecs, f.VideoCodec)) {
      broken("video codec " + f.VideoCodec + ", not " + JoinOr(l.VideoCodecs));
    }
    if (f.VideoCodec == "h264") {
      if (!l.H264Profiles.empty() && !Contains(l.H264Profiles, f.VideoProfile)) {
        broken("profile " + f.VideoProfile + ", not " + JoinOr(l.H264Profiles));
      }
      if (l.H264Level > 0 && LevelRank(f.VideoLevel) > LevelRank(l.H264Level)) {
        broken("level " + H264LevelText(f.VideoLevel) + " > " + H264LevelText(l.H264Level));
      }
      const int needed = H264LevelNeeded(f.Width, f.Height, f.FrameRate);
      if (f.VideoLevel > 0 && (needed == 0 || LevelRank(f.VideoLevel) < LevelRank(needed))) {
        broken("level " + H264LevelText(f.VideoLevel) + " too low for " +
               Format("%dx%d at %s fps", f.Width, f.Height, RateText(f.FrameRate).c_str()));
      }
    }
    if (f.VideoCodec == "mpeg4" && !l.Mpeg4Profiles.empty() &&
        !Contains(l.Mpeg4Profiles, f.VideoProfile)) {
      broken("profile " + (f.VideoProfile.empty() ? "unknown" : f.VideoProfile) + ", not " +
             JoinOr(l.Mpeg4Profiles));
    }
    // Decoders count macroblocks: a portrait picture fits where its landscape form does.
    auto within = [](int w, int h, int maxW, int maxH) {
      return (maxW <= 0 || w <= maxW) && (maxH <= 0 || h <= maxH);
    };
    if (!within(f.Width, f.Height, l.MaxWidth, l.MaxHeight) &&
        !within(f.Height, f.Width, l.MaxWidth, l.MaxHeight)) {
      broken(Format("size %dx%d > %dx%d", f.Width, f.Height, l.MaxWidth, l.MaxHeight));
    }
    if (l.MaxFrameRate > 0 && f.FrameRate > l.MaxFrameRate + 0.01) {
      broken("frame rate " + RateText(f.FrameRate) + " > " + RateText(l.MaxFrameRate));
    }
    // A decoder's buffer takes what goes beyond the rate for a while (its size, or a second's
    // worth where the device states none): a short file's first picture alone is no misfit.
    const double bufferBits = l.MaxVideoBuffer > 0 ? l.MaxVideoBuffer * 1000.0
                                                   : l.MaxVideoBitRate * 1000.0;
    const double allowedBits = l.MaxVideoBitRate * 1000.0 * f.VideoSeconds + bufferBits;
    if (l.MaxVideoBitRate > 0 && kbits > l.MaxVideoBitRate &&
        static_cast<double>(f.VideoBitRate) * f.VideoSeconds > allowedBits) {
      broken(Format("video bit rate %d > %d kbit/s", kbits, l.MaxVideoBitRate));
    }
    if (l.MaxVideoBuffer > 0 && f.VideoBuffer > 0 && f.VideoBuffer / 1000 > l.MaxVideoBuffer) {
      broken(Format("video buffer %lld > %d kbit", static_cast<long long>(f.VideoBuffer / 1000),
                    l.MaxVideoBuffer));
    }
    if (!l.BFrames && f.BFrames) broken("B-frames");
    if (!l.PixelFormats.empty() && !Contains(l.PixelFormats, f.PixelFormat)) {
      broken("pixel format " + f.PixelFormat + ", not " + JoinOr(l.PixelFormats));
    }
  }

  if (f.HasAudio) {
    const int kbits = static_cast<int>(std::llround(f.AudioBitRate / 1000.0));
    std::string sound = ShortCodecName(f.AudioCodec) + Format(" %d Hz %d ch", f.SampleRate,
                                                              f.Channels);
    if (kbits > 0) sound += Format(" %d kbit/s", kbits);
    summary.push_back(sound);
    if (!l.AudioCodecs.empty() && !Contains(l.AudioCodecs, f.AudioCodec)) {
      std::vector<std::string> names = l.AudioCodecs;
      broken("audio codec " + f.AudioCodec + ", not " + JoinOr(names));
    }
    if (!l.SampleRates.empty() &&
        std::find(l.SampleRates.begin(), l.SampleRates.end(), f.SampleRate) ==
            l.SampleRates.end()) {
      std::vector<std::string> rates;
      for (int r : l.SampleRates) rates.push_back(std::to_string(r));
      broken(Format("sample rate %d Hz, not ", f.SampleRate) + JoinOr(rates));
    }
    if (l.MaxChannels > 0 && f.Channels > l.MaxChannels) {
      broken(Format("channels %d > %d", f.Channels, l.MaxChannels));
    }
    if (l.MaxAudioBitRate > 0 && kbits > l.MaxAudioBitRate) {
      broken(Format("audio bit rate %d > %d kbit/s", kbits, l.MaxAudioBitRate));
    }
  } else if (l.SoundRequired) {
    broken("no sound stream");
  }

  for (size_t i = 0; i < summary.size(); ++i) v.Summary += (i ? ", " : "") + summary[i];
  v.Fits = v.Broken.empty();
  return v;
}

}  // namespace marten
