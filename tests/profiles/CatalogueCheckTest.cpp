// Checks of the delivered catalogue and default settings: every profile's section is complete
// and well formed, the default settings are what the settings dialog writes for the catalogue's
// defaults, and every list entry, built into options, gives codecs and a container that FFmpeg
// opens together.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "ProfileTestSupport.h"
#include "base/MainThreadQueue.h"
#include "codec/AmrNbEncoder.h"
#include "codec/CodecLoader.h"
#include "codec/CodecLogger.h"
#include "codec/CodecUtils.h"
#include "codec/FFmpeg.h"
#include "engine/CodecSubstitution.h"
#include "engine/TranscodeJob.h"
#include "profiles/ChoiceSettings.h"
#include "profiles/IniFile.h"
#include "profiles/OptionBuilder.h"
#include "profiles/ProfileCatalogue.h"
#include "profiles/TextValues.h"

namespace marten {
namespace {

using test::DeliveredFile;
using TSection = std::vector<std::pair<std::string, std::string>>;
using TSections = std::map<std::string, TSection>;

// The delivered files parsed once; the code under test reads them key by key elsewhere.
TSections ParseIni(const std::string& text) {
  TSections sections;
  std::istringstream in(text);
  std::string current;
  for (std::string line; std::getline(in, line);) {
    line = Trim(line);
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      current = line.substr(1, line.size() - 2);
      sections[current];
      continue;
    }
    const auto eq = line.find('=');
    if (eq != std::string::npos) {
      sections[current].emplace_back(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
    }
  }
  return sections;
}

const TSections& Catalogue() {
  static const TSections s = ParseIni(test::ReadFile(DeliveredFile(kFormatFileName)));
  return s;
}
const TSections& DefaultSettings() {
  static const TSections s = ParseIni(test::ReadFile(DeliveredFile(kSettingsFileName)));
  return s;
}

std::map<std::string, std::string> AsMap(const TSection& section) {
  std::map<std::string, std::string> m;
  for (const auto& [k, v] : section) m[k] = v;
  return m;
}

std::string Write(const TSection& section, const std::string& name) {
  std::string text = "[" + name + "]\n";
  for (const auto& [k, v] : section) text += k + "=" + v + "\n";
  return text;
}

const char* const kLists[] = {"VideoSize",    "VideoBitRate", "FrameRate",
                              "VideoEncoder", "AudioBitRate", "SampleRate",
                              "AudioEncoder", "Channel",      "Volume"};
const char* const kH264Extras[] = {"paraBitExact", "paraMaxBitrate", "paraBufferSize", "paraLevel",
                                   "paraQscale",   "paraGop",        "paraCoder"};

bool HasH264(const std::string& list) {
  for (const auto& e : SplitChoiceList(list)) {
    if (LowerCase(e) == "h264") return true;
  }
  return false;
}

TEST(CatalogueCheckTest, EveryProfileHasACompleteWellFormedSection) {
  const std::set<std::string> builderWords = {
      "ipod",     "psp",     "ps3",      "3gp",     "3g2",       "avi",      "mov",
      "vcd",      "flv",     "mpegts",   "vob",     "asf",       "dv",       "amr",
      "ac3",      "aiff",    "au",       "voc",     "flac",      "matroska", "mmf",
      "ntsc-dvd", "pal-dvd", "ntsc-vcd", "pal-vcd", "ntsc-svcd", "pal-svcd"};
  EXPECT_EQ(Catalogue().size(), size_t{kProfileCount});
  for (int code : ProfileCodes()) {
    SCOPED_TRACE(FormatSection(code) + " " + ProfileName(code));
    const auto it = Catalogue().find(FormatSection(code));
    ASSERT_NE(it, Catalogue().end());
    auto keys = AsMap(it->second);
    for (const char* key :
         {"Format", "FileExt", "paraVideoBitRate", "paraSampleRate", "paraAudioBitRate"}) {
      EXPECT_EQ(keys.count(key), 1u) << key;
    }
    // The extension in the display name, "(*.mp4)".
    const std::string name = ProfileName(code);
    const auto open = name.rfind("(*.");
    ASSERT_NE(open, std::string::npos);
    EXPECT_EQ(keys["FileExt"], name.substr(open + 3, name.size() - open - 4));
    const std::string format = LowerCase(keys["Format"]);
    EXPECT_TRUE(builderWords.count(format) || av_guess_format(format.c_str(), nullptr, nullptr))
        << format;

    for (const char* list : kLists) {
      SCOPED_TRACE(list);
      ASSERT_EQ(keys.count(list), 1u);
      ASSERT_EQ(keys.count(std::string("i") + list), 1u);
      const std::string text = keys[list];
      const auto position = ParseInteger(keys[std::string("i") + list]);
      ASSERT_TRUE(position);
      if (text == "null") {
        EXPECT_EQ(*position, 0);
        continue;
      }
      const auto entries = SplitChoiceList(text);
      ASSERT_FALSE(entries.empty());
      EXPECT_GE(*position, 0);
      EXPECT_LT(*position, static_cast<int>(entries.size()));
      double previous = -1;
      for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& e = entries[i];
        EXPECT_FALSE(e.empty());
        const std::string l = list;
        if (e == "as source") {
          EXPECT_EQ(i, 0u) << "\"as source\" comes first";
          EXPECT_TRUE(l != "VideoEncoder" && l != "AudioEncoder" && l != "Volume");
        } else if (l == "VideoSize") {
          const auto x = e.find('x');
          ASSERT_NE(x, std::string::npos) << e;
          const auto w = ParseInteger(e.substr(0, x));
          const auto h = ParseInteger(e.substr(x + 1));
          ASSERT_TRUE(w && h) << e;
          EXPECT_TRUE(*w > 0 && *h > 0 && *w % 2 == 0 && *h % 2 == 0) << e;
        } else if (l == "VideoBitRate" || l == "FrameRate" || l == "AudioBitRate" ||
                   l == "SampleRate") {
          const auto v = ParseNumber(e);
          ASSERT_TRUE(v) << e;
          EXPECT_GT(*v, previous) << "range lists ascend: " << e;
          previous = *v;
        } else if (l == "VideoEncoder") {
          EXPECT_TRUE(VideoEncoderSetting(e)) << e;
        } else if (l == "AudioEncoder") {
          EXPECT_TRUE(AudioEncoderSetting(e)) << e;
        } else if (l == "Channel") {
          EXPECT_TRUE(ChannelSetting(e)) << e;
        } else if (l == "Volume") {
          EXPECT_TRUE(VolumeSetting(e)) << e;
        }
      }
    }
    EXPECT_TRUE(ParseInteger(keys["paraVideoBitRate"]).value_or(0) > 0);
    EXPECT_TRUE(ParseInteger(keys["paraSampleRate"]).value_or(0) > 0);
    EXPECT_TRUE(ParseNumber(keys["paraAudioBitRate"]).value_or(0) > 0);
    EXPECT_NE(keys["AudioEncoder"], "null") << "every profile has sound";
    // H.264 profiles carry the extras the settings dialog copies, in their forms.
    const bool h264 = HasH264(keys["VideoEncoder"]);
    for (const char* extra : kH264Extras) EXPECT_EQ(keys.count(extra), h264 ? 1u : 0u) << extra;
    if (h264) {
      const std::string bitExact = LowerCase(keys["paraBitExact"]);
      EXPECT_TRUE(bitExact == "true" || bitExact == "false");
      for (const char* k : {"paraMaxBitrate", "paraBufferSize", "paraLevel", "paraGop"}) {
        EXPECT_GT(ParseInteger(keys[k]).value_or(0), 0) << k;
      }
      EXPECT_TRUE(keys["paraQscale"].empty() || ParseInteger(keys["paraQscale"]).value_or(0) > 0);
      EXPECT_GE(ParseInteger(keys["paraCoder"]).value_or(-1), 0);
    }
  }
}

// What the settings dialog writes for the catalogue's default positions.
TSection DialogDefaults(int code) {
  auto cat = AsMap(Catalogue().at(FormatSection(code)));
  auto pick = [&](const char* list) -> std::string {
    if (cat[list] == "null") return "";
    return SplitChoiceList(cat[list])[*ParseInteger(cat[std::string("i") + list])];
  };
  TSection s = {{"Description", ProfileName(code)}};
  for (const char* k : {"VideoSize", "VideoBitRate", "FrameRate", "VideoEncoder", "SampleRate",
                        "AudioBitRate", "Channel", "Volume", "AudioEncoder"}) {
    s.emplace_back(std::string("i") + k, cat[std::string("i") + k]);
  }
  s.emplace_back("paraVideoSize", pick("VideoSize"));
  s.emplace_back("paraVideoBitRate", pick("VideoBitRate"));
  s.emplace_back("paraFrameRate", pick("FrameRate"));
  s.emplace_back("paraZoom", "lbox");
  if (auto v = VideoEncoderSetting(pick("VideoEncoder"))) {
    s.emplace_back("paraVideoEncoder", *v);
    if (*v == "libx264") {
      if (LowerCase(cat["paraBitExact"]) == "true") s.emplace_back("paraBitExact", "true");
      for (const char* k :
           {"paraMaxBitrate", "paraBufferSize", "paraLevel", "paraQscale", "paraGop"}) {
        if (ParseInteger(cat[k]).value_or(0) > 0) s.emplace_back(k, cat[k]);
      }
      if (ParseInteger(cat["paraCoder"]).value_or(-1) >= 0)
        s.emplace_back("paraCoder", cat["paraCoder"]);
    }
  }
  s.emplace_back("paraSampleRate", pick("SampleRate"));
  s.emplace_back("paraAudioBitRate", pick("AudioBitRate"));
  s.emplace_back("paraChannel", ChannelSetting(pick("Channel")).value_or("?"));
  s.emplace_back("paraVolume", VolumeSetting(pick("Volume")).value_or("?"));
  s.emplace_back("paraAudioEncoder", AudioEncoderSetting(pick("AudioEncoder")).value_or("?"));
  return s;
}

TEST(CatalogueCheckTest, DefaultSettingsAreTheDialogsDefaultsForEveryProfile) {
  for (int code : ProfileCodes()) {
    const auto it = DefaultSettings().find(FormatSection(code));
    ASSERT_NE(it, DefaultSettings().end()) << code;
    EXPECT_EQ(it->second, DialogDefaults(code)) << code;
  }
  const TIniFile settings(DeliveredFile(kSettingsFileName));
  const int code = settings.ReadInteger(kSettingsSection, "FormatCode", -1);
  EXPECT_EQ(settings.ReadString(kSettingsSection, "FormatName", ""), ProfileName(code));
  EXPECT_FALSE(settings.SectionExists(kGroupStateSection));  // first start: all collapsed
}

// What the engine would open for a catalogue entry once its options are built.
struct TEncoderPlan {
  std::string Muxer;  // output format name
  std::string Ext;
  std::string VideoEncoder, AudioEncoder;  // empty: none
  int Width = 0, Height = 0;
  AVPixelFormat PixelFormat = AV_PIX_FMT_YUV420P;
  AVRational FrameRate{25, 1};
  int64_t VideoBitrate = 0, MaxRate = 0, MinRate = 0;
  int BufSize = 0;
  int SampleRate = 0, Channels = 0;
  int64_t AudioBitrate = 0;
  std::string Key() const {
    return Format("%s|%s|%s|%s|%dx%d|%d|%d/%d|%lld|%lld|%lld|%d|%d|%d|%lld", Muxer.c_str(),
                  Ext.c_str(), VideoEncoder.c_str(), AudioEncoder.c_str(), Width, Height,
                  PixelFormat, FrameRate.num, FrameRate.den, (long long)VideoBitrate,
                  (long long)MaxRate, (long long)MinRate, BufSize, SampleRate, Channels,
                  (long long)AudioBitrate);
  }
};

std::string Substitute(const std::string& codec) {
  return SubstituteEncoderName(codec);
}

const AVCodec* EncoderByName(const std::string& name) {
  return name.empty() ? nullptr : avcodec_find_encoder_by_name(name.c_str());
}

// Follows the converter's order: disc target first, then the record's fields.
TEncoderPlan Plan(const TOutputOptions& o, const std::string& ext, int sourceWidth,
                  int sourceHeight, int sourceChannels, int sourceRate) {
  TEncoderPlan p;
  p.Ext = ext;
  std::string vcodec, acodec, targetFormat;
  bool pal = true;
  if (o.TargetType >= 1 && o.TargetType <= 3) {
    pal = o.TargetNorm != 2;  // the test sources run at 25 frames/s
    const bool dvd = o.TargetType == 3, svcd = o.TargetType == 2;
    targetFormat = dvd ? "dvd" : svcd ? "svcd" : "vcd";
    vcodec = o.TargetType == 1 ? "mpeg1video" : "mpeg2video";
    acodec = dvd ? "ac3" : "mp2";
    p.Width = dvd ? 720 : svcd ? 480 : 352;
    p.Height = pal ? (dvd || svcd ? 576 : 288) : (dvd || svcd ? 480 : 240);
    p.FrameRate = pal ? AVRational{25, 1} : AVRational{30000, 1001};
    p.VideoBitrate = dvd ? 6000000 : svcd ? 2040000 : 1150000;
    p.MaxRate = dvd ? 9000000 : svcd ? 2516000 : 1150000;
    p.MinRate = o.TargetType == 1 ? 1150000 : 0;
    p.BufSize = o.TargetType == 1 ? 327680 : 1835008;
    p.AudioBitrate = dvd ? 448000 : 224000;
    p.SampleRate = dvd ? 48000 : 44100;
    p.Channels = o.TargetType == 1 ? 2 : std::max(sourceChannels, 2);
  }
  if (!o.VideoCodec.empty()) vcodec = Substitute(o.VideoCodec);
  if (!o.AudioCodec.empty()) acodec = Substitute(o.AudioCodec);
  p.Muxer = !o.FileFormat.empty() ? o.FileFormat : targetFormat;
  const AVOutputFormat* muxer =
      av_guess_format(p.Muxer.empty() ? nullptr : p.Muxer.c_str(), ("x." + ext).c_str(), nullptr);
  if (!muxer) return p;
  p.Muxer = muxer->name;
  if (!o.DisableVideo) {
    const AVCodec* c =
        vcodec.empty() ? avcodec_find_encoder(muxer->video_codec) : EncoderByName(vcodec);
    p.VideoEncoder = c ? c->name : "?" + vcodec;
    if (p.Width == 0) {
      p.Width = sourceWidth;
      p.Height = sourceHeight;
    }
    if (!o.FrameSize.empty()) av_parse_video_size(&p.Width, &p.Height, o.FrameSize.c_str());
    if (!o.FrameRate.empty()) av_parse_video_rate(&p.FrameRate, o.FrameRate.c_str());
    if (o.VideoBitrate > 0) p.VideoBitrate = o.VideoBitrate;
    if (o.ExtOptions == "pix_fmt=yuv411p") p.PixelFormat = AV_PIX_FMT_YUV411P;
    if (c && c->pix_fmts) {
      bool listed = false;
      for (auto* f = c->pix_fmts; *f != AV_PIX_FMT_NONE; ++f) listed |= *f == p.PixelFormat;
      if (!listed) p.PixelFormat = c->pix_fmts[0];
    }
    // Like the engine: MJPEG takes full-range pictures unless strictness allows others.
    if (c && c->id == AV_CODEC_ID_MJPEG && p.PixelFormat == AV_PIX_FMT_YUV420P) {
      p.PixelFormat = AV_PIX_FMT_YUVJ420P;
    }
    if (c && c->supported_framerates) {
      p.FrameRate =
          c->supported_framerates[av_find_nearest_q_idx(p.FrameRate, c->supported_framerates)];
    }
  }
  if (!o.DisableAudio) {
    const AVCodec* c =
        acodec.empty() ? avcodec_find_encoder(muxer->audio_codec) : EncoderByName(acodec);
    p.AudioEncoder = c ? c->name : acodec == "libopencore_amrnb" ? acodec : "?" + acodec;
    if (p.SampleRate == 0) p.SampleRate = sourceRate;
    if (o.AudioSampleRate > 0) p.SampleRate = o.AudioSampleRate;
    if (p.Channels == 0) p.Channels = sourceChannels;
    if (o.AudioChannels > 0) p.Channels = o.AudioChannels;
    if (o.AudioBitrate > 0) p.AudioBitrate = o.AudioBitrate;
    if (c && c->supported_samplerates) {
      int best = c->supported_samplerates[0];
      for (auto* r = c->supported_samplerates; *r; ++r) {
        if (std::abs(*r - p.SampleRate) < std::abs(best - p.SampleRate)) best = *r;
      }
      p.SampleRate = best;
    }
    if (acodec == "libopencore_amrnb") p.SampleRate = TAmrNbEncoder::kSampleRate;
  }
  return p;
}

// Opens the encoders and writes the container's header to memory; "" when all of it works.
std::string TryPlan(const TEncoderPlan& p) {
  const AVOutputFormat* muxer = av_guess_format(p.Muxer.c_str(), nullptr, nullptr);
  if (!muxer) return "no muxer " + p.Muxer;
  AVFormatContext* raw = nullptr;
  if (avformat_alloc_output_context2(&raw, muxer, nullptr, ("x." + p.Ext).c_str()) < 0) {
    return "cannot make the output context";
  }
  AVFormatOutputPtr oc(raw);
  std::vector<AVCodecContextPtr> encoders;
  auto add = [&](const AVCodec* codec, const std::function<void(AVCodecContext*)>& setup,
                 AVCodecID id) -> std::string {
    // 0 is a refusal; a negative answer means the muxer cannot tell, and its header decides.
    if (avformat_query_codec(muxer, id, FF_COMPLIANCE_NORMAL) == 0) {
      return std::string(muxer->name) + " does not take " + avcodec_get_name(id);
    }
    AVStream* st = avformat_new_stream(oc.get(), nullptr);
    if (!codec) {  // AMR-NB: our own encoder behind the engine
      st->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
      st->codecpar->codec_id = id;
      st->codecpar->sample_rate = p.SampleRate;
      av_channel_layout_default(&st->codecpar->ch_layout, p.Channels);
      st->time_base = {1, p.SampleRate};
      return "";
    }
    AVCodecContextPtr ctx(avcodec_alloc_context3(codec));
    ctx->thread_count = 1;
    setup(ctx.get());
    if (muxer->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* quiet = nullptr;
    if (std::string(codec->name) == "libx264") av_dict_set(&quiet, "preset", "ultrafast", 0);
    const int rc = avcodec_open2(ctx.get(), codec, &quiet);
    av_dict_free(&quiet);
    if (rc < 0) return std::string("cannot open ") + codec->name + ": " + LibraryErrorCodeText(rc);
    avcodec_parameters_from_context(st->codecpar, ctx.get());
    st->time_base = ctx->time_base;
    encoders.push_back(std::move(ctx));
    return "";
  };
  if (!p.VideoEncoder.empty()) {
    const AVCodec* codec = EncoderByName(p.VideoEncoder);
    if (!codec) return "no video encoder " + p.VideoEncoder;
    const std::string error = add(
        codec,
        [&](AVCodecContext* c) {
          c->width = p.Width;
          c->height = p.Height;
          c->pix_fmt = p.PixelFormat;
          c->time_base = av_inv_q(p.FrameRate);
          c->framerate = p.FrameRate;
          c->sample_aspect_ratio = {1, 1};
          if (p.VideoBitrate > 0) c->bit_rate = p.VideoBitrate;
          c->rc_max_rate = p.MaxRate;
          c->rc_min_rate = p.MinRate;
          c->rc_buffer_size = p.BufSize;
        },
        codec->id);
    if (!error.empty()) return error;
  }
  if (!p.AudioEncoder.empty()) {
    const bool amr = p.AudioEncoder == "libopencore_amrnb";
    if (amr) {
      TAmrNbEncoder encoder;
      if (!encoder.Open(static_cast<int>(p.AudioBitrate))) return "AMR-NB does not open";
      if (p.Channels != 1) return "AMR-NB is mono";
    }
    const AVCodec* codec = amr ? nullptr : EncoderByName(p.AudioEncoder);
    if (!amr && !codec) return "no audio encoder " + p.AudioEncoder;
    const std::string error = add(
        codec,
        [&](AVCodecContext* c) {
          c->sample_rate = p.SampleRate;
          av_channel_layout_default(&c->ch_layout, p.Channels);
          c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
          for (auto* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f) {
            if (*f == AV_SAMPLE_FMT_FLTP) c->sample_fmt = *f;
          }
          c->time_base = {1, p.SampleRate};
          if (p.AudioBitrate > 0) c->bit_rate = p.AudioBitrate;
        },
        amr ? AV_CODEC_ID_AMR_NB : codec->id);
    if (!error.empty()) return error;
  }
  if (avio_open_dyn_buf(&oc->pb) < 0) return "no memory";
  const int rc = avformat_write_header(oc.get(), nullptr);
  uint8_t* buffer = nullptr;
  avio_close_dyn_buf(oc->pb, &buffer);
  av_free(buffer);
  oc->pb = nullptr;
  if (rc < 0) return "header: " + LibraryErrorCodeText(rc);
  return "";
}

// Hands the built options to an engine job in the converter's order (target, codecs, preset,
// the remaining fields, frame size and filters last); the refusal text, or "".
std::string EngineRefusal(const TOutputOptions& o) {
  TCustomTranscodeJob job;
  job.ResetJob();
  try {
    job.SetOption("r", "25");  // what the opened source would have left
    if (o.TargetType >= 1 && o.TargetType <= 3) {
      static const char* const kinds[] = {"", "vcd", "svcd", "dvd"};
      const char* norm = o.TargetNorm == 1 ? "pal" : o.TargetNorm == 2 ? "ntsc" : "auto";
      job.ApplyTarget(kinds[o.TargetType], norm, o.TargetNormFallback == 1 ? "pal" : "ntsc");
    }
    job.SetAudioCodec(o.AudioCodec);
    job.SetVideoCodec(o.VideoCodec);
    if (!o.VideoPreset.empty()) job.LoadPreset("vpre", o.VideoPreset);
    if (!o.FileFormat.empty()) job.SetFormat(o.FileFormat);
    if (!o.FrameRate.empty()) job.SetFrameRate(o.FrameRate);
    if (!o.FrameAspectRatio.empty()) job.SetAspect(o.FrameAspectRatio);
    const std::pair<const char*, int32_t> crops[] = {{"croptop", o.CropTop},
                                                     {"cropbottom", o.CropBottom},
                                                     {"cropleft", o.CropLeft},
                                                     {"cropright", o.CropRight}};
    for (const auto& [name, value] : crops) {
      if (value > 0) job.SetOption(name, std::to_string(value));
    }
    const auto eq = o.ExtOptions.find('=');
    if (eq != std::string::npos) {
      job.SetOption(o.ExtOptions.substr(0, eq), o.ExtOptions.substr(eq + 1));
    }
    if (!o.FrameSize.empty()) job.SetFrameSize(o.FrameSize);
    if (!o.VideoFilters.empty()) job.SetFilters(o.VideoFilters);
  } catch (const EngineException& e) {
    return e.what();
  }
  return "";
}

TEST(CatalogueCheckTest, EveryEntryBuildsIntoOptionsThatFFmpegOpens) {
  RegisterMainThread();
  ASSERT_TRUE(CodecLoader::LoadSet(EngineLibraries()));
  const TLogLevel level = TCodecLogger::Instance().LogLevel();
  TCodecLogger::Instance().SetLogLevel(llQuiet);
  av_log_set_level(AV_LOG_QUIET);
  struct TSource {
    int Width, Height, SampleRate, Channels, AudioBitRate, VideoBitRate;
  };
  const TSource sources[] = {{1280, 720, 48000, 2, 192000, 2000000},
                             {640, 480, 22050, 2, 64000, 500000}};
  std::map<std::string, std::string> tried;  // plan key -> error text
  std::map<std::string, std::string> engineRefusals;
  test::TProfileFiles files;
  int plans = 0;
  for (int code : ProfileCodes()) {
    const std::string section = FormatSection(code);
    auto cat = AsMap(Catalogue().at(section));
    files.WriteCatalogue(Write(Catalogue().at(section), section));
    const TSection defaults = DefaultSettings().at(section);
    // The defaults, then each entry of each list with the other choices at their defaults.
    std::vector<std::pair<std::string, std::string>> variations = {{"", ""}};
    const std::pair<const char*, const char*> keyOf[] = {{"VideoSize", "paraVideoSize"},
                                                         {"VideoBitRate", "paraVideoBitRate"},
                                                         {"FrameRate", "paraFrameRate"},
                                                         {"VideoEncoder", "paraVideoEncoder"},
                                                         {"SampleRate", "paraSampleRate"},
                                                         {"AudioBitRate", "paraAudioBitRate"},
                                                         {"AudioEncoder", "paraAudioEncoder"},
                                                         {"Channel", "paraChannel"},
                                                         {"Volume", "paraVolume"}};
    for (const auto& [list, key] : keyOf) {
      if (cat[list] == "null") continue;
      for (const auto& e : SplitChoiceList(cat[list])) {
        std::optional<std::string> value = e;
        if (std::string(list) == "VideoEncoder") value = VideoEncoderSetting(e);
        if (std::string(list) == "AudioEncoder") value = AudioEncoderSetting(e);
        if (std::string(list) == "Channel") value = ChannelSetting(e);
        if (std::string(list) == "Volume") value = VolumeSetting(e);
        ASSERT_TRUE(value) << section << " " << e;
        variations.emplace_back(key, *value);
      }
    }
    for (const auto& [key, value] : variations) {
      TSection settings = defaults;
      bool replaced = key.empty();
      for (auto& [k, v] : settings) {
        if (k == key) v = value, replaced = true;
      }
      if (!replaced) settings.emplace_back(key, value);
      files.WriteSettings(Write(settings, section));
      for (const TSource& s : sources) {
        const int channels = key == "paraChannel" && value == "as source" ? 6 : s.Channels;
        TSourceValues source{1, s.SampleRate, s.AudioBitRate, s.VideoBitRate, s.Width, s.Height};
        TOutputOptions out;
        TInputOptions in;
        test::TScriptedMessages messages;
        BuildJobOptions(files.Global, messages, TFitValues{"full"}, code, out, source, in);
        EXPECT_TRUE(messages.Shown.empty()) << section << " " << key << "=" << value;
        const TEncoderPlan plan =
            Plan(out, cat["FileExt"], s.Width, s.Height, channels, s.SampleRate);
        const std::string engineKey =
            Format("%d|%d|%s|%s|%s|%s|%s|%s|%d|%d|%d|%d|%s|%s", out.TargetType, out.TargetNorm,
                   out.AudioCodec.c_str(), out.VideoCodec.c_str(), out.VideoPreset.c_str(),
                   out.FileFormat.c_str(), out.FrameRate.c_str(), out.FrameAspectRatio.c_str(),
                   out.CropTop, out.CropBottom, out.CropLeft, out.CropRight, out.ExtOptions.c_str(),
                   out.FrameSize.c_str());
        auto [refusal, unseen] = engineRefusals.emplace(engineKey, "");
        if (unseen) refusal->second = EngineRefusal(out);
        EXPECT_EQ(refusal->second, "") << section << " with " << key << "=" << value;
        auto [it, fresh] = tried.emplace(plan.Key(), "");
        if (fresh) {
          it->second = TryPlan(plan);
          ++plans;
        }
        EXPECT_EQ(it->second, "") << section << " " << ProfileName(code) << " with " << key << "="
                                  << value << ": " << plan.Key();
      }
    }
  }
  RecordProperty("plans", plans);
  TCodecLogger::Instance().SetLogLevel(level);
}

}  // namespace
}  // namespace marten
