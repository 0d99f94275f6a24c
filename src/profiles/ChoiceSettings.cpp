#include "profiles/ChoiceSettings.h"

#include <map>

#include "codec/CodecUtils.h"
#include "profiles/TextValues.h"

namespace marten {

namespace {

std::optional<std::string> Lookup(const std::map<std::string, std::string>& table,
                                  const std::string& key) {
  const auto it = table.find(key);
  if (it == table.end()) return std::nullopt;
  return it->second;
}

}  // namespace

std::optional<std::string> VideoEncoderSetting(const std::string& displayName) {
  // "3gp", "3g2", "mov", "wmv3", "flv" and "swf" name containers or missing encoders: the builder
  // passes no codec for them and the container's default codec is used.
  static const std::map<std::string, std::string> table = {
      {"mpeg-4", "mpeg4"},
      {"3gp", "3gp"},
      {"3g2", "3g2"},
      {"xvid", "libxvid"},
      {"mov", "mov"},
      {"wmv1", "wmv1"},
      {"wmv2", "wmv2"},
      {"wmv3", "wmv3"},
      {"flv", "flv"},
      {"swf", "swf"},
      {"msmpeg4", "msmpeg4"},
      {"msmpeg4v1", "msmpeg4v1"},
      {"msmpeg4v2", "msmpeg4v2"},
      {"h264", "libx264"},
      {"mpeg1video", "mpeg1video"},
      {"mpeg2video", "mpeg2video"},
      {"h263", "h263"},
      {"h263p", "h263p"},
      {"rawvideo", "rawvideo"},
      {"rv10", "rv10"},
      {"rv20", "rv20"},
      {"dvvideo", "dvvideo"},
      {"huffyuv", "huffyuv"},
      {"ljpeg", "ljpeg"},
      {"mjpeg", "mjpeg"},
      {"svq1", "svq1"},
      {"zlib", "zlib"},
  };
  return Lookup(table, LowerCase(displayName));
}

std::optional<std::string> AudioEncoderSetting(const std::string& displayName) {
  static const std::map<std::string, std::string> table = {
      {"mp3", "libmp3lame"},
      {"ogg", "vorbis"},
      {"mp2", "mp2"},
      {"aac", "libfaac"},
      {"ac-3", "ac3"},
      {"flac", "flac"},
      {"alac", "alac"},
      {"libamr_nb", "libopencore_amrnb"},
      {"adpcm_swf", "adpcm_swf"},
      {"adpcm_yamaha", "adpcm_yamaha"},
      {"pcm-8bit", "pcm_s8"},
      {"pcm-16bit", "pcm_s16be"},
      {"pcm-24bit", "pcm_s24be"},
      {"pcm-32bit", "pcm_s32be"},
      {"pcm-32bit float", "pcm_f32be"},
      {"pcm-64bit float", "pcm_f64be"},
      {"ccitt a-law(8-bit)", "pcm_alaw"},
      {"ccitt mu-law(8-bit)", "pcm_mulaw"},
      {"ima adpcm(4-bit)", "adpcm_ima_qt"},
      {"gsm", "libgsm"},
      {"pcm_s16", "pcm_s16le"},
      {"pcm_u16", "pcm_u16le"},
      {"pcm_alaw", "pcm_alaw"},
      {"pcm_mulaw ", "pcm_mulaw"},
      {"adpcm_ms", "adpcm_ms"},
      {"adpcm_ima_wav", "adpcm_ima_wav"},
      {"wma1", "wmav1"},
      {"wma2", "wmav2"},
  };
  return Lookup(table, LowerCase(displayName));
}

std::optional<std::string> ChannelSetting(const std::string& entry) {
  if (entry == kAsSource) return kAsSource;
  if (entry == "mono 1 channel") return "1";
  if (entry == "stereo 2 channels") return "2";
  return std::nullopt;
}

std::optional<std::string> VolumeSetting(const std::string& entry) {
  if (entry.empty()) return std::nullopt;
  const auto percent = ParseInteger(entry.substr(0, entry.size() - 1));
  if (!percent || *percent <= 0) return std::nullopt;
  switch (*percent) {
    case 25:
    case 50:
    case 75:
    case 100:
    case 125:
    case 150:
    case 175:
    case 200:
    case 250:
    case 300:
    case 350:
    case 400:
      return std::to_string(*percent * 256 / 100);
    default:
      return std::nullopt;
  }
}

std::optional<std::string> ZoomSetting(int item) {
  static const char* const words[] = {"full", "lbox", "pan", "center"};
  if (item < 0 || item > 3) return std::nullopt;
  return words[item];
}

}  // namespace marten
