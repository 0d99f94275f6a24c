// Outputs that say they hold pictures must hold pictures that decode: a sound file's cover is no
// moving picture, so a video profile gives such a file's sound alone (and a container that keeps
// covers keeps it as one).
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "CliTestSupport.h"

namespace marten::test {
namespace {

namespace fs = std::filesystem;

struct TStreamCounts {
  int Video = 0, Audio = 0, Covers = 0, Pictures = 0;  // Pictures: decoded from the video
  double AudioSeconds = 0;
};

// The value of key in a line of ffprobe's compact output ("stream|key=value|...").
std::string Field(const std::string& line, const std::string& key) {
  const size_t at = line.find("|" + key + "=");
  if (at == std::string::npos) return "";
  const size_t start = at + key.size() + 2;
  return line.substr(start, line.find('|', start) - start);
}

TStreamCounts Count(const std::string& file) {
  std::string text;
  RunCommand("ffprobe -v error -count_frames -show_entries "
             "stream=codec_type,nb_read_frames,duration:stream_disposition=attached_pic:"
             "format=duration "
             "-of compact " +
                 ShellQuote(file),
             &text);
  TStreamCounts c;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const std::string type = Field(line, "codec_type");
    if (type == "video") {
      const bool cover = Field(line, "disposition:attached_pic") == "1";
      (cover ? c.Covers : c.Video) += 1;
      if (!cover) c.Pictures += std::atoi(Field(line, "nb_read_frames").c_str());
    } else if (type == "audio") {
      ++c.Audio;
      c.AudioSeconds = std::atof(Field(line, "duration").c_str());
    } else if (line.rfind("format|", 0) == 0 && c.AudioSeconds == 0) {
      // Matroska gives the length of the file only.
      c.AudioSeconds = std::atof(Field(line, "duration").c_str());
    }
  }
  return c;
}

// A sound file with a cover, as taggers write them.
std::string CoverMp3() {
  return MakeMedia("cover-song.mp3",
                   "-f lavfi -i sine=duration=1.5:sample_rate=44100 -f lavfi -i "
                   "testsrc=size=161x137:duration=0.1 -map 0 -map 1 -frames:v 1 -c:a libmp3lame "
                   "-c:v mjpeg -disposition:v attached_pic -id3v2_version 3");
}

struct TCoverCase {
  const char* Profile;
  int Covers;  // kept as a cover in the output
};

const TCoverCase kCoverCases[] = {
    {"2604", 0},  // AVI
    {"1400", 0},  // 3GP
    {"2500", 0},  // Matroska, with a size "as source"
    {"2602", 1},  // MP4 keeps a cover
};

void ExpectSoundWithoutPictures(const std::string& source, double seconds) {
  for (const TCoverCase& c : kCoverCases) {
    SCOPED_TRACE(std::string("profile ") + c.Profile);
    TempDir config, out;
    const TProgramResult r = RunConvert(config.Path(), {"-q", "-p", c.Profile, "-d", out.Path(),
                                                        source});
    ASSERT_EQ(r.Status, 0) << r.Err;
    ASSERT_FALSE(fs::is_empty(out.Path()));
    const std::string output = fs::directory_iterator(out.Path())->path();
    const TStreamCounts counts = Count(output);
    EXPECT_EQ(counts.Video, 0) << output;
    EXPECT_EQ(counts.Covers, c.Covers) << output;
    EXPECT_EQ(counts.Audio, 1) << output;
    EXPECT_NEAR(counts.AudioSeconds, seconds, 0.2) << output;
  }
}

TEST(DecodableOutputTest, ASoundFilesCoverIsNoVideo) {
  ExpectSoundWithoutPictures(CoverMp3(), 1.5);
}

TEST(DecodableOutputTest, ARealSongWithACover) {
  const std::string song = SharedMediaFile("with-attached-pic.mp3");
  if (song.empty()) GTEST_SKIP() << "the shared media folder is not there";
  ExpectSoundWithoutPictures(song, 1.04);
}

// A WebM whose every picture is damaged: the container is fine, no picture decodes.
std::string DamagedWebm() {
  const std::string clean = MakeMedia("damaged-source.webm",
                                      "-f lavfi -i testsrc=size=160x120:rate=10:duration=2 -f "
                                      "lavfi -i sine=duration=2 -c:v libvpx -c:a libvorbis");
  return MakeMedia("damaged-video.webm", "-i " + ShellQuote(clean) + " -c copy -bsf:v noise=1");
}

// A video stream that received no picture is a failure, whatever the container.
TEST(DecodableOutputTest, PicturesThatDoNotDecodeFailTheTask) {
  const std::string source = DamagedWebm();
  for (const char* profile : {"2604", "1400", "2500", "2602"}) {
    SCOPED_TRACE(std::string("profile ") + profile);
    TempDir config, out;
    const TProgramResult r =
        RunConvert(config.Path(), {"-q", "-p", profile, "-d", out.Path(), source});
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_NE(r.Err.find("no picture of " + source + " could be decoded: the video stream of "),
              std::string::npos)
        << r.Err;
    EXPECT_TRUE(fs::is_empty(out.Path()));
  }
}

// A cover asked to be encoded as video gives no moving picture: the task fails and says why
// (it failed with "Could not find tag for codec h263" before), leaving nothing behind.
TEST(DecodableOutputTest, ACoverAskedToBeVideoFailsInWords) {
  TempDir config, out;
  const std::string source = CoverMp3();
  const std::string target = out.File("cover.3gp");
  const TProgramResult r =
      RunConvert(config.Path(), {"--raw", "--output-options",
                                 "vcodec=h263<CRLF>s=176x144<CRLF>acodec=aac", "-o", target,
                                 source});
  EXPECT_EQ(r.Status, 1) << r.Err;
  EXPECT_NE(r.Err.find("the only picture of " + source + " is its cover, which is no video: the "
                       "video stream of " + target + " would be empty (leave the video out)"),
            std::string::npos)
      << r.Err;
  EXPECT_TRUE(fs::is_empty(out.Path()));
}

// A container refusing a codec says so in words.
TEST(DecodableOutputTest, AContainerRefusingACodecSaysWhy) {
  TempDir config, out;
  const TProgramResult r =
      RunConvert(config.Path(), {"--raw", "--output-options", "vcodec=flv<CRLF>acodec=aac", "-o",
                                 out.File("x.mp4"), AacClip()});
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find("Could not write header for output file #0 (incorrect codec parameters ?): "
                       "the mp4 container cannot hold flv1 video (stream #0)"),
            std::string::npos)
      << r.Err;
  EXPECT_TRUE(fs::is_empty(out.Path()));
}

}  // namespace
}  // namespace marten::test
