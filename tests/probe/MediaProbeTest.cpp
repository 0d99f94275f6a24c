/*
 * Checks the media probe against small files built by the test helpers. It covers per-kind stream
 * counts and first indexes, per-stream records, the error texts left in LastError, and the
 * multi-line text from FileInfoText. Each test gets a fresh probe after SetUp loads the probe
 * libraries, and several tests rely on an empty probe answering -1 or empty strings. Other tests
 * cover a failed load dropping the previous file, an unloaded library raising runtime_error, a
 * kept copy that still answers after its file is gone, and a borrowed format context the probe
 * never closes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "codec/CodecLoader.h"
#include "codec/CodecLogger.h"
#include "codec/CodecUtils.h"
#include "probe/LocalStandardTime.h"
#include "probe/MediaProbe.h"
#include "probe/ProbeTexts.h"
#include "support/HttpListener.h"
#include "support/LogCapture.h"
#include "support/TestMedia.h"

namespace marten {
namespace {

// Gives video at stream 0 and audio at stream 1, with an audio language tag and a container title;
// many tests expect texts drawn from these options.
std::string VideoAudioFile() {
  return test::MakeMedia("probe-av.mkv",
                         "-f lavfi -i testsrc=size=64x48:rate=25:duration=1 "
                         "-f lavfi -i sine=duration=1:sample_rate=22050 "
                         "-metadata:s:a:0 language=eng -metadata title=Hello "
                         "-c:v mpeg4 -c:a mp2 -ac 2");
}

// A file with a single mp3 audio stream, so index 0 is audio and every video request on it fails.
std::string AudioOnlyFile() {
  return test::MakeMedia("probe-audio.mp3", "-f lavfi -i sine=duration=1 -c:a libmp3lame");
}

// Audio first, so that the first indexes are not simply 0 and 1.
std::string SubtitleFile() {
  // The subtitle source is written only when it does not already exist, and is reused after that.
  const std::string srt = test::TestMediaDir() + "/probe-sub.srt";
  if (!test::FileExists(srt)) {
    test::WriteFile(srt,
                    "1\n00:00:00,000 --> 00:00:00,500\nHello\n\n"
                    "2\n00:00:00,500 --> 00:00:01,000\nWorld\n\n");
  }
  // The -map order places audio at index 0, video at 1 and subtitles at 2.
  return test::MakeMedia("probe-sub.mkv",
                         "-f lavfi -i testsrc=size=64x48:rate=25:duration=1 "
                         "-f lavfi -i sine=duration=1 -i " +
                             test::ShellQuote(srt) +
                             " -map 1:a -map 0:v -map 2:s -c:v mpeg4 -c:a mp2 -c:s srt");
}

// Builds an MPEG-TS file with two programs, each holding one stream (st=0 and st=1); its streams
// use a 90 kHz clock and show their stream ids in brackets in the text.
std::string TwoProgramFile() {
  return test::MakeMedia("probe-programs.ts",
                         "-f lavfi -i testsrc=size=64x48:rate=25:duration=1 "
                         "-f lavfi -i sine=duration=1 -map 0:v -map 1:a "
                         "-c:v mpeg2video -c:a mp2 "
                         "-program title=One:program_num=1:st=0 "
                         "-program title=Two:program_num=2:st=1 -f mpegts");
}

class MediaProbeTest : public ::testing::Test {
 protected:
  // MissingLibraryRaises changes which libraries are loaded and reloads this set before it ends,
  // so the next test finds them in place.
  void SetUp() override { ASSERT_TRUE(CodecLoader::LoadSet(ProbeLibraries())); }

  // Splits on '\n' and keeps empty pieces, because the loop runs while start <= size. For "a\n"
  // this gives "a", then start = 2 equals the size, find returns npos, and the last piece is "".
  // An empty text gives one empty line.
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
      const size_t end = text.find('\n', start);
      // When end is npos, passing npos as the length takes the rest of the text.
      lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return lines;
  }
  // Index of the first line starting with prefix, or -1.
  static int LineIndex(const std::vector<std::string>& lines, const std::string& prefix) {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (StartsWith(lines[i], prefix)) return static_cast<int>(i);
    }
    return -1;
  }

  TMediaProbe probe;
};

// Besides every count reading -1, this test checks that GetFileStreamInfo overwrites stale fields
// and does not leave them in place.
TEST_F(MediaProbeTest, WithoutFileEverythingIsMinusOne) {
  EXPECT_EQ(probe.FileSize(), -1);
  for (int v :
       {probe.StreamCount(), probe.ProgramCount(), probe.AudioStreamCount(),
        probe.VideoStreamCount(), probe.SubtitleStreamCount(), probe.FirstAudioStreamIndex(),
        probe.FirstVideoStreamIndex(), probe.FirstSubtitleStreamIndex()}) {
    EXPECT_EQ(v, -1);
  }
  TFileStreamInfo info;
  info.Duration = 5;
  info.Title = "stale";
  probe.GetFileStreamInfo(info);
  EXPECT_EQ(info.Duration, -1);
  EXPECT_EQ(info.StartTime, -1);
  EXPECT_EQ(info.BitRate, -1);
  EXPECT_EQ(info.Title, "");
  // Any query on a probe with no file leaves this text as the last error.
  EXPECT_EQ(probe.LastError(), "file not loaded.");

  TVideoStreamInfo video;
  // An index of -1 asks for the first stream of that kind; with no file loaded, the record comes
  // back reset to -1.
  probe.GetVideoStreamInfo(-1, video);
  EXPECT_EQ(video.Width, -1);
  EXPECT_FLOAT_EQ(video.DisplayAspectRatio, -1.0f);
  EXPECT_FALSE(probe.IsAudioStream(0));
  EXPECT_FALSE(probe.IsVideoStream(0));
  EXPECT_EQ(probe.FileName(), "");
  EXPECT_EQ(probe.FormatName(), "");
  EXPECT_EQ(probe.FileInfoText(), "");
  EXPECT_EQ(probe.LastError(), "file not loaded.");
}

// Exactly one log line must come from this probe, at warning level, and it must carry the same
// text as LastError.
TEST_F(MediaProbeTest, NoFileIsReportedAtWarningLevel) {
  std::vector<test::TLoggedLine> seen;
  {
    test::TLogCapture log;
    probe.FormatName();
    for (const test::TLoggedLine& line : log.Entries()) {
      // Lines are filtered by sender, because other code may also log while the capture is active.
      if (line.sender == &probe) seen.push_back(line);
    }
  }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].level, llWarning);
  EXPECT_EQ(seen[0].text, "file not loaded.");
}

TEST_F(MediaProbeTest, CountsAndFirstIndexes) {
  const struct {
    std::string file;
    int streams, audio, video, subtitle, firstAudio, firstVideo, firstSubtitle;
  } cases[] = {
      {VideoAudioFile(), 2, 1, 1, 0, 1, 0, -1},
      {AudioOnlyFile(), 1, 1, 0, 0, 0, -1, -1},
      {SubtitleFile(), 3, 1, 1, 1, 0, 1, 2},
      {TwoProgramFile(), 2, 1, 1, 0, 1, 0, -1},
  };
  // One probe loads each file in turn, so the ProgramCount check after the loop refers to
  // TwoProgramFile, the last file loaded.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(probe.LoadFile(c.file)) << probe.LastError();
    EXPECT_EQ(probe.StreamCount(), c.streams);
    EXPECT_EQ(probe.AudioStreamCount(), c.audio);
    EXPECT_EQ(probe.VideoStreamCount(), c.video);
    EXPECT_EQ(probe.SubtitleStreamCount(), c.subtitle);
    EXPECT_EQ(probe.FirstAudioStreamIndex(), c.firstAudio);
    EXPECT_EQ(probe.FirstVideoStreamIndex(), c.firstVideo);
    EXPECT_EQ(probe.FirstSubtitleStreamIndex(), c.firstSubtitle);
    EXPECT_EQ(probe.FileSize(), test::FileSize(c.file));
    EXPECT_EQ(probe.FileName(), c.file);
  }
  EXPECT_EQ(probe.ProgramCount(), 2);
  // Close puts the counts, the first indexes and the size back to -1.
  probe.Close();
  EXPECT_EQ(probe.StreamCount(), -1);
  EXPECT_EQ(probe.FirstAudioStreamIndex(), -1);
  EXPECT_EQ(probe.FileSize(), -1);
}

TEST_F(MediaProbeTest, StreamRecordsOfVideoAndAudio) {
  ASSERT_TRUE(probe.LoadFile(VideoAudioFile()));
  EXPECT_EQ(probe.FormatName(), "matroska,webm");

  TVideoStreamInfo v;
  probe.GetVideoStreamInfo(-1, v);
  // The codec name joins the short name and the long name in parentheses.
  EXPECT_EQ(v.CodecName, "mpeg4(MPEG-4 part 2)");
  EXPECT_EQ(v.Width, 64);
  EXPECT_EQ(v.Height, 48);
  EXPECT_EQ(v.PixelFormat, AV_PIX_FMT_YUV420P);
  EXPECT_EQ(v.FrameRateNum, 25);
  EXPECT_EQ(v.FrameRateDen, 1);
  EXPECT_NEAR(v.DisplayAspectRatio, 4.0 / 3, 1e-5);
  EXPECT_GE(v.StartTime, 0);
  // Matroska uses a 1/1000 time base, so a start of 7 stored ticks reads 7000 microseconds.
  EXPECT_EQ(v.StartTimeUS, v.StartTime * 1000);  // 1/1000 time base
  EXPECT_EQ(v.Duration, AV_NOPTS_VALUE);         // Matroska stores no stream durations
  EXPECT_EQ(v.DurationUS, -1);
  EXPECT_EQ(v.FrameCount, -1);  // nor frame counts
  EXPECT_EQ(v.Language, "");

  TAudioStreamInfo a;
  probe.GetAudioStreamInfo(-1, a);
  EXPECT_EQ(a.CodecName, "mp2(MP2 (MPEG audio layer 2))");
  EXPECT_EQ(a.Language, "eng");
  EXPECT_EQ(a.Channels, 2);
  EXPECT_EQ(a.SampleRate, 22050);
  EXPECT_EQ(a.SampleFormat, AV_SAMPLE_FMT_S16P);
  EXPECT_GT(a.BitRate, 0);

  TFileStreamInfo f;
  probe.GetFileStreamInfo(f);
  // File duration is in microseconds, so one second of media is 1000000, accepted within 50 ms.
  EXPECT_NEAR(static_cast<double>(f.Duration), 1000000.0, 50000.0);
  EXPECT_EQ(f.StartTime, 0);
  EXPECT_GT(f.BitRate, 0);
  EXPECT_EQ(f.Title, "Hello");

  EXPECT_TRUE(probe.IsVideoStream(0));
  EXPECT_FALSE(probe.IsAudioStream(0));
  EXPECT_TRUE(probe.IsAudioStream(1));
}

TEST_F(MediaProbeTest, FrameCountsAsTheContainerGivesThem) {
  ASSERT_TRUE(probe.LoadFile(test::MakeMedia(
      "probe-counted.avi", "-f lavfi -i testsrc=size=32x24:rate=10:duration=1.2 -c:v mpeg4")));
  TVideoStreamInfo v;
  probe.GetVideoStreamInfo(-1, v);
  // 1.2 s at 10 fps makes 12 frames, and the AVI header stores that count.
  EXPECT_EQ(v.FrameCount, 12);
  EXPECT_EQ(v.AverageFrameRateNum, 10);
  EXPECT_EQ(v.AverageFrameRateDen, 1);
  EXPECT_EQ(v.TimeBaseNum, 1);
  EXPECT_EQ(v.TimeBaseDen, 10) << "AVI's clock is its frame rate";
  EXPECT_FALSE(v.AttachedPicture);
}

TEST_F(MediaProbeTest, ACoverPictureIsMarkedAsOne) {
  ASSERT_TRUE(probe.LoadFile(test::MakeMedia(
      "probe-cover.mp3",
      "-f lavfi -i sine=duration=0.5 -f lavfi -i color=size=32x32:duration=0.04 -map 0 -map 1 "
      "-c:a libmp3lame -c:v mjpeg -frames:v 1 -disposition:v attached_pic")));
  ASSERT_EQ(probe.VideoStreamCount(), 1);
  TVideoStreamInfo v;
  probe.GetVideoStreamInfo(-1, v);
  // The attached_pic disposition marks the single mjpeg frame as a cover picture and not as
  // playable video.
  EXPECT_TRUE(v.AttachedPicture);
  EXPECT_EQ(v.Width, 32);
}

// A stream stored without duration keeps the stored value and reads -1 in microseconds.
TEST_F(MediaProbeTest, StoredAndMicrosecondTimes) {
  ASSERT_TRUE(probe.LoadFile(TwoProgramFile()));
  TVideoStreamInfo v;
  probe.GetVideoStreamInfo(-1, v);
  // MPEG-TS streams start after zero, and microseconds are rescaled from the 90 kHz clock: for
  // example, 126000 ticks reads 1400000 us.
  EXPECT_GT(v.StartTime, 0);
  EXPECT_EQ(v.StartTimeUS, av_rescale(v.StartTime, 1000000, 90000));
  // Both branches are accepted, because this container may or may not store a stream duration.
  if (v.Duration == AV_NOPTS_VALUE) {
    EXPECT_EQ(v.DurationUS, -1);
  } else {
    EXPECT_EQ(v.DurationUS, av_rescale(v.Duration, 1000000, 90000));
  }
}

// Each failing request resets the record fields and sets its own text. Here -1 finds no video, 0
// is the audio stream, and 5 and 1 lie past the single stream.
TEST_F(MediaProbeTest, StreamErrors) {
  ASSERT_TRUE(probe.LoadFile(AudioOnlyFile()));
  const struct {
    int index;
    bool video;
    const char* error;
  } cases[] = {
      {-1, true, "no video stream."},
      {0, true, "stream #0 is not video stream."},
      {5, true, "stream index #5 is invalid."},
      {1, false, "stream index #1 is invalid."},
  };
  for (const auto& c : cases) {
    if (c.video) {
      TVideoStreamInfo v;
      v.Width = 99;
      probe.GetVideoStreamInfo(c.index, v);
      EXPECT_EQ(v.Width, -1);
      EXPECT_EQ(v.Height, -1);
      EXPECT_EQ(v.CodecName, "");
    } else {
      TAudioStreamInfo a;
      probe.GetAudioStreamInfo(c.index, a);
      EXPECT_EQ(a.SampleRate, -1);
    }
    EXPECT_EQ(probe.LastError(), c.error) << c.index;
  }
  // A negative index other than -1 is reported as invalid here too, and the query answers false.
  EXPECT_FALSE(probe.IsVideoStream(-3));
  EXPECT_EQ(probe.LastError(), "stream index #-3 is invalid.");
  TAudioStreamInfo a;
  probe.GetAudioStreamInfo(0, a);
  // For an mp3 stream, the name comes from the mp3float decoder.
  EXPECT_EQ(a.CodecName, "mp3float(MP3 (MPEG audio layer 3))");
}

// A failed open reports the path followed by the system message; a forced format name that is
// unknown gets a text of its own.
TEST_F(MediaProbeTest, OpenFailures) {
  test::TempDir dir;
  const std::string missing = dir.File("missing.mkv");
  EXPECT_FALSE(probe.LoadFile(missing));
  EXPECT_EQ(probe.LastError(), missing + ": No such file or directory");
  EXPECT_EQ(probe.StreamCount(), -1);

  const std::string garbage = dir.File("garbage.mkv");
  // 4096 identical filler bytes, so that no demuxer accepts the file.
  test::WriteFile(garbage, std::string(4096, '\x5a'));
  EXPECT_FALSE(probe.LoadFile(garbage));
  EXPECT_TRUE(StartsWith(probe.LastError(), garbage + ": ")) << probe.LastError();

  EXPECT_FALSE(probe.LoadFile(VideoAudioFile(), "nosuchformat"));
  EXPECT_EQ(probe.LastError(), "Unknown input format: nosuchformat");
}

// The playlist names a segment on a local HTTP listener; loading must fail and no request may
// reach the listener.
TEST_F(MediaProbeTest, APlaylistCannotMakeTheProbeFetchAnAddress) {
  test::THttpListener server;
  ASSERT_TRUE(server.Listening());
  test::TempDir dir;
  const std::string playlist = dir.File("list.m3u8");
  test::WriteFile(playlist, "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" +
                                server.Url("/segment.ts") + "\n#EXT-X-ENDLIST\n");
  EXPECT_FALSE(probe.LoadFile(playlist));
  EXPECT_EQ(server.Requests(), 0);
}

// After a failed load the probe is empty; it does not keep showing the file it had before.
TEST_F(MediaProbeTest, FailedLoadClosesThePreviousFile) {
  ASSERT_TRUE(probe.LoadFile(VideoAudioFile()));
  EXPECT_FALSE(probe.LoadFile(VideoAudioFile() + ".none"));
  EXPECT_EQ(probe.StreamCount(), -1);
  EXPECT_EQ(probe.FileName(), "");
}

// The library check reports avformat as unavailable, and only avcodec is loaded. LoadFile and
// AttachFormatContext must then throw runtime_error naming the library.
TEST_F(MediaProbeTest, MissingLibraryRaises) {
  CodecLoader::SetLibraryCheck(
      [](TCodecLibrary lib) { return lib == clAVFormat ? std::string("gone") : std::string(); });
  CodecLoader::UnloadSet(ProbeLibraries());
  EXPECT_FALSE(CodecLoader::LoadSet(ProbeLibraries()));
  CodecLoader::LoadSet({clAVCodec});
  try {
    probe.LoadFile(VideoAudioFile());
    ADD_FAILURE() << "no error raised";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "LibAVFormat not loaded.");
  }
  EXPECT_THROW(probe.AttachFormatContext(nullptr), std::runtime_error);
  // Clearing the check and loading the set again leaves the libraries as the other tests expect
  // them.
  CodecLoader::SetLibraryCheck(nullptr);
  ASSERT_TRUE(CodecLoader::LoadSet(ProbeLibraries()));
  EXPECT_TRUE(probe.LoadFile(VideoAudioFile()));
}

// Raw u8 audio has no header, so its format must be forced. With one byte per sample, 1024 bytes
// still shows as bytes, while 1025 switches to KB with two decimals.
TEST_F(MediaProbeTest, SizesOfTinyFilesWithForcedFormat) {
  for (const auto& [samples, text] :
       {std::pair{1024, "File Size: 1024 Byte"}, std::pair{1025, "File Size: 1.00 KB"}}) {
    const std::string file = test::MakeMedia(
        Format("probe-%d.u8", samples),
        Format("-f lavfi -i sine=sample_rate=8000 -af atrim=end_sample=%d -ac 1 -f u8", samples));
    ASSERT_TRUE(probe.LoadFile(file, "u8")) << probe.LastError();
    EXPECT_EQ(probe.FileSize(), samples);
    EXPECT_EQ(probe.FormatName(), "u8");
    const auto lines = Lines(probe.FileInfoText());
    EXPECT_NE(LineIndex(lines, text), -1) << probe.FileInfoText();
  }
}

TEST_F(MediaProbeTest, InformationTextOfAFile) {
  const std::string file = VideoAudioFile();
  ASSERT_TRUE(probe.LoadFile(file));
  const auto lines = Lines(probe.FileInfoText());
  ASSERT_GE(lines.size(), 9u) << probe.FileInfoText();
  EXPECT_EQ(lines[0], "File Name: " + file);
  EXPECT_EQ(lines[1], "Format Name: matroska,webm");
  EXPECT_EQ(lines[2], "Format Long Name: Matroska / WebM");
  EXPECT_EQ(lines[3], "File Size: " + FileSizeText(test::FileSize(file)));
  // Only the start is checked, so digits past the first tenth of a second may vary.
  EXPECT_TRUE(StartsWith(lines[4], "Duration: 00:00:01.0")) << lines[4];
  EXPECT_EQ(lines[5], "StartTime: 0.000000");
  EXPECT_TRUE(StartsWith(lines[6], "Bit Rate: ")) << lines[6];
  EXPECT_TRUE(lines[6].ends_with(" kb/s")) << lines[6];
  EXPECT_EQ(lines[7], "Metadata:");
  EXPECT_EQ(LineIndex(lines, "  title           : Hello"), 8);

  // Each stream line starts with the index, an optional language in parentheses, the time base,
  // the kind and the codec.
  const int video = LineIndex(lines, "Stream #0, 1/1000: Video: mpeg4");
  ASSERT_NE(video, -1) << probe.FileInfoText();
  EXPECT_NE(lines[video].find("64x48 [SAR 1:1 DAR 4:3], 25 fps, 25 tbr, 1k tbn, StartTime: 0.0"),
            std::string::npos)
      << lines[video];
  // Matroska stores no stream duration, so the line ends with N/A.
  EXPECT_TRUE(lines[video].ends_with(", Duration: N/A")) << lines[video];
  const int audio = LineIndex(lines, "Stream #1(eng), 1/1000: Audio: mp2");
  ASSERT_NE(audio, -1) << probe.FileInfoText();
  EXPECT_GT(audio, video);
  // Audio lines carry no frame-rate part.
  EXPECT_EQ(lines[audio].find(" fps"), std::string::npos);
  // The stream's own metadata follows its line; the language is never repeated there.
  EXPECT_EQ(lines[audio + 1], "  Metadata:");
  // The language appears only in the stream line's parentheses and never as a metadata row.
  EXPECT_EQ(LineIndex(lines, "    language"), -1);
}

TEST_F(MediaProbeTest, FrameRateAndTimeBaseTexts) {
  const std::string ntsc = test::MakeMedia(
      "probe-2997.mp4", "-f lavfi -i testsrc=size=64x48:rate=30000/1001:duration=0.5 -c:v mpeg4");
  ASSERT_TRUE(probe.LoadFile(ntsc));
  std::string text = probe.FileInfoText();
  // A rate of 30000/1001 shows as 29.97, and a time base of 30000 per second shows as 30k.
  EXPECT_NE(text.find(", 29.97 fps, 29.97 tbr, 30k tbn"), std::string::npos) << text;

  ASSERT_TRUE(probe.LoadFile(TwoProgramFile()));
  text = probe.FileInfoText();
  EXPECT_NE(text.find(", 25 fps, 25 tbr, 90k tbn"), std::string::npos) << text;
}

// The container says square pixels while the bitstream says 2:1: the container's ratio is shown.
TEST_F(MediaProbeTest, ContainerAspectDifferingFromTheCodecIsShown) {
  const std::string file =
      test::MakeMedia("probe-sar.mkv",
                      "-f lavfi -i testsrc=size=64x48:rate=25:duration=0.2 -c:v libx264 "
                      "-bsf:v h264_metadata=sample_aspect_ratio=2/1");
  ASSERT_TRUE(probe.LoadFile(file));
  const std::string text = probe.FileInfoText();
  // 64 x 48 at a 2:1 sample ratio gives 128:48, which is 8:3; DisplayAspectRatio returns that
  // value too.
  EXPECT_NE(text.find("[SAR 2:1 DAR 8:3], PAR 1:1 DAR 4:3, 25 fps"), std::string::npos) << text;
  TVideoStreamInfo v;
  probe.GetVideoStreamInfo(-1, v);
  EXPECT_NEAR(v.DisplayAspectRatio, 8.0 / 3, 1e-5);

  ASSERT_TRUE(probe.LoadFile(VideoAudioFile()));
  // The PAR part appears only when the two ratios differ, and for this file they do not.
  EXPECT_EQ(probe.FileInfoText().find("PAR "), std::string::npos);
}

TEST_F(MediaProbeTest, ProgramsListTheirStreams) {
  ASSERT_TRUE(probe.LoadFile(TwoProgramFile()));
  const auto lines = Lines(probe.FileInfoText());
  // Program headings read "Program", then the number, then FFmpeg@ and the title; each stream line
  // must fall between its own program heading and the next one.
  const int one = LineIndex(lines, "Program 1 FFmpeg@One");
  const int two = LineIndex(lines, "Program 2 FFmpeg@Two");
  const int video = LineIndex(lines, "Stream #0[0x100], 1/90000: Video: mpeg2video");
  const int audio = LineIndex(lines, "Stream #1[0x101], 1/90000: Audio: mp2");
  ASSERT_NE(one, -1) << probe.FileInfoText();
  ASSERT_NE(two, -1);
  EXPECT_LT(one, video);
  EXPECT_LT(video, two);
  EXPECT_LT(two, audio);
  EXPECT_EQ(lines[one + 1], "  Metadata:");
  // Each stream is shown once, under its program.
  EXPECT_EQ(LineIndex(std::vector<std::string>(lines.begin() + audio + 1, lines.end()), "Stream"),
            -1);
}

// Tags set through ffmpeg's -metadata options must come back in the matching TFileStreamInfo
// fields; creation_time is turned into Unix seconds, and track "3/12" reads as 3.
TEST_F(MediaProbeTest, ContainerTagsAndTimeStamp) {
  const std::string file = test::MakeMedia(
      "probe-meta.mp4",
      "-f lavfi -i sine=duration=0.5 -metadata title=Hello -metadata artist=Ann "
      "-metadata album=Alb -metadata genre=Pop -metadata comment=Cmt -metadata copyright=Cpy "
      "-metadata date=2009 -metadata track=3/12 -metadata creation_time=2020-01-02T03:04:05Z");
  ASSERT_TRUE(probe.LoadFile(file));
  TFileStreamInfo f;
  probe.GetFileStreamInfo(f);
  // The Time Stamp line prints these seconds shifted by the local standard-time offset, not by
  // daylight saving time.
  EXPECT_EQ(f.TimeStamp, 1577934245);
  EXPECT_EQ(f.Year, 2009);
  EXPECT_EQ(f.Track, 3);
  EXPECT_EQ(f.Title, "Hello");
  EXPECT_EQ(f.Author, "Ann");
  EXPECT_EQ(f.Album, "Alb");
  EXPECT_EQ(f.Genre, "Pop");
  EXPECT_EQ(f.Comment, "Cmt");
  EXPECT_EQ(f.Copyright, "Cpy");
  const auto lines = Lines(probe.FileInfoText());
  EXPECT_NE(
      LineIndex(lines, "Time Stamp: " + DateTimeText(1577934245, StandardTimeOffsetSeconds())), -1)
      << probe.FileInfoText();

  ASSERT_TRUE(probe.LoadFile(VideoAudioFile()));
  probe.GetFileStreamInfo(f);
  // Without a creation_time tag, TimeStamp is 0 and the text has no Time Stamp line.
  EXPECT_EQ(f.TimeStamp, 0);
  EXPECT_EQ(LineIndex(Lines(probe.FileInfoText()), "Time Stamp"), -1);
}

TEST_F(MediaProbeTest, NonAsciiFileNamesReadBack) {
  test::TempDir dir;
  // The path mixes accented and CJK characters, to test that names round-trip intact.
  const std::string name = dir.File("vidéo 動画.mkv");
  std::filesystem::copy_file(VideoAudioFile(), name);
  ASSERT_TRUE(probe.LoadFile(name));
  EXPECT_EQ(probe.FileName(), name);
  // With kUnicodeUrlPrefix in front, FileName still returns the plain path without the prefix.
  ASSERT_TRUE(probe.LoadFile(kUnicodeUrlPrefix + name));
  EXPECT_EQ(probe.FileName(), name);
  EXPECT_EQ(probe.FileSize(), test::FileSize(name));
}

// Everything a probe tells, as one text, to compare two probes by.
std::string Everything(TMediaProbe& probe) {
  // Gathers every public answer into one string, so two states of a probe can be compared with a
  // single EXPECT_EQ.
  std::string text =
      probe.FileInfoText() + "\n" + probe.FileName() + "|" + probe.FormatName() + "|" +
      std::to_string(probe.FileSize()) + "|" + std::to_string(probe.StreamCount()) + "|" +
      std::to_string(probe.ProgramCount()) + "|" + std::to_string(probe.FirstAudioStreamIndex()) +
      "|" + std::to_string(probe.FirstVideoStreamIndex()) + "|" +
      std::to_string(probe.FirstSubtitleStreamIndex());
  TFileStreamInfo f;
  probe.GetFileStreamInfo(f);
  text += Format("\nfile %lld %lld %d %lld %d %d %s %s", static_cast<long long>(f.StartTime),
                 static_cast<long long>(f.Duration), f.BitRate, static_cast<long long>(f.TimeStamp),
                 f.Year, f.Track, f.Title.c_str(), f.Author.c_str());
  const AVFormatContext* ic = probe.FormatContext();
  for (int i = 0; i < probe.StreamCount(); ++i) {
    if (probe.IsVideoStream(i)) {
      TVideoStreamInfo v;
      probe.GetVideoStreamInfo(i, v);
      text += Format("\nvideo %s %dx%d %.4f %d/%d %d/%d %d/%d %lld %d %lld %d", v.CodecName.c_str(),
                     v.Width, v.Height, v.DisplayAspectRatio, v.FrameRateNum, v.FrameRateDen,
                     v.AverageFrameRateNum, v.AverageFrameRateDen, v.TimeBaseNum, v.TimeBaseDen,
                     static_cast<long long>(v.FrameCount), v.BitRate,
                     static_cast<long long>(v.DurationUS), v.AttachedPicture);
      size_t size = 0;
      // The display matrix's raw bytes are appended, so a copy that lost the rotation would
      // compare unequal.
      const uint8_t* matrix =
          av_stream_get_side_data(ic->streams[i], AV_PKT_DATA_DISPLAYMATRIX, &size);
      if (matrix) text += " matrix " + std::string(reinterpret_cast<const char*>(matrix), size);
    } else if (probe.IsAudioStream(i)) {
      TAudioStreamInfo a;
      probe.GetAudioStreamInfo(i, a);
      text += Format("\naudio %s %d %d %d %s %lld", a.CodecName.c_str(), a.Channels, a.SampleRate,
                     a.BitRate, a.Language.c_str(), static_cast<long long>(a.StartTimeUS));
    }
  }
  return text;
}

// A task's probe outlives the task's open file: its copy tells all the file told.
TEST_F(MediaProbeTest, AKeptCopyTellsWhatTheFileTold) {
  // A copy made by KeepOwnCopy has no I/O context, yet it must give the same Everything text. A
  // second call must keep it unchanged, and on an empty probe the call succeeds and leaves the
  // probe empty.
  const std::string files[] = {
      VideoAudioFile(),
      AudioOnlyFile(),
      SubtitleFile(),
      TwoProgramFile(),
      test::MakeMedia("probe-sar.mkv",
                      "-f lavfi -i testsrc=size=64x48:rate=25:duration=0.2 -c:v libx264 "
                      "-bsf:v h264_metadata=sample_aspect_ratio=2/1"),
      test::MakeTurnedMedia("probe-turned.mp4",
                            "-f lavfi -i testsrc=size=64x48:rate=25:duration=0.2 -c:v mpeg4", 90),
  };
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    TMediaProbe opened;
    ASSERT_TRUE(opened.LoadFile(file));
    const std::string before = Everything(opened);
    // Only the rotated file must carry a display matrix, which shows that the comparison really
    // covers side data.
    if (file.find("turned") != std::string::npos) {
      EXPECT_NE(before.find(" matrix "), std::string::npos) << "the turn is told";
    }
    ASSERT_TRUE(opened.KeepOwnCopy());
    ASSERT_NE(opened.FormatContext(), nullptr);
    EXPECT_EQ(opened.FormatContext()->pb, nullptr) << "the copy holds no file";
    EXPECT_EQ(Everything(opened), before);
    EXPECT_TRUE(opened.KeepOwnCopy()) << "a second call keeps the copy";
    EXPECT_EQ(Everything(opened), before);
  }
  // A probe without a file has nothing to keep.
  TMediaProbe empty;
  EXPECT_TRUE(empty.KeepOwnCopy());
  EXPECT_EQ(empty.StreamCount(), -1);
}

TEST_F(MediaProbeTest, AttachedContextIsBorrowed) {
  AVFormatContext* raw = nullptr;
  // The test opens the file itself and hands the context to AVFormatInputPtr, which closes it when
  // the scope ends.
  ASSERT_EQ(avformat_open_input(&raw, VideoAudioFile().c_str(), nullptr, nullptr), 0);
  AVFormatInputPtr owner(raw);
  ASSERT_GE(avformat_find_stream_info(raw, nullptr), 0);
  {
    TMediaProbe borrowed;
    borrowed.AttachFormatContext(raw);
    EXPECT_EQ(borrowed.FormatContext(), raw);
    EXPECT_EQ(borrowed.StreamCount(), 2);
    EXPECT_EQ(borrowed.FirstAudioStreamIndex(), 1);
    EXPECT_EQ(borrowed.FileName(), VideoAudioFile());
    EXPECT_NE(borrowed.FileInfoText().find("Stream #1"), std::string::npos);
    // Opening another file forgets the borrowed one without closing it.
    ASSERT_TRUE(borrowed.LoadFile(AudioOnlyFile()));
    // Attaching the same raw context again after a load is followed by the probe's destruction,
    // which still must not close it.
    borrowed.AttachFormatContext(raw);
  }
  AVPacketPtr packet = MakePacket();
  // Reading a packet proves that neither the load nor the destructor closed the borrowed context.
  EXPECT_EQ(av_read_frame(raw, packet.get()), 0) << "the owner's file is still open and readable";
}

}  // namespace
}  // namespace marten
