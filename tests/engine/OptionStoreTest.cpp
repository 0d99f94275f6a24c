/*
 * Exercises the job's generic option store. SetGenericOption checks a name and a value, routes the
 * setting to the per-media-type codec parameter sets, the container set or the scaler flags, turns
 * legacy names into encoder or muxer private options, and records each accepted name in Names.
 * ApplyToEncoder and MuxerPrivateOptions then copy only those recorded settings onto a newly
 * allocated encoder context or into a private-options dictionary. TEncoderFixture wraps that
 * second step: tests set options first, then build a fixture and read its context or dictionary.
 * Loops that reuse one job call ResetJob per case so that earlier settings do not leak into later
 * cases.
 */
#include <gtest/gtest.h>

#include <map>

#include "EngineTestSupport.h"
#include "engine/LegacyOptions.h"

namespace marten::test {
namespace {

using OptionStoreTest = JobTest;

// Turns the ordered private-option list into a map, so that expectations compare without regard to
// order; a name listed twice keeps its last value.
std::map<std::string, std::string> PrivateMap(const std::vector<TPrivateOption>& list) {
  std::map<std::string, std::string> m;
  for (const TPrivateOption& p : list) m[p.name] = p.value;
  return m;
}

// An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the previous entry back
// continues after it, so the loop visits the whole dictionary and ends on null.
std::map<std::string, std::string> DictMap(const AVDictionary* dict) {
  std::map<std::string, std::string> m;
  const AVDictionaryEntry* e = nullptr;
  while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX))) m[e->key] = e->value;
  return m;
}

// Each name lands only in the parameter sets that the store's lookup assigns to it, and the sets
// of other media types keep their own values.
TEST_F(OptionStoreTest, LookupOrderOverTheParameterSets) {
  const TCodecOptionDefaults& d = *job.CodecOptionDefaults();
  EXPECT_TRUE(job.SetGenericOption("g", "100"));  // video only
  EXPECT_EQ(d.CodecSet(AVMEDIA_TYPE_VIDEO)->gop_size, 100);
  // Video (and the typeless sets), not audio: the classic table's meaning.
  EXPECT_TRUE(job.SetGenericOption("b", "300000"));
  // "b" reaches video and the typeless data set but not audio, which is why the audio check is a
  // not-equal.
  EXPECT_EQ(d.CodecSet(AVMEDIA_TYPE_VIDEO)->bit_rate, 300000);
  EXPECT_NE(d.CodecSet(AVMEDIA_TYPE_AUDIO)->bit_rate, 300000);
  EXPECT_EQ(d.CodecSet(AVMEDIA_TYPE_DATA)->bit_rate, 300000);
  // "ab" writes audio only and leaves the video bit rate set just before unchanged.
  EXPECT_TRUE(job.SetGenericOption("ab", "64000"));  // audio only
  EXPECT_EQ(d.CodecSet(AVMEDIA_TYPE_AUDIO)->bit_rate, 64000);
  EXPECT_EQ(d.CodecSet(AVMEDIA_TYPE_VIDEO)->bit_rate, 300000);
  EXPECT_TRUE(job.SetGenericOption("packetsize", "2324"));  // container
  EXPECT_EQ(d.ContainerSet()->packet_size, 2324u);
  EXPECT_TRUE(job.SetGenericOption("sws_flags", "bilinear"));  // scaler
  EXPECT_EQ(d.ScalerFlags(), SWS_BILINEAR);
  // The leading "v" is stripped before lookup, so the value lands in the video maxrate and Names
  // records "maxrate".
  EXPECT_TRUE(job.SetGenericOption("vmaxrate", "900000"));  // prefix stripped
  EXPECT_EQ(d.CodecSet(AVMEDIA_TYPE_VIDEO)->rc_max_rate, 900000);
  // Names lists each accepted name once, in the order it was set, under its stripped form.
  EXPECT_EQ(d.Names(),
            (std::vector<std::string>{"g", "b", "ab", "packetsize", "sws_flags", "maxrate"}));
}

