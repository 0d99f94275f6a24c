// Every one of the 133 profiles converts a short generated clip through marten-convert, and each
// output is checked with the media probe: container and extension, codecs, the frame size the fit
// rule gives and the display aspect it writes, the sound's rate and channels, and the source's
// tags and cover where the container holds them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "CliTestSupport.h"
#include "codec/CodecLoader.h"
#include "codec/CodecUtils.h"
#include "codec/FFmpeg.h"
#include "engine/CodecSubstitution.h"
#include "probe/MediaProbe.h"
#include "profiles/IniFile.h"
#include "profiles/OptionBuilder.h"
#include "profiles/ProfileCatalogue.h"
#include "profiles/TaskPlanning.h"

namespace marten::test {
namespace {

namespace fs = std::filesystem;

// Profiles that do not convert the clip, with the reason; each must fail with a message. None
// at present: every profile's codecs and container work on this FFmpeg build.
const std::map<int, std::string> kKnownGaps = {};

// The demuxer that reads each extension's files back.
const std::map<std::string, std::string> kDemuxerOfExtension = {
    {"mp4", "mov,mp4,m4a,3gp,3g2,mj2"},
    {"m4a", "mov,mp4,m4a,3gp,3g2,mj2"},
    {"mov", "mov,mp4,m4a,3gp,3g2,mj2"},
    {"3gp", "mov,mp4,m4a,3gp,3g2,mj2"},
    {"wmv", "asf"},
    {"wma", "asf"},
    {"asf", "asf"},
    {"avi", "avi"},
    {"flv", "flv"},
    {"swf", "swf"},
    {"mpg", "mpeg"},
    {"ts", "mpegts"},
    {"mkv", "matroska,webm"},
    {"mka", "matroska,webm"},
    {"dv", "dv"},
    {"mp3", "mp3"},
    {"aac", "aac"},
    {"wav", "wav"},
    {"ogg", "ogg"},
    {"ac3", "ac3"},
    {"amr", "amr"},
    {"aiff", "aiff"},
    {"au", "au"},
    {"voc", "voc"},
    {"flac", "flac"},
    {"mmf", "mmf"},
};

// The source clips' tags, and which of them each extension's container holds (as this FFmpeg's
// muxers write them and its demuxers read them back).
const std::pair<const char*, const char*> kSourceTags[] = {
    {"title", "Clip title"}, {"artist", "Clip artist"}, {"album", "Clip album"}, {"date", "2005"}};
const std::map<std::string, std::vector<std::string>> kTagsOfExtension = {
    {"mp4", {"title", "artist", "album", "date"}}, {"m4a", {"title", "artist", "album", "date"}},
    {"mov", {"title", "artist", "album", "date"}}, {"wmv", {"title", "artist", "album", "date"}},
    {"asf", {"title", "artist", "album", "date"}}, {"wma", {"title", "artist", "album", "date"}},
    {"flv", {"title", "artist", "album", "date"}}, {"mkv", {"title", "artist", "album", "date"}},
    {"mka", {"title", "artist", "album", "date"}}, {"mp3", {"title", "artist", "album", "date"}},
    {"wav", {"title", "artist", "album", "date"}}, {"flac", {"title", "artist", "album", "date"}},
    {"ogg", {"title", "artist", "album", "date"}}, {"avi", {"title", "artist", "date"}},
    {"au", {"title", "artist", "album"}},          {"aiff", {"title"}},
};
// Containers that keep a sound file's cover picture.
const std::vector<std::string> kCoverExtensions = {"mp3", "m4a", "flac"};

std::string TagsText() {
  std::string args;
  for (const auto& [key, value] : kSourceTags) {
    args += std::string(" -metadata ") + key + "=" + ShellQuote(value);
  }
  return args;
}

struct TExpected {
  std::string Extension;
  std::string Demuxer;
  AVCodecID Video = AV_CODEC_ID_NONE;  // none: no picture stream
  AVCodecID Audio = AV_CODEC_ID_NONE;
  int Width = 0, Height = 0;
  double DisplayAspect = 0;  // of the picture stream
  int SampleRate = 0, Channels = 0;
  std::vector<std::string> Tags;  // keys of kSourceTags the file must hold
  bool Cover = false;
};

AVCodecID EncoderId(const std::string& name) {
  if (name == "libopencore_amrnb") return AV_CODEC_ID_AMR_NB;
  const AVCodec* codec = avcodec_find_encoder_by_name(SubstituteEncoderName(name).c_str());
  return codec ? codec->id : AV_CODEC_ID_NONE;
}

// What the profile asks of the converted clip.
TExpected Expect(int code, const TGlobalObject& delivered, const TSourceValues& source,
                 int sourceChannels) {
  TNoQuestions messages;
  const TTaskPlan plan = PlanProfileTask(delivered, messages, code, source, {}, "in", "out");
  const TOutputOptions& o = plan.Output;
  TExpected e;
  e.Extension = ProfileExtension(delivered, code);
  e.Demuxer = kDemuxerOfExtension.count(e.Extension) ? kDemuxerOfExtension.at(e.Extension) : "?";
  static const char* const kTargetMuxers[] = {"", "vcd", "svcd", "dvd"};
  std::string muxerName = o.FileFormat;
  if (muxerName.empty() && o.TargetType >= 1 && o.TargetType <= 3) {
    muxerName = kTargetMuxers[o.TargetType];
  }
  const AVOutputFormat* muxer = av_guess_format(muxerName.empty() ? nullptr : muxerName.c_str(),
                                                ("x." + e.Extension).c_str(), nullptr);
  if (!o.DisableVideo) {
    e.Video = !o.VideoCodec.empty() ? EncoderId(o.VideoCodec)
              : o.TargetType == 1   ? AV_CODEC_ID_MPEG1VIDEO
              : o.TargetType >= 2   ? AV_CODEC_ID_MPEG2VIDEO
              : muxer               ? muxer->video_codec
                                    : AV_CODEC_ID_NONE;
    // The frame the fit rule gives is the profile's frame size (padded or cropped into it).
    const TIniFile settings(delivered.SettingsFile());
    const std::string size = settings.ReadString(FormatSection(code), "paraVideoSize", "");
    TFrameSize target{source.Width, source.Height};
    const auto x = size.find('x');
    if (size != "as source" && x != std::string::npos) {
      target = {ParseInteger(size.substr(0, x)).value_or(0),
                ParseInteger(size.substr(x + 1)).value_or(0)};
      if (LowerCase(o.VideoCodec) == "h263") target = SnapH263Size(target);
    }
    e.Width = target.Width;
    e.Height = target.Height;
    // The pixels' shape comes from the frame aspect of the frame size the picture is scaled to.
    int fw = 0, fh = 0;
    AVRational aspect{0, 1};
    if (av_parse_video_size(&fw, &fh, o.FrameSize.c_str()) >= 0 &&
        av_parse_ratio(&aspect, o.FrameAspectRatio.c_str(), 100000, 0, nullptr) >= 0) {
      e.DisplayAspect = av_q2d(aspect) * fh / fw * e.Width / e.Height;
    }
  }
  if (!o.DisableAudio) {
    e.Audio = !o.AudioCodec.empty() ? EncoderId(o.AudioCodec)
              : o.TargetType == 3   ? AV_CODEC_ID_AC3
              : o.TargetType >= 1   ? AV_CODEC_ID_MP2
              : muxer               ? muxer->audio_codec
                                    : AV_CODEC_ID_NONE;
    e.SampleRate = o.AudioSampleRate > 0 ? o.AudioSampleRate : source.AudioSampleRate;
    const AVCodec* encoder = avcodec_find_encoder(e.Audio);
    if (e.Audio == AV_CODEC_ID_AMR_NB) {
      e.SampleRate = 8000;
    } else if (encoder && encoder->supported_samplerates) {
      int best = encoder->supported_samplerates[0];
      for (const int* r = encoder->supported_samplerates; *r; ++r) {
        if (std::abs(*r - e.SampleRate) < std::abs(best - e.SampleRate)) best = *r;
      }
      e.SampleRate = best;
    }
    e.Channels = o.AudioChannels > 0 ? o.AudioChannels : sourceChannels;
  }
  // The PSP variant of the MP4 muxer writes no tags.
  const bool psp = muxer && std::string(muxer->name) == "psp";
  if (kTagsOfExtension.count(e.Extension) && !psp) e.Tags = kTagsOfExtension.at(e.Extension);
  e.Cover = o.DisableVideo &&
            std::count(kCoverExtensions.begin(), kCoverExtensions.end(), e.Extension) > 0;
  return e;
}

// A cover picture is no picture stream.
const AVStream* FirstStream(AVFormatContext* ic, AVMediaType type) {
  for (unsigned i = 0; ic && i < ic->nb_streams; ++i) {
    if (ic->streams[i]->codecpar->codec_type == type &&
        !(ic->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
      return ic->streams[i];
    }
  }
  return nullptr;
}

// Differences between the expectation and the file, one per line; empty when it matches.
std::string Compare(const TExpected& e, const std::string& file) {
  TMediaProbe probe;
  if (!probe.LoadFile(file)) return "cannot read the output: " + probe.LastError();
  std::string d;
  auto differs = [&](const char* what, const std::string& want, const std::string& got) {
    if (want != got) d += std::string(what) + ": want " + want + ", got " + got + "\n";
  };
  differs("container", e.Demuxer, probe.FormatName());
  const AVStream* video = FirstStream(probe.FormatContext(), AVMEDIA_TYPE_VIDEO);
  const AVStream* audio = FirstStream(probe.FormatContext(), AVMEDIA_TYPE_AUDIO);
  differs("video codec", avcodec_get_name(e.Video),
          avcodec_get_name(video ? video->codecpar->codec_id : AV_CODEC_ID_NONE));
  differs("audio codec", avcodec_get_name(e.Audio),
          avcodec_get_name(audio ? audio->codecpar->codec_id : AV_CODEC_ID_NONE));
  if (video && e.Video != AV_CODEC_ID_NONE) {
    differs("frame size", Format("%dx%d", e.Width, e.Height),
            Format("%dx%d", video->codecpar->width, video->codecpar->height));
    AVRational sar =
        av_guess_sample_aspect_ratio(probe.FormatContext(), const_cast<AVStream*>(video), nullptr);
    if (sar.num <= 0) sar = {1, 1};
    const double shown = av_q2d(sar) * video->codecpar->width / video->codecpar->height;
    // MPEG-1 codes the pixel shape from a table: within 1 %.
    if (e.DisplayAspect > 0 && std::abs(shown / e.DisplayAspect - 1) > 0.01) {
      differs("display aspect", Format("%.4f", e.DisplayAspect), Format("%.4f", shown));
    }
  }
  // Ogg keeps its tags with the stream.
  const AVDictionary* tags = probe.FormatContext()->metadata;
  if (audio && !av_dict_count(tags)) tags = audio->metadata;
  for (const std::string& key : e.Tags) {
    const AVDictionaryEntry* held = av_dict_get(tags, key.c_str(), nullptr, 0);
    for (const auto& [name, value] : kSourceTags) {
      if (key == name) differs(("tag " + key).c_str(), value, held ? held->value : "(none)");
    }
  }
  int covers = 0;
  for (int i = 0; i < probe.StreamCount(); ++i) {
    covers += (probe.FormatContext()->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
  }
  differs("covers", e.Cover ? "1" : "0", std::to_string(covers));
  if (audio && e.Audio != AV_CODEC_ID_NONE) {
    differs("sample rate", std::to_string(e.SampleRate),
            std::to_string(audio->codecpar->sample_rate));
    differs("channels", std::to_string(e.Channels),
            std::to_string(audio->codecpar->ch_layout.nb_channels));
  }
  return d;
}

// The profiles are converted in shards that ctest runs as tests of their own, so that a run on
// more cores spreads them; a shard converts one profile at a time.
constexpr int kShards = 8;

class AllProfilesTest : public ::testing::TestWithParam<int> {};

TEST_P(AllProfilesTest, EveryProfileConvertsAGeneratedClip) {
  const int shard = GetParam();
  ASSERT_TRUE(CodecLoader::LoadSet(EngineLibraries()));
  const std::string videoClip =
      MakeMedia("cli-tagged-2s.mkv",
                "-f lavfi -i testsrc2=size=320x240:rate=10 -f lavfi -i "
                "sine=frequency=440:sample_rate=44100 -t 2 -ac 2 -c:v mpeg4 -c:a aac" +
                    TagsText());
  const std::string soundClip =
      MakeMedia("cli-tagged-sound-2s.m4a",
                "-f lavfi -i sine=frequency=440:sample_rate=44100 -f lavfi -i "
                "color=red:size=32x32:duration=0.04 -map 0 -map 1 -t 2 -ac 2 -c:a aac -c:v png "
                "-frames:v 1 -disposition:v attached_pic" +
                    TagsText());
  TempDir config;
  TempDir out;
  ASSERT_EQ(RunConvert(config.Path(), {"--list-profiles"}).Status, 0);  // the first start

  const std::vector<int> codes = ProfileCodes();
  ASSERT_EQ(codes.size(), size_t{kProfileCount});
  TGlobalObject delivered;
  delivered.SetFormatFile(std::string(MARTEN_SOURCE_DATA_DIR) + "/" + kFormatFileName);
  delivered.SetSettingsFile(std::string(MARTEN_SOURCE_DATA_DIR) + "/" + kSettingsFileName);
  auto isSoundProfile = [&](int code) {
    return Trim(delivered.Settings().ReadString(FormatSection(code), "paraVideoEncoder", ""))
        .empty();
  };
  std::map<std::string, TSourceValues> sources;
  for (const std::string& clip : {videoClip, soundClip}) {
    TMediaProbe probe;
    ASSERT_TRUE(probe.LoadFile(clip));
    sources[clip] = SourceValuesFromProbe(probe);
  }

  int converted = 0;
  for (size_t i = static_cast<size_t>(shard); i < codes.size(); i += kShards) {
    const int code = codes[i];
    const std::string source = isSoundProfile(code) ? soundClip : videoClip;
    SCOPED_TRACE(Format("profile %d \"%s\"", code, ProfileName(code).c_str()));
    const TProgramResult r = RunConvert(
        config.Path(),
        {"-p", std::to_string(code), "-d", out.File(std::to_string(code)), "--quiet", source});
    const auto gap = kKnownGaps.find(code);
    if (gap != kKnownGaps.end()) {
      EXPECT_EQ(r.Status, 1) << "a known gap (" << gap->second << ") converts now; take it off";
      EXPECT_NE(r.Err, "") << "a known gap must say why it fails";
      continue;
    }
    if (r.Status != 0) {
      ADD_FAILURE() << "status " << r.Status << ": " << r.Err;
      continue;
    }
    const TExpected e = Expect(code, delivered, sources[source], 2);
    const std::string file = out.File(std::to_string(code)) + "/" +
                             fs::path(source).stem().string() + "_(new)." + e.Extension;
    if (!FileExists(file)) {
      ADD_FAILURE() << "no " << file;
      continue;
    }
    EXPECT_EQ(Compare(e, file), "") << file;
    ++converted;
  }
  RecordProperty("converted", converted);
}

INSTANTIATE_TEST_SUITE_P(Shards, AllProfilesTest, ::testing::Range(0, kShards),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Shard" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace marten::test
