#include "probe/ProbeTexts.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "codec/CodecUtils.h"

namespace marten {

std::string FileSizeText(int64_t bytes) {
  if (bytes > 1073741824) return Format("%.2f GB", bytes / 1073741824.0);
  if (bytes > 1048576) return Format("%.2f MB", bytes / 1048576.0);
  if (bytes > 1024) return Format("%.2f KB", bytes / 1024.0);
  return Format("%lld Byte", static_cast<long long>(bytes));
}

std::string DurationText(int64_t durationUs) {
  if (durationUs == kNoTimestamp || durationUs < 0) return "N/A";
  return TimeText(durationUs);
}

std::string StartTimeText(int64_t timeUs) {
  const uint64_t magnitude =
      timeUs < 0 ? 0 - static_cast<uint64_t>(timeUs) : static_cast<uint64_t>(timeUs);
  return Format("%s%llu.%.6llu", timeUs < 0 ? "-" : "",
                static_cast<unsigned long long>(magnitude / 1000000),
                static_cast<unsigned long long>(magnitude % 1000000));
}

std::string RateText(double value, const char* name) {
  const long long hundredths = std::llround(value * 100);
  if (hundredths % 100 != 0) return Format(", %3.2f %s", value, name);
  if (hundredths % (100 * 1000) != 0) return Format(", %1.0f %s", value, name);
  return Format(", %1.0fk %s", value / 1000, name);
}

std::string MetadataKeyName(const std::string& key) {
  static const struct {
    const char* id3;
    const char* name;
  } kKeys[] = {
      {"TALB", "album"},     {"TAL", "album"},      {"TCOM", "composer"},  {"TCON", "genre"},
      {"TCO", "genre"},      {"TCOP", "copyright"}, {"TDRL", "date"},      {"TENC", "encoder"},
      {"TEN", "encoder"},    {"TIT2", "title"},     {"TT2", "title"},      {"TLAN", "language"},
      {"TPE1", "artist"},    {"TP1", "artist"},     {"TPOS", "disc"},      {"TPUB", "publisher"},
      {"TRCK", "track"},     {"TRK", "track"},      {"TSOA", "albumsort"}, {"TSOP", "authorsort"},
      {"TSOT", "titlesort"}, {"TYER", "year"},
  };
  for (const auto& k : kKeys) {
    if (key == k.id3) return k.name;
  }
  return key;
}

std::vector<std::string> MetadataBlock(const AVDictionary* metadata, const std::string& prefix) {
  std::vector<std::string> lines;
  const AVDictionaryEntry* entry = nullptr;
  while ((entry = av_dict_get(metadata, "", entry, AV_DICT_IGNORE_SUFFIX))) {
    if (SameText(entry->key, "language")) continue;
    if (lines.empty()) lines.push_back(prefix + "Metadata:");
    lines.push_back(
        Format("%s  %-16s: %s", prefix.c_str(), MetadataKeyName(entry->key).c_str(), entry->value));
  }
  return lines;
}

std::string CodecTagText(uint32_t tag) {
  std::string chars;
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<unsigned char>((tag >> (8 * i)) & 0xff);
    if (!std::isprint(c)) return Format("0x%04x", tag);
    chars += static_cast<char>(c);
  }
  return Format("%s / 0x%04X", chars.c_str(), tag);
}

std::string CodecText(AVCodecID id, uint32_t tag) {
  if (const AVCodec* decoder = avcodec_find_decoder(id)) {
    const std::string longName = Trim(decoder->long_name ? decoder->long_name : "");
    if (longName.empty()) return decoder->name;
    return Format("%s(%s)", decoder->name, longName.c_str());
  }
  if (id == AV_CODEC_ID_MPEG2TS) return "mpeg2ts";
  // The library has no free-form codec name any more; the codec id's own name takes its place.
  if (id != AV_CODEC_ID_NONE) {
    if (const AVCodecDescriptor* d = avcodec_descriptor_get(id); d && d->name) {
      const std::string name = Trim(std::string(d->name).substr(0, 32));
      if (!name.empty()) return name;
    }
  }
  return CodecTagText(tag);
}

std::string MetadataValue(const AVDictionary* metadata, const char* key) {
  const AVDictionaryEntry* e = av_dict_get(metadata, key, nullptr, 0);
  return e && e->value ? e->value : "";
}

}  // namespace marten