// The first four refusals happen before any value parsing and log nothing: an empty name, a blank
// value, an unknown name, and a name and value padded with spaces. Only a value that fails to
// parse for a known name logs an error.
TEST_F(OptionStoreTest, RefusedNamesAndValues) {
  log.Clear();
  EXPECT_FALSE(job.SetGenericOption("", "1"));
  EXPECT_FALSE(job.SetGenericOption("g", " "));
  EXPECT_FALSE(job.SetGenericOption("nosuchoption", "1"));
  EXPECT_FALSE(job.SetGenericOption("coder ", " 1"));
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_FALSE(job.SetGenericOption("g", "many"));
  EXPECT_TRUE(log.Contains(llError, "Invalid value \"many\" for option \"g\""));
  // Legacy names whose value has no translation are refused as well.
  EXPECT_FALSE(job.SetGenericOption("me_method", "bogus"));
  EXPECT_FALSE(job.SetGenericOption("partitions", "+parti9x9"));
  EXPECT_FALSE(job.SetGenericOption("directpred", "7"));
  EXPECT_FALSE(job.SetGenericOption("flags2", "+nosuchflag"));
  // A refused option leaves no trace in Names.
  EXPECT_TRUE(job.CodecOptionDefaults()->Names().empty());
}

// Each legacy name with its value maps to a full set of encoder private options. Terms a value
// does not mention take their starting state: "-wpred-dct8x8" clears weightb and 8x8dct and still
// yields b-pyramid none, mixed-refs 0, fast-pskip 1 and mbtree 1. me_method always yields two
// names, one for each encoder family, and a value that family cannot use falls back ("dia" still
// gives motion_est epzs). A cqp of -1 yields no option at all.
TEST_F(OptionStoreTest, LegacyNamesBecomeEncoderPrivateOptions) {
  const struct {
    const char* name;
    const char* value;
    std::map<std::string, std::string> expected;
  } cases[] = {
      {"flags2",
       "-wpred-dct8x8",
       {{"b-pyramid", "none"},
        {"weightb", "0"},
        {"mixed-refs", "0"},
        {"8x8dct", "0"},
        {"fast-pskip", "1"},
        {"mbtree", "1"}}},
      {"flags2",
       "+bpyramid+mixed_refs+wpred+dct8x8+fastpskip-mbtree",
       {{"b-pyramid", "normal"},
        {"weightb", "1"},
        {"mixed-refs", "1"},
        {"8x8dct", "1"},
        {"fast-pskip", "1"},
        {"mbtree", "0"}}},
      {"partitions",
       "+parti8x8+parti4x4+partp8x8+partb8x8",
       {{"partitions", "i4x4,i8x8,p8x8,b8x8"}}},
      {"partitions", "-parti8x8-parti4x4-partp8x8-partb8x8", {{"partitions", "none"}}},
      {"me_method", "hex", {{"motion-est", "hex"}, {"motion_est", "epzs"}}},
      {"me_method", "dia", {{"motion-est", "dia"}, {"motion_est", "epzs"}}},
      {"me_method", "x1", {{"motion-est", "hex"}, {"motion_est", "xone"}}},
      {"me_method", "2", {{"motion-est", "esa"}, {"motion_est", "epzs"}}},
      {"directpred", "3", {{"direct-pred", "3"}}},
      {"cqp", "0", {{"qp", "0"}}},
      {"cqp", "-1", {}},
      {"flags", "+scan_offset", {{"scan_offset", "1"}}},
      {"coder", "1", {{"coder", "1"}}},
      {"wpredp", "2", {{"wpredp", "2"}}},
      {"sc_threshold", "40", {{"sc_threshold", "40"}}},
  };
  for (const auto& c : cases) {
    // Clears the previous case's settings, so each expected map describes one option alone.
    job.ResetJob();
    EXPECT_TRUE(job.SetGenericOption(c.name, c.value)) << c.name << "=" << c.value;
    EXPECT_EQ(PrivateMap(job.CodecOptionDefaults()->PrivateOptions(AVMEDIA_TYPE_VIDEO)), c.expected)
        << c.name << "=" << c.value;
  }
}

