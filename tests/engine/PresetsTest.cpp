#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "EngineTestSupport.h"
#include "engine/Presets.h"
#include "support/TestMedia.h"

namespace marten::test {
namespace {

using PresetsTest = JobTest;

std::vector<std::string> Keys(const std::string& text) {
  std::vector<std::string> keys;
  for (const std::string& line : PresetLines(text)) keys.push_back(line.substr(0, line.find('=')));
  return keys;
}

TEST(BuiltinPresets, FortyRowsInTableOrder) {
  const char* names[] = {"libx264-baseline",
                         "libx264-default",
                         "libx264-fast",
                         "libx264-fast_firstpass",
                         "libx264-faster",
                         "libx264-faster_firstpass",
                         "libx264-fastfirstpass",
                         "libx264-hq",
                         "libx264-ipod320",
                         "libx264-ipod640",
                         "libx264-lossless_fast",
                         "libx264-lossless_max",
                         "libx264-lossless_medium",
                         "libx264-lossless_slow",
                         "libx264-lossless_slower",
                         "libx264-lossless_ultrafast",
                         "libx264-main",
                         "libx264-max",
                         "libx264-medium",
                         "libx264-medium_firstpass",
                         "libx264-normal",
                         "libx264-placebo",
                         "libx264-placebo_firstpass",
                         "libx264-slow",
                         "libx264-slow_firstpass",
                         "libx264-slower",
                         "libx264-slower_firstpass",
                         "libx264-slowfirstpass",
                         "libx264-superfast",
                         "libx264-superfast_firstpass",
                         "libx264-ultrafast",
                         "libx264-ultrafast_firstpass",
                         "libx264-veryfast",
                         "libx264-veryfast_firstpass",
                         "libx264-veryslow",
                         "libx264-veryslow_firstpass",
                         "libx264-psp",
                         "libx264-ps3",
                         "libx264-ipod",
                         "libx264-mp4"};
  ASSERT_EQ(BuiltinPresets().size(), 40u);
  for (size_t i = 0; i < 40; ++i) EXPECT_EQ(BuiltinPresets()[i].name, names[i]);
}

TEST(BuiltinPresets, ExplicitRowsAreTheTableLines) {
  const std::string psp =
      "coder=1\nflags=+loop\nlevel=30\ncmp=+chroma\npartitions=+parti4x4+parti8x8+partp8x8+"
      "partb8x8\nme_method=umh\nsubq=7\nme_range=16\ng=250\nkeyint_min=25\nsc_threshold=40\n"
      "i_qfactor=0.71\nb_strategy=1\nqcomp=0.6\nqmin=10\nqmax=51\nqdiff=4\nbf=3\nrefs=1\n"
      "directpred=1\ntrellis=2\nb=1250000\nmaxrate=1500000\nbufsize=4000000\nbt=256000\n"
      "sc_threshold=40";
  const struct {
    const char* name;
    std::string text;
  } rows[] = {
      {"libx264-baseline", "coder=0\nbf=0\nflags2=-wpred-dct8x8\nwpredp=0"},
      {"libx264-main", "flags2=-dct8x8"},
      {"libx264-ipod320",
       "coder=0\nbf=0\nflags2=-wpred-dct8x8\nlevel=13\nmaxrate=768000\nbufsize=3000000\n"
       "wpredp=0"},
      {"libx264-ipod640",
       "coder=0\nbf=0\nrefs=1\nflags2=-wpred-dct8x8\nlevel=30\nmaxrate=10000000\n"
       "bufsize=10000000\nwpredp=0"},
      {"libx264-default",
       "coder=1\nflags=+loop\ncmp=+chroma\npartitions=+parti8x8+parti4x4+partp8x8+partb8x8\n"
       "me_method=hex\nsubq=7\nme_range=16\ng=250\nkeyint_min=25\nsc_threshold=40\n"
       "i_qfactor=0.71\nb_strategy=1\nqcomp=0.6\nqmin=10\nqmax=51\nqdiff=4\nbf=3\nrefs=3\n"
       "directpred=1\ntrellis=1\nflags2=+mixed_refs+wpred+dct8x8+fastpskip\nwpredp=2"},
      {"libx264-psp", psp},
      {"libx264-mp4", psp},
      {"libx264-ps3",
       "coder=1\nflags=+loop\nlevel=30\ncmp=+chroma\npartitions=+parti4x4+parti8x8+partp8x8+"
       "partb8x8\nme_method=umh\nsubq=7\nme_range=16\ng=250\nkeyint_min=25\nsc_threshold=40\n"
       "i_qfactor=0.71\nb_strategy=1\nqcomp=0.6\nqmin=10\nqmax=51\nqdiff=4\nbf=3\nrefs=1\n"
       "directpred=1\ntrellis=2\nmaxrate=3500000\nbufsize=4000000\nbt=256000\nsc_threshold=40"},
      {"libx264-ipod",
       "coder=0\nflags=+loop\nlevel=30\ncmp=+chroma\npartitions=+parti4x4+parti8x8+partp8x8\n"
       "me_method=umh\nsubq=7\nme_range=16\ng=250\nkeyint_min=25\nsc_threshold=40\n"
       "i_qfactor=0.71\nb_strategy=1\nqcomp=0.6\nqmin=10\nqmax=51\nqdiff=4\nrefs=1\n"
       "directpred=1\ntrellis=2\nb=1000000\nmaxrate=1250000\nbufsize=4000000\nbt=256000\n"
       "sc_threshold=40"},
      // Derived rows, in full.
      {"libx264-fast",
       "coder=1\nflags=+loop\ncmp=+chroma\npartitions=+parti8x8+parti4x4+partp8x8+partb8x8\n"
       "me_method=hex\nsubq=6\nme_range=16\ng=250\nkeyint_min=25\nsc_threshold=40\n"
       "i_qfactor=0.71\nb_strategy=1\nqcomp=0.6\nqmin=10\nqmax=51\nqdiff=4\nbf=3\nrefs=2\n"
       "directpred=1\ntrellis=1\nflags2=+bpyramid+mixed_refs+wpred+dct8x8+fastpskip\nwpredp=2"},
      {"libx264-lossless_ultrafast",
       "coder=0\nflags=+loop\ncmp=+chroma\npartitions=-parti8x8-parti4x4-partp8x8-partp4x4-"
       "partb8x8\nme_method=dia\nsubq=0\nme_range=16\ng=250\nkeyint_min=25\nsc_threshold=40\n"
       "i_qfactor=0.71\nb_strategy=1\nqcomp=0.6\nqmin=10\nqmax=51\nqdiff=4\ndirectpred=1\n"
       "flags2=+fastpskip\ncqp=0"},
  };
  for (const auto& r : rows) {
    const TBuiltinPreset* p = FindBuiltinPreset(r.name);
    ASSERT_NE(p, nullptr) << r.name;
    EXPECT_EQ(p->text, r.text) << r.name;
  }
}

TEST(BuiltinPresets, DerivedRowsKeepTheDefaultLinesInOrder) {
  const std::vector<std::string> defaultKeys = Keys(FindBuiltinPreset("libx264-default")->text);
  ASSERT_EQ(defaultKeys.size(), 22u);
  const std::set<std::string> own = {"libx264-baseline", "libx264-main", "libx264-ipod320",
                                     "libx264-ipod640",  "libx264-psp",  "libx264-ps3",
                                     "libx264-ipod",     "libx264-mp4"};
  int derived = 0, lossless = 0;
  for (const TBuiltinPreset& p : BuiltinPresets()) {
    if (own.count(p.name)) continue;
    std::vector<std::string> keys = Keys(p.text);
    if (p.name.find("lossless") != std::string::npos) {
      ++lossless;
      const auto cqp = std::find(keys.begin(), keys.end(), "cqp");
      ASSERT_NE(cqp, keys.end()) << p.name;
      EXPECT_EQ(*(cqp - 1), "flags2") << p.name;
      keys.erase(cqp);
      for (const std::string& k : keys) {
        EXPECT_NE(std::find(defaultKeys.begin(), defaultKeys.end(), k), defaultKeys.end());
      }
      EXPECT_EQ(std::count(keys.begin(), keys.end(), "bf"), 0) << p.name;
    } else {
      ++derived;
      EXPECT_EQ(keys, defaultKeys) << p.name;
    }
  }
  EXPECT_EQ(derived, 26);  // 25 rows plus libx264-default itself
  EXPECT_EQ(lossless, 6);
}

// The options string x264 writes into its first packet.
std::string X264Settings(const AVPacket* pkt) {
  const std::string data(reinterpret_cast<const char*>(pkt->data), pkt->size);
  const size_t at = data.find("options: ");
  if (at == std::string::npos) return "";
  return data.substr(at, data.find('\0', at) - at);
}

// Opens libx264 with the job's options on a tiny picture, encodes a few frames and returns the
// settings string; fails the test when the encoder refuses an option.
std::string EncodeWithJobOptions(const TCustomTranscodeJob& job) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  AVCodecContextPtr enc(avcodec_alloc_context3(codec));
  enc->width = 64;
  enc->height = 48;
  enc->pix_fmt = AV_PIX_FMT_YUV420P;
  enc->time_base = {1, 25};
  AVDictionaryOwner dict;
  job.CodecOptionDefaults()->ApplyToEncoder(AVMEDIA_TYPE_VIDEO, codec, enc.get(), &dict);
  EXPECT_GE(avcodec_open2(enc.get(), codec, &dict), 0);
  const AVDictionaryEntry* left = av_dict_get(dict.get(), "", nullptr, AV_DICT_IGNORE_SUFFIX);
  EXPECT_EQ(left, nullptr) << "not taken: " << (left ? left->key : "");
  AVFramePtr frame = MakeFrame();
  frame->width = 64;
  frame->height = 48;
  frame->format = AV_PIX_FMT_YUV420P;
  av_frame_get_buffer(frame.get(), 0);
  AVPacketPtr pkt = MakePacket();
  std::string settings;
  int packets = 0;
  for (int i = 0; i <= 3; ++i) {
    if (i < 3) {
      av_frame_make_writable(frame.get());
      for (int p = 0; p < 3; ++p) {
        memset(frame->data[p], 16 + 40 * i, frame->linesize[p] * (p ? 24 : 48));
      }
      frame->pts = i;
    }
    avcodec_send_frame(enc.get(), i < 3 ? frame.get() : nullptr);
    while (avcodec_receive_packet(enc.get(), pkt.get()) >= 0) {
      if (settings.empty()) settings = X264Settings(pkt.get());
      ++packets;
      av_packet_unref(pkt.get());
    }
  }
  EXPECT_EQ(packets, 3);
  return settings;
}

TEST_F(PresetsTest, EveryBuiltinPresetAppliesToLibx264AndEncodes) {
  for (const TBuiltinPreset& p : BuiltinPresets()) {
    job.ResetJob();
    job.SetOption("vcodec", "libx264");
    EXPECT_EQ(Refusal("vpre", p.name), "") << p.name;
    const std::string settings = EncodeWithJobOptions(job);
    EXPECT_NE(settings, "") << p.name;
  }
}

TEST_F(PresetsTest, TranslatedOptionsReachTheEncoder) {
  const struct {
    const char* preset;
    std::vector<std::string> fields;
  } cases[] = {
      {"libx264-default",
       {" cabac=1 ",      " analyse=0x3:0x113 ", " me=hex ",        " subme=7 ",
        " me_range=16 ",  " chroma_me=1 ",       " trellis=1 ",     " 8x8dct=1 ",
        " fast_pskip=1 ", " mixed_ref=1 ",       " ref=3 ",         " bframes=3 ",
        " b_pyramid=0 ",  " b_adapt=1 ",         " direct=1 ",      " weightb=1 ",
        " weightp=2 ",    " keyint=250 ",        " keyint_min=25 ", " scenecut=40 ",
        " mbtree=1 ",     " qcomp=0.60 ",        " qpmin=10 ",      " qpmax=51 ",
        " qpstep=4 ",     " ip_ratio=1.41 ",     " deblock=1:"}},
      {"libx264-ultrafast",
       {" cabac=0 ", " analyse=0x1:0 ", " me=dia ", " subme=0 ", " bframes=0 ",
        " deblock=0:", " mbtree=0 ", " scenecut=0 ", " weightp=0 ", " 8x8dct=0 "}},
      {"libx264-lossless_ultrafast", {" qp=0", " cqm=0 "}},
      {"libx264-psp",
       {" ratetol=0.2 ", " vbv_maxrate=1500 ", " vbv_bufsize=4000 ", " bitrate=1250 ", " me=umh ",
        " trellis=2 "}},
      {"libx264-placebo",
       {" me=tesa ", " subme=10 ", " bframes=16 ", " b_pyramid=2 ", " fast_pskip=0 ",
        " me_range=24 "}},
  };
  for (const auto& c : cases) {
    job.ResetJob();
    job.SetOption("vcodec", "libx264");
    job.SetOption("vpre", c.preset);
    const std::string settings = EncodeWithJobOptions(job) + " ";
    for (const std::string& f : c.fields) {
      EXPECT_NE(settings.find(f), std::string::npos) << c.preset << ": " << f << "\n" << settings;
    }
  }
}

TEST_F(PresetsTest, LookupByNameCaseAndCodecPrefix) {
  EXPECT_EQ(Refusal("vpre", "ipod640"), "Preset \"ipod640\" not found");
  job.SetOption("vcodec", "libx264");
  EXPECT_EQ(Refusal("vpre", "ipod640"), "");
  EXPECT_EQ(job.CodecOptionDefaults()->CodecSet(AVMEDIA_TYPE_VIDEO)->rc_max_rate, 10000000);
  job.ResetJob();
  EXPECT_EQ(Refusal("vpre", "LIBX264-PSP"), "");
  EXPECT_EQ(job.CodecOptionDefaults()->CodecSet(AVMEDIA_TYPE_VIDEO)->bit_rate, 1250000);
  job.ResetJob();
  EXPECT_EQ(Refusal("vpre", ""), "");  // an empty name does nothing
  EXPECT_TRUE(job.CodecOptionDefaults()->Names().empty());
  // An "f" kind reads files only.
  EXPECT_EQ(Refusal("fpre", "libx264-psp"), "Preset \"libx264-psp\" not found");
  // The audio codec name prefixes an "a" kind.
  job.SetOption("acodec", "libx264");
  EXPECT_EQ(Refusal("apre", "main"), "");
}

TEST_F(PresetsTest, PresetFiles) {
  TempDir dir;
  const std::string good = dir.File("good.ffpreset");
  WriteFile(good, "\n  coder=1\r\n\r\nvcodec=libx264  \rbf=2\n");
  job.LoadPreset("fpre", good);
  EXPECT_EQ(job.Options().codec[skVideo].name, "libx264");
  EXPECT_EQ(job.CodecOptionDefaults()->CodecSet(AVMEDIA_TYPE_VIDEO)->max_b_frames, 2);
  ASSERT_EQ(job.CodecOptionDefaults()->PrivateOptions(AVMEDIA_TYPE_VIDEO).size(), 1u);
  EXPECT_EQ(job.CodecOptionDefaults()->PrivateOptions(AVMEDIA_TYPE_VIDEO)[0].value, "1");

  const std::string empty = dir.File("empty.ffpreset");
  WriteFile(empty, "");
  EXPECT_EQ(Refusal("fpre", empty), "");

  const std::string syntax = dir.File("syntax.ffpreset");
  WriteFile(syntax, "g=50\ncoder\nbf=5");
  job.ResetJob();
  EXPECT_EQ(Refusal("vpre", syntax), syntax + ": Invalid syntax: \"coder\"");
  EXPECT_EQ(job.CodecOptionDefaults()->CodecSet(AVMEDIA_TYPE_VIDEO)->gop_size, 50);  // kept
  EXPECT_NE(job.CodecOptionDefaults()->CodecSet(AVMEDIA_TYPE_VIDEO)->max_b_frames, 5);

  const std::string spaces = dir.File("spaces.ffpreset");
  WriteFile(spaces, "coder = 1");
  EXPECT_EQ(Refusal("fpre", spaces),
            spaces + ": Invalid option or argument: \"coder = 1\", parsed as \"coder \" = \" 1\"");

  EXPECT_EQ(Refusal("fpre", dir.File("missing.ffpreset")),
            "Preset \"" + dir.File("missing.ffpreset") + "\" not found");
  EXPECT_EQ(Refusal("fpre", dir.Path()), "Preset \"" + dir.Path() + "\" not found");
  // Nothing that is no regular file is read: a pipe would wait for a writer for ever, a device
  // would never end.
  const std::string pipe = dir.File("pipe.ffpreset");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& name : {pipe, std::string("/dev/zero")}) {
    EXPECT_EQ(Refusal("fpre", name), "Preset \"" + name + "\" not found");
  }
  const std::string huge = dir.File("huge.ffpreset");
  WriteFile(huge, "coder=1\n" + std::string(2 << 20, '#'));
  EXPECT_EQ(Refusal("fpre", huge), "Preset \"" + huge + "\" not found");
}

}  // namespace
}  // namespace marten::test
