#include "engine/Presets.h"

#include <algorithm>

#include "codec/CodecUtils.h"

namespace marten {
namespace {

using TLines = std::vector<std::pair<std::string, std::string>>;

const TLines& DefaultLines() {
  static const TLines lines = {
      {"coder", "1"},
      {"flags", "+loop"},
      {"cmp", "+chroma"},
      {"partitions", "+parti8x8+parti4x4+partp8x8+partb8x8"},
      {"me_method", "hex"},
      {"subq", "7"},
      {"me_range", "16"},
      {"g", "250"},
      {"keyint_min", "25"},
      {"sc_threshold", "40"},
      {"i_qfactor", "0.71"},
      {"b_strategy", "1"},
      {"qcomp", "0.6"},
      {"qmin", "10"},
      {"qmax", "51"},
      {"qdiff", "4"},
      {"bf", "3"},
      {"refs", "3"},
      {"directpred", "1"},
      {"trellis", "1"},
      {"flags2", "+mixed_refs+wpred+dct8x8+fastpskip"},
      {"wpredp", "2"},
  };
  return lines;
}

std::string Text(const TLines& lines) {
  std::string text;
  for (const auto& [key, value] : lines) {
    if (!text.empty()) text += '\n';
    text += key + "=" + value;
  }
  return text;
}

// The default lines with some values changed, some keys left out and, for the lossless rows,
// "cqp=0" after the flags2 line.
std::string Derived(const TLines& changes, const std::vector<std::string>& leftOut = {},
                    bool lossless = false) {
  TLines lines;
  for (auto [key, value] : DefaultLines()) {
    if (std::find(leftOut.begin(), leftOut.end(), key) != leftOut.end()) continue;
    for (const auto& [k, v] : changes) {
      if (k == key) value = v;
    }
    lines.emplace_back(key, value);
    if (lossless && key == "flags2") lines.emplace_back("cqp", "0");
  }
  return Text(lines);
}

const TLines& PspLines() {
  static const TLines lines = {
      {"coder", "1"},
      {"flags", "+loop"},
      {"level", "30"},
      {"cmp", "+chroma"},
      {"partitions", "+parti4x4+parti8x8+partp8x8+partb8x8"},
      {"me_method", "umh"},
      {"subq", "7"},
      {"me_range", "16"},
      {"g", "250"},
      {"keyint_min", "25"},
      {"sc_threshold", "40"},
      {"i_qfactor", "0.71"},
      {"b_strategy", "1"},
      {"qcomp", "0.6"},
      {"qmin", "10"},
      {"qmax", "51"},
      {"qdiff", "4"},
      {"bf", "3"},
      {"refs", "1"},
      {"directpred", "1"},
      {"trellis", "2"},
      {"b", "1250000"},
      {"maxrate", "1500000"},
      {"bufsize", "4000000"},
      {"bt", "256000"},
      {"sc_threshold", "40"},
  };
  return lines;
}

std::string Ps3Text() {
  TLines lines;
  for (auto [key, value] : PspLines()) {
    if (key == "b") continue;
    if (key == "maxrate") value = "3500000";
    lines.emplace_back(key, value);
  }
  return Text(lines);
}

const std::string kFirstPassPartitions = "-parti8x8-parti4x4-partp8x8-partb8x8";
const std::string kAllPartitions = "+parti8x8+parti4x4+partp8x8+partp4x4+partb8x8";

std::vector<TBuiltinPreset> MakeTable() {
  const std::string fpFlags2 = "+bpyramid-mixed_refs+wpred-dct8x8+fastpskip";
  // Rows the table gives twice with the same values.
  const TLines kPlacebo = {{"partitions", kAllPartitions},
                           {"me_method", "tesa"},
                           {"subq", "10"},
                           {"me_range", "24"},
                           {"b_strategy", "2"},
                           {"bf", "16"},
                           {"refs", "16"},
                           {"directpred", "3"},
                           {"trellis", "2"},
                           {"flags2", "+bpyramid+mixed_refs+wpred+dct8x8-fastpskip"}};
  const TLines kUltrafast = {{"coder", "0"},
                             {"flags", "-loop"},
                             {"partitions", kFirstPassPartitions},
                             {"me_method", "dia"},
                             {"subq", "0"},
                             {"sc_threshold", "0"},
                             {"b_strategy", "0"},
                             {"bf", "0"},
                             {"refs", "1"},
                             {"trellis", "0"},
                             {"flags2", "-bpyramid-mixed_refs-wpred-dct8x8+fastpskip-mbtree"},
                             {"wpredp", "0"}};
  return {
      {"libx264-baseline", "coder=0\nbf=0\nflags2=-wpred-dct8x8\nwpredp=0"},
      {"libx264-default", Text(DefaultLines())},
      {"libx264-fast", Derived({{"subq", "6"},
                                {"refs", "2"},
                                {"flags2", "+bpyramid+mixed_refs+wpred+dct8x8+fastpskip"}})},
      {"libx264-fast_firstpass", Derived({{"partitions", kFirstPassPartitions},
                                          {"me_method", "dia"},
                                          {"subq", "2"},
                                          {"refs", "1"},
                                          {"trellis", "0"},
                                          {"flags2", fpFlags2}})},
      {"libx264-faster", Derived({{"subq", "4"},
                                  {"refs", "2"},
                                  {"flags2", "+bpyramid-mixed_refs+wpred+dct8x8+fastpskip"},
                                  {"wpredp", "1"}})},
      {"libx264-faster_firstpass", Derived({{"partitions", kFirstPassPartitions},
                                            {"me_method", "dia"},
                                            {"subq", "2"},
                                            {"refs", "1"},
                                            {"trellis", "0"},
                                            {"flags2", fpFlags2},
                                            {"wpredp", "1"}})},
      {"libx264-fastfirstpass",
       Derived({{"partitions", "-parti8x8-parti4x4-partp8x8-partp4x4-partb8x8"},
                {"me_method", "dia"},
                {"subq", "2"},
                {"refs", "1"},
                {"directpred", "3"},
                {"trellis", "0"},
                {"flags2", "-bpyramid-wpred-mixed_refs-dct8x8+fastpskip"},
                {"wpredp", "2"}})},
      {"libx264-hq", Derived({{"me_method", "umh"},
                              {"subq", "8"},
                              {"b_strategy", "2"},
                              {"refs", "4"},
                              {"directpred", "3"},
                              {"flags2", "+wpred+mixed_refs+dct8x8+fastpskip"}})},
      {"libx264-ipod320",
       "coder=0\nbf=0\nflags2=-wpred-dct8x8\nlevel=13\nmaxrate=768000\nbufsize=3000000\nwpredp=0"},
      {"libx264-ipod640",
       "coder=0\nbf=0\nrefs=1\nflags2=-wpred-dct8x8\nlevel=30\nmaxrate=10000000\n"
       "bufsize=10000000\nwpredp=0"},
      {"libx264-lossless_fast",
       Derived({{"coder", "0"},
                {"partitions", "-parti8x8+parti4x4+partp8x8-partp4x4-partb8x8"},
                {"subq", "3"},
                {"flags2", "+fastpskip"},
                {"wpredp", "0"}},
               {"bf", "refs", "trellis"}, true)},
      {"libx264-lossless_max",
       Derived({{"partitions", "+parti8x8+parti4x4+partp8x8+partp4x4-partb8x8"},
                {"me_method", "esa"},
                {"subq", "8"},
                {"refs", "16"},
                {"flags2", "+mixed_refs+dct8x8+fastpskip"}},
               {"bf", "trellis"}, true)},
      {"libx264-lossless_medium",
       Derived({{"partitions", "-parti8x8+parti4x4+partp8x8+partp4x4-partb8x8"},
                {"subq", "5"},
                {"flags2", "+fastpskip"}},
               {"bf", "refs", "trellis"}, true)},
      {"libx264-lossless_slow",
       Derived({{"partitions", "+parti8x8+parti4x4+partp8x8+partp4x4-partb8x8"},
                {"me_method", "umh"},
                {"subq", "6"},
                {"refs", "2"},
                {"flags2", "+dct8x8+fastpskip"}},
               {"bf", "trellis"}, true)},
      {"libx264-lossless_slower",
       Derived({{"partitions", "+parti8x8+parti4x4+partp8x8+partp4x4-partb8x8"},
                {"me_method", "umh"},
                {"subq", "8"},
                {"refs", "4"},
                {"flags2", "+mixed_refs+dct8x8+fastpskip"}},
               {"bf", "trellis"}, true)},
      {"libx264-lossless_ultrafast",
       Derived({{"coder", "0"},
                {"partitions", "-parti8x8-parti4x4-partp8x8-partp4x4-partb8x8"},
                {"me_method", "dia"},
                {"subq", "0"},
                {"flags2", "+fastpskip"}},
               {"bf", "refs", "trellis", "wpredp"}, true)},
      {"libx264-main", "flags2=-dct8x8"},
      {"libx264-max", Derived({{"partitions", kAllPartitions},
                               {"me_method", "tesa"},
                               {"subq", "10"},
                               {"me_range", "24"},
                               {"b_strategy", "2"},
                               {"refs", "16"},
                               {"directpred", "3"},
                               {"trellis", "2"},
                               {"flags2", "+wpred+mixed_refs+dct8x8-fastpskip"}})},
      {"libx264-medium", Derived({{"flags2", "+bpyramid+mixed_refs+wpred+dct8x8+fastpskip"}})},
      {"libx264-medium_firstpass", Derived({{"partitions", kFirstPassPartitions},
                                            {"me_method", "dia"},
                                            {"subq", "2"},
                                            {"refs", "1"},
                                            {"trellis", "0"},
                                            {"flags2", fpFlags2}})},
      {"libx264-normal", Derived({{"subq", "6"},
                                  {"refs", "2"},
                                  {"directpred", "3"},
                                  {"trellis", "0"},
                                  {"flags2", "+wpred+dct8x8+fastpskip"}})},
      {"libx264-placebo", Derived(kPlacebo)},
      {"libx264-placebo_firstpass", Derived(kPlacebo)},
      {"libx264-slow", Derived({{"me_method", "umh"},
                                {"subq", "8"},
                                {"b_strategy", "2"},
                                {"refs", "5"},
                                {"directpred", "3"},
                                {"flags2", "+bpyramid+mixed_refs+wpred+dct8x8+fastpskip"}})},
      {"libx264-slow_firstpass", Derived({{"partitions", kFirstPassPartitions},
                                          {"me_method", "dia"},
                                          {"subq", "2"},
                                          {"b_strategy", "2"},
                                          {"refs", "1"},
                                          {"directpred", "3"},
                                          {"trellis", "0"},
                                          {"flags2", fpFlags2}})},
      {"libx264-slower", Derived({{"partitions", kAllPartitions},
                                  {"me_method", "umh"},
                                  {"subq", "9"},
                                  {"b_strategy", "2"},
                                  {"refs", "8"},
                                  {"directpred", "3"},
                                  {"trellis", "2"},
                                  {"flags2", "+bpyramid+mixed_refs+wpred+dct8x8+fastpskip"}})},
      {"libx264-slower_firstpass", Derived({{"partitions", kFirstPassPartitions},
                                            {"me_method", "dia"},
                                            {"subq", "2"},
                                            {"b_strategy", "2"},
                                            {"refs", "1"},
                                            {"directpred", "3"},
                                            {"trellis", "0"},
                                            {"flags2", fpFlags2}})},
      {"libx264-slowfirstpass", Derived({{"subq", "6"},
                                         {"b_strategy", "2"},
                                         {"refs", "1"},
                                         {"directpred", "3"},
                                         {"trellis", "0"},
                                         {"flags2", "+wpred+dct8x8+fastpskip"}})},
      {"libx264-superfast",
       Derived({{"partitions", "+parti8x8+parti4x4-partp8x8-partb8x8"},
                {"me_method", "dia"},
                {"subq", "1"},
                {"refs", "1"},
                {"trellis", "0"},
                {"flags2", "+bpyramid-mixed_refs+wpred+dct8x8+fastpskip-mbtree"},
                {"wpredp", "0"}})},
      {"libx264-superfast_firstpass",
       Derived({{"partitions", kFirstPassPartitions},
                {"me_method", "dia"},
                {"subq", "1"},
                {"refs", "1"},
                {"trellis", "0"},
                {"flags2", "+bpyramid-mixed_refs+wpred-dct8x8+fastpskip-mbtree"},
                {"wpredp", "0"}})},
      {"libx264-ultrafast", Derived(kUltrafast)},
      {"libx264-ultrafast_firstpass", Derived(kUltrafast)},
      {"libx264-veryfast",
       Derived({{"subq", "2"},
                {"refs", "1"},
                {"trellis", "0"},
                {"flags2", "+bpyramid-mixed_refs+wpred+dct8x8+fastpskip-mbtree"},
                {"wpredp", "0"}})},
      {"libx264-veryfast_firstpass",
       Derived({{"partitions", kFirstPassPartitions},
                {"me_method", "dia"},
                {"subq", "2"},
                {"refs", "1"},
                {"trellis", "0"},
                {"flags2", "+bpyramid-mixed_refs+wpred-dct8x8+fastpskip-mbtree"},
                {"wpredp", "0"}})},
      {"libx264-veryslow", Derived({{"partitions", kAllPartitions},
                                    {"me_method", "umh"},
                                    {"subq", "10"},
                                    {"me_range", "24"},
                                    {"b_strategy", "2"},
                                    {"bf", "8"},
                                    {"refs", "16"},
                                    {"directpred", "3"},
                                    {"trellis", "2"},
                                    {"flags2", "+bpyramid+mixed_refs+wpred+dct8x8+fastpskip"}})},
      {"libx264-veryslow_firstpass", Derived({{"partitions", kFirstPassPartitions},
                                              {"me_method", "dia"},
                                              {"subq", "2"},
                                              {"me_range", "24"},
                                              {"b_strategy", "2"},
                                              {"bf", "8"},
                                              {"refs", "1"},
                                              {"directpred", "3"},
                                              {"trellis", "0"},
                                              {"flags2", fpFlags2}})},
      {"libx264-psp", Text(PspLines())},
      {"libx264-ps3", Ps3Text()},
      {"libx264-ipod",
       "coder=0\nflags=+loop\nlevel=30\ncmp=+chroma\npartitions=+parti4x4+parti8x8+partp8x8\n"
       "me_method=umh\nsubq=7\nme_range=16\ng=250\nkeyint_min=25\nsc_threshold=40\n"
       "i_qfactor=0.71\nb_strategy=1\nqcomp=0.6\nqmin=10\nqmax=51\nqdiff=4\nrefs=1\n"
       "directpred=1\ntrellis=2\nb=1000000\nmaxrate=1250000\nbufsize=4000000\nbt=256000\n"
       "sc_threshold=40"},
      {"libx264-mp4", Text(PspLines())},
  };
}

}  // namespace

const std::vector<TBuiltinPreset>& BuiltinPresets() {
  static const std::vector<TBuiltinPreset> table = MakeTable();
  return table;
}

const TBuiltinPreset* FindBuiltinPreset(const std::string& name) {
  for (const TBuiltinPreset& p : BuiltinPresets()) {
    if (SameText(p.name, name)) return &p;
  }
  return nullptr;
}

std::vector<std::string> PresetLines(const std::string& text) {
  std::vector<std::string> lines;
  for (const std::string& line : SplitLines(Trim(text))) {
    std::string trimmed = Trim(line);
    if (!trimmed.empty()) lines.push_back(std::move(trimmed));
  }
  return lines;
}

}  // namespace marten