// Flag terms are relative to the state that earlier calls left. The second flags2 call does not
// undo b-pyramid, and local_header, a term the library knows, sets a bit in the codec set rather
// than a private option.
TEST_F(OptionStoreTest, RelativeFlagTermsKeepTheirState) {
  job.SetGenericOption("flags2", "+bpyramid");
  job.SetGenericOption("flags2", "-mbtree+local_header");
  const auto p = PrivateMap(job.CodecOptionDefaults()->PrivateOptions(AVMEDIA_TYPE_VIDEO));
  EXPECT_EQ(p.at("b-pyramid"), "normal");
  EXPECT_EQ(p.at("mbtree"), "0");
  // Terms the library still knows stay codec parameters.
  EXPECT_TRUE(job.CodecOptionDefaults()->CodecSet(AVMEDIA_TYPE_VIDEO)->flags2 &
              AV_CODEC_FLAG2_LOCAL_HEADER);
  // +parti4x4 followed by "+partp8x8-parti4x4" leaves p8x8 as the only partition.
  job.SetGenericOption("partitions", "+parti4x4");
  job.SetGenericOption("partitions", "+partp8x8-parti4x4");
  EXPECT_EQ(
      PrivateMap(job.CodecOptionDefaults()->PrivateOptions(AVMEDIA_TYPE_VIDEO)).at("partitions"),
      "p8x8");
}

// A muxer private option is copied only for a muxer whose private class has that name: the dvd
// muxer receives muxrate and the mp4 dictionary stays empty.
TEST_F(OptionStoreTest, MuxerPrivateOptionsReachOnlyMuxersThatKnowThem) {
  EXPECT_TRUE(job.SetGenericOption("muxrate", "10080000"));
  AVDictionaryOwner dvd, mp4;
  job.CodecOptionDefaults()->MuxerPrivateOptions(av_guess_format("dvd", nullptr, nullptr), &dvd);
  job.CodecOptionDefaults()->MuxerPrivateOptions(av_guess_format("mp4", nullptr, nullptr), &mp4);
  EXPECT_EQ(DictMap(dvd.get()), (std::map<std::string, std::string>{{"muxrate", "10080000"}}));
  EXPECT_EQ(mp4.count(), 0);
}

// Allocates an encoder context for a codec and applies the store to it.
struct TEncoderFixture {
  // The initialiser list relies on declaration order: codec is declared before enc, so the context
  // is allocated for the codec just found. dict is default-constructed before the body hands it to
  // ApplyToEncoder.
  TEncoderFixture(const TCustomTranscodeJob& job, const char* name, AVMediaType type)
      : codec(avcodec_find_encoder_by_name(name)), enc(avcodec_alloc_context3(codec)) {
    job.CodecOptionDefaults()->ApplyToEncoder(type, codec, enc.get(), &dict);
  }
  const AVCodec* codec;
  AVCodecContextPtr enc;
  AVDictionaryOwner dict;
};

// With nothing set, each encoder keeps its own defaults (mpeg4 a gop of 12, libx264 -1) and no
// private options are produced. After g and ab are set, only g reaches the video encoder, and
// qmin, which was never set, keeps libx264's -1.
TEST_F(OptionStoreTest, OnlyNamesThatWereSetAreCopied) {
  {
    TEncoderFixture mpeg4(job, "mpeg4", AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(mpeg4.enc->gop_size, 12);
    EXPECT_EQ(mpeg4.dict.count(), 0);
    TEncoderFixture x264(job, "libx264", AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(x264.enc->gop_size, -1);  // libx264's own "x264 default"
    EXPECT_EQ(x264.enc->qmin, -1);
  }
  job.SetGenericOption("g", "100");
  job.SetGenericOption("ab", "96000");
  TEncoderFixture x264(job, "libx264", AVMEDIA_TYPE_VIDEO);
  EXPECT_EQ(x264.enc->gop_size, 100);
  EXPECT_EQ(x264.enc->qmin, -1);
  EXPECT_NE(x264.enc->bit_rate, 96000);  // an audio option does not reach video
  TEncoderFixture aac(job, "aac", AVMEDIA_TYPE_AUDIO);
  EXPECT_EQ(aac.enc->bit_rate, 96000);
  EXPECT_NE(aac.enc->gop_size, 100);
}

// Names FFmpeg 5.1 also gives to audio codecs act on video only, as they always did; their
// audio counterparts stay audio options.
TEST_F(OptionStoreTest, ClassicVideoOnlyNamesLeaveSoundEncodersAlone) {
  // A context for mp2 that the store never touches, which supplies the encoder's own default bit
  // rate to compare against.
  const AVCodecContextPtr mp2Defaults(avcodec_alloc_context3(avcodec_find_encoder_by_name("mp2")));
  for (const auto& [name, value] :
       {std::pair{"b", "800000"}, std::pair{"maxrate", "900000"}, std::pair{"minrate", "700000"}}) {
    EXPECT_TRUE(job.SetGenericOption(name, value)) << name;
  }
  TEncoderFixture mp2(job, "mp2", AVMEDIA_TYPE_AUDIO);
  // b, maxrate and minrate were all accepted, yet the audio encoder keeps its default bit rate and
  // zero rate limits.
  EXPECT_EQ(mp2.enc->bit_rate, mp2Defaults->bit_rate);
  EXPECT_EQ(mp2.enc->rc_max_rate, 0);
  EXPECT_EQ(mp2.enc->rc_min_rate, 0);
  TEncoderFixture mpeg4(job, "mpeg4", AVMEDIA_TYPE_VIDEO);
  EXPECT_EQ(mpeg4.enc->bit_rate, 800000);
  EXPECT_EQ(mpeg4.enc->rc_max_rate, 900000);
  EXPECT_EQ(mpeg4.enc->rc_min_rate, 700000);
  // ab is the audio counterpart that does reach mp2.
  job.SetGenericOption("ab", "96000");
  TEncoderFixture again(job, "mp2", AVMEDIA_TYPE_AUDIO);
  EXPECT_EQ(again.enc->bit_rate, 96000);
}

// x264 starts from the classic encoder's values; a preset switches on what it names.
TEST_F(OptionStoreTest, X264StartsFromTheClassicValues) {
  using TValues = std::map<std::string, std::string>;
  // Starting values that every case expects for these private options unless its changed list
  // overrides them.
  const TValues classic = {{"coder", "0"},   {"8x8dct", "0"},       {"wpredp", "0"},
                           {"weightb", "0"}, {"b-pyramid", "none"}, {"mixed-refs", "0"}};
  const struct {
    const char* preset;  // "" for none
    int bFrames;
    int refs;
    TValues changed;  // private options that differ from the classic start
  } cases[] = {
      {"", 0, 1, {}},
      {"libx264-ipod640", 0, 1, {{"fast-pskip", "1"}, {"mbtree", "1"}, {"level", "30"}}},
      {"libx264-psp", 3, 1, {{"coder", "1"}, {"level", "30"}}},
      {"libx264-default",
       3,
       3,
       {{"coder", "1"},
        {"8x8dct", "1"},
        {"weightb", "1"},
        {"mixed-refs", "1"},
        {"fast-pskip", "1"},
        {"mbtree", "1"},
        {"wpredp", "2"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preset);
    job.ResetJob();
    // An empty preset string skips LoadPreset, so the first case checks the start without any
    // preset.
    if (*c.preset) job.LoadPreset("vpre", c.preset);
    TEncoderFixture x264(job, "libx264", AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(x264.enc->max_b_frames, c.bFrames);
    EXPECT_EQ(x264.enc->refs, c.refs);
    TValues dict = DictMap(x264.dict.get());
    TValues expected = classic;
    for (const auto& [name, value] : c.changed) expected[name] = value;
    // dict[name] inserts an empty value for a missing key, so an absent option fails the
    // comparison instead of throwing.
    for (const auto& [name, value] : expected) EXPECT_EQ(dict[name], value) << name;
  }
}

// A maxrate below the bit rate, as when the preset's 1500000 meets a vb of 8000000, is raised to
// the bit rate with a warning. An explicit maxrate above the bit rate is kept as given.
TEST_F(OptionStoreTest, X264MaximumRateBelowTheBitRateIsRaised) {
  job.LoadPreset("vpre", "libx264-psp");  // maxrate 1500000
  job.SetOption("vb", "8000000");
  log.Clear();
  TEncoderFixture x264(job, "libx264", AVMEDIA_TYPE_VIDEO);
  EXPECT_EQ(x264.enc->bit_rate, 8000000);
  EXPECT_EQ(x264.enc->rc_max_rate, 8000000);
  EXPECT_TRUE(log.Contains(llWarning, "below the bit rate"));
  job.SetOption("maxrate", "25000000");
  TEncoderFixture again(job, "libx264", AVMEDIA_TYPE_VIDEO);
  EXPECT_EQ(again.enc->rc_max_rate, 25000000);
}

// For libx264 both names are private options and go into its dictionary. For mpeg2video neither is
// private, so level reaches the context field and the dictionary stays empty.
TEST_F(OptionStoreTest, PrivateOptionsWinOverGlobalOnesOfTheSameName) {
  job.SetGenericOption("level", "30");
  job.SetGenericOption("coder", "0");
  TEncoderFixture x264(job, "libx264", AVMEDIA_TYPE_VIDEO);
  EXPECT_EQ(DictMap(x264.dict.get())["level"], "30");
  EXPECT_EQ(DictMap(x264.dict.get())["coder"], "0");
  TEncoderFixture mpeg2(job, "mpeg2video", AVMEDIA_TYPE_VIDEO);
  EXPECT_EQ(mpeg2.enc->level, 30);
  EXPECT_EQ(mpeg2.dict.count(), 0);  // neither level nor coder is private there
}

// -loop becomes no-deblock=1 and the tolerance becomes a ratio of the bit rate: 256000 / 1250000 =
// 0.2048. Turning the filter back on drops only the no-deblock part.
TEST_F(OptionStoreTest, ClassicLoopFilterAndToleranceReachX264) {
  job.SetGenericOption("flags", "-loop");
  job.SetGenericOption("b", "1250000");
  job.SetGenericOption("bt", "256000");
  TEncoderFixture x264(job, "libx264", AVMEDIA_TYPE_VIDEO);
  EXPECT_EQ(DictMap(x264.dict.get())["x264-params"], "no-deblock=1:ratetol=0.2048");
  job.SetGenericOption("flags", "+loop");
  TEncoderFixture again(job, "libx264", AVMEDIA_TYPE_VIDEO);
  EXPECT_EQ(DictMap(again.dict.get())["x264-params"], "ratetol=0.2048");
}

// A flags option set to "+loop" turns that bit on in the encoder's own flags: libx264's closed
// GOPs (its default) stay, unless a value clears them.
TEST_F(OptionStoreTest, FlagBitsGivenApplyOnTheEncodersOwnFlags) {
  // Only the given bits change, so libx264's default closed-GOP bit survives +loop. mpeg4 does not
  // have that bit by default, and -loop clears the loop filter.
  job.SetGenericOption("flags", "+loop");
  TEncoderFixture x264(job, "libx264", AVMEDIA_TYPE_VIDEO);
  EXPECT_TRUE(x264.enc->flags & AV_CODEC_FLAG_CLOSED_GOP);
  EXPECT_TRUE(x264.enc->flags & AV_CODEC_FLAG_LOOP_FILTER);
  job.SetGenericOption("flags", "-loop");
  TEncoderFixture mpeg4(job, "mpeg4", AVMEDIA_TYPE_VIDEO);
  EXPECT_FALSE(mpeg4.enc->flags & AV_CODEC_FLAG_LOOP_FILTER);
  EXPECT_FALSE(mpeg4.enc->flags & AV_CODEC_FLAG_CLOSED_GOP);
}

TEST_F(OptionStoreTest, ApproximatedMotionEstimationIsLoggedForMpegEncoders) {
  job.SetGenericOption("me_method", "umh");
  log.Clear();
  TEncoderFixture x264(job, "libx264", AVMEDIA_TYPE_VIDEO);
  EXPECT_FALSE(log.Contains("me_method"));
  EXPECT_EQ(DictMap(x264.dict.get())["motion-est"], "umh");
  TEncoderFixture mpeg4(job, "mpeg4", AVMEDIA_TYPE_VIDEO);
  EXPECT_EQ(DictMap(mpeg4.dict.get())["motion_est"], "epzs");
  EXPECT_TRUE(log.Contains(llWarning, "me_method umh is not available for this encoder"));
}

// Setting "debug" also raises the shared codec logger from info to debug.
TEST_F(OptionStoreTest, DebugOptionRaisesTheLogLevel) {
  TCodecLogger::Instance().SetLogLevel(llInfo);
  EXPECT_TRUE(job.SetGenericOption("debug", "pict"));
  EXPECT_EQ(TCodecLogger::Instance().LogLevel(), llDebug);
}

// A leading term without a sign gets sign 0, and text holds the term without its sign. A name
// outside the legacy table comes back unhandled.
TEST(LegacyOptions, FlagTermsSplit) {
  const auto terms = SplitFlagTerms("a+b-c");
  ASSERT_EQ(terms.size(), 3u);
  EXPECT_EQ(terms[0].sign, 0);
  EXPECT_EQ(terms[1].sign, '+');
  EXPECT_EQ(terms[2].text, "c");
  TLegacyFlagState state;
  const TLegacyTranslation t = TranslateLegacyOption("g", "1", state);
  EXPECT_FALSE(t.handled);
}

}  // namespace
}  // namespace marten::test
