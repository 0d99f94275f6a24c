/*
 * Tests the file-information window and the free text helpers that fill its boxes. The helper
 * tests feed in fixed numbers and strings. The window tests build small media files, call Show,
 * which sets the source file and waits for the window to appear, then read the boxes and Close the
 * window. While open, the window holds one task in its converter and closing removes it, so every
 * Show is paired with a Close before the next file.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <regex>

#include "codec/FFmpeg.h"
#include "dialogs/FileInformation.h"
#include "support/TestMedia.h"
#include "support/gui/GuiTest.h"

namespace marten {
namespace {

// A path of up to 45 characters shows whole. A longer one keeps its first 40 characters, then
// "..", the file's extension with its dot (none if the name has none) and two spaces. For example,
// the 33-character folder plus a-clip123.avi is 46 characters, so it keeps the folder and a-clip1,
// then ".." and ".avi". A dot in a folder name is not an extension. Lengths count characters, so
// the 21-character accented folder plus 24 x is 45 and stays whole.
TEST(FileInformationTextsTest, LongPathsAreShortenedToFortyCharactersAndTheExtension) {
  const std::string folder = "/home/user/Videos/holiday/summer/";  // 33 characters
  const std::string accents = "/home/ü/Vidéos/été/ç/";             // 21 characters
  const struct {
    std::string Path;
    std::string Shown;
  } cases[] = {
      {folder + "a-clip12.avi", folder + "a-clip12.avi"},  // 45: whole
      {folder + "a-clip123.avi", folder + "a-clip1...avi  "},
      {folder + "no-extension/clip", folder + "no-exte..  "},
      {"/home/user/Videos/holiday.d/summer/no-extension/clip",
       "/home/user/Videos/holiday.d/summer/no-ex..  "},
      // Characters, not bytes.
      {accents + std::string(24, 'x'), accents + std::string(24, 'x')},
      {accents + std::string(21, 'x') + ".mkv", accents + std::string(19, 'x') + "...mkv  "},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ShortenedSourceName(c.Path), c.Shown) << c.Path;
}

TEST(FileInformationTextsTest, DurationsInSecondsWithMilliseconds) {
  // Input is in microseconds, truncated to milliseconds: 61234567 gives 61.234, and 999 gives
  // 0.000 rather than rounding up.
  EXPECT_EQ(DurationSecondsText(61234567), "61.234 Second");
  EXPECT_EQ(DurationSecondsText(5000), "0.005 Second");
  EXPECT_EQ(DurationSecondsText(999), "0.000 Second");
  EXPECT_EQ(DurationSecondsText(0), "0.000 Second");
  EXPECT_EQ(DurationSecondsText(10LL * 24 * 3600 * 1000000 + 1000), "864000.001 Second");
  EXPECT_EQ(DurationSecondsText(-1), "N/A") << "the file gives no duration";
}

// The format is the text after the first "Audio: " up to the next comma; a line break does not end
// it, and with no comma after it the result is empty.
TEST(FileInformationTextsTest, TheAudioFormatIsCutFromTheDescription) {
  const struct {
    const char* Text;
    const char* Format;
  } cases[] = {
      {"Input #0, mp4\n  Stream #0.1: Audio: aac, 44100 Hz, stereo\n", "aac"},
      {"Stream #0, 1/25: Video: mpeg4, yuv420p\nStream #1, 1/22050: Audio: mp2, 22050 Hz, mono",
       "mp2"},
      {"Stream #0: Audio: pcm_s16le\nStream #1: Audio: flac, 48000 Hz",
       "pcm_s16le\nStream #1: Audio: flac"},
      {"Stream #0: Audio: pcm_s16le", ""},
      {"Stream #0: Video: h264, yuv420p", ""},
      {"Audio:,", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(AudioFormatOfDescription(c.Text), c.Format) << c.Text;
}

TEST(FileInformationTextsTest, FrameRatesAndFrameCounts) {
  // The rate shows up to three decimals with trailing zeros dropped, so 30000/1001 = 29.97003
  // gives 29.97; a zero or negative part gives no text.
  EXPECT_EQ(FrameRateText(25, 1), "25");
  EXPECT_EQ(FrameRateText(30000, 1001), "29.97");
  EXPECT_EQ(FrameRateText(24000, 1001), "23.976");
  EXPECT_EQ(FrameRateText(25, 2), "12.5");
  EXPECT_EQ(FrameRateText(0, 1), "");
  EXPECT_EQ(FrameRateText(25, 0), "");
  EXPECT_EQ(FrameRateText(-1, -1), "");

  // A positive container count is used; otherwise duration times rate, rounded, so 60.06 s ×
  // 30000/1001 = 1800. A count of zero counts as no count, and an unknown duration or rate gives
  // -1.
  EXPECT_EQ(TotalFrameCount(250, 1000000, 25, 1), 250) << "the container's count wins";
  EXPECT_EQ(TotalFrameCount(-1, 10000000, 25, 1), 250);
  EXPECT_EQ(TotalFrameCount(0, 60060000, 30000, 1001), 1800);
  EXPECT_EQ(TotalFrameCount(-1, -1, 25, 1), -1);
  EXPECT_EQ(TotalFrameCount(-1, 1000000, 0, 0), -1);

  // Only positive numbers show; 0 and -1 mean unknown.
  EXPECT_EQ(KnownNumberText(128000), "128000");
  EXPECT_EQ(KnownNumberText(0), "");
  EXPECT_EQ(KnownNumberText(-1), "");
}

TEST(FileInformationTextsTest, TheRateIsTheRealOneUnlessThatIsTheStreamsClock) {
  // Builds a 2-second stream on a 1/clockDen time base.
  const auto stream = [](int rateNum, int rateDen, int averageNum, int averageDen, int clockDen) {
    TVideoStreamInfo info;
    info.FrameRateNum = rateNum;
    info.FrameRateDen = rateDen;
    info.AverageFrameRateNum = averageNum;
    info.AverageFrameRateDen = averageDen;
    info.TimeBaseNum = 1;
    info.TimeBaseDen = clockDen;
    info.DurationUS = 2000000;
    return info;
  };
  // A real rate equal to the clock, 90000/1 on a 1/90000 base, gives way to the average 21/2 =
  // 10.5, and 2 s × 10.5 = 21 frames. With no average the rate stays, as in the AVI case. An
  // average equal to the clock, 1000/1 in the Matroska case, is passed over for the real 60.
  // Totals are rounded, so 2 × 29.97 = 59.94 shows 60.
  const struct {
    const char* What;
    TVideoStreamInfo Info;
    const char* Rate;
    const char* Total;
  } cases[] = {
      {"constant rate", stream(25, 1, 25, 1, 12800), "25", "50"},
      {"variable rate in MP4", stream(90000, 1, 21, 2, 90000), "10.5", "21"},
      {"variable rate in FLV", stream(1000, 1, 200, 19, 1000), "10.526", "21"},
      {"AVI: the clock is the rate", stream(25, 1, 0, 0, 25), "25", "50"},
      {"Matroska declaring 1 ms frames", stream(60, 1, 1000, 1, 1000), "60", "120"},
      {"only an average", stream(0, 0, 30000, 1001, 90000), "29.97", "60"},
      {"nothing known", stream(0, 0, 0, 0, 0), "", ""},
  };
  for (const auto& c : cases) {
    // Passing -1 gives no file duration to fall back on.
    const TFrameTexts texts = FrameTexts(c.Info, -1);
    EXPECT_EQ(texts.Rate, c.Rate) << c.What;
    EXPECT_EQ(texts.Total, c.Total) << c.What;
  }

  TVideoStreamInfo counted = stream(25, 1, 25, 1, 25);
  counted.FrameCount = 49;
  // A count of 49 beats 2 s × 25 = 50.
  EXPECT_EQ(FrameTexts(counted, -1).Total, "49") << "the container's count";
  TVideoStreamInfo noDuration = stream(25, 1, 25, 1, 1000);
  noDuration.DurationUS = -1;
  // The stream's duration is unknown, so the file's duration gives 3 s × 25 = 75 frames.
  EXPECT_EQ(FrameTexts(noDuration, 3000000).Total, "75") << "the file's duration stands in";
  TVideoStreamInfo cover = stream(90000, 1, 0, 0, 90000);
  cover.AttachedPicture = true;
  // An attached picture shows no rate and one frame.
  EXPECT_EQ(FrameTexts(cover, 3000000).Rate, "");
  EXPECT_EQ(FrameTexts(cover, 3000000).Total, "1");
}

class FileInformationTest : public test::TGuiTest {
 protected:
  // Each helper builds a named test file from the given encoder arguments.
  static std::string VideoWithSound() {
    return test::MakeMedia("info-av.mp4",
                           "-f lavfi -i testsrc=size=64x48:rate=10:duration=1 "
                           "-f lavfi -i sine=duration=1:sample_rate=22050 -c:v mpeg4 "
                           "-c:a aac -b:a 48k");
  }
  static std::string VideoOnly() {
    return test::MakeMedia("info-video.mkv",
                           "-f lavfi -i testsrc=size=96x64:rate=25:duration=2 -c:v mpeg4");
  }
  static std::string SoundOnly() {
    return test::MakeMedia("info-audio.mp3",
                           "-f lavfi -i sine=duration=1:sample_rate=44100 -c:a libmp3lame");
  }

  // Shows the window for a file and gives the texts it shows.
  void Show(const std::string& file) {
    Window.SetSourceFile(file);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
  }
  // Clicking btn1 closes the window, which also empties its converter's task list.
  void Close() { QTest::mouseClick(Window.btn1, Qt::LeftButton); }
  static std::string Text(const QLineEdit* box) { return box->text().toStdString(); }
  static std::string Text(const QLabel* label) { return label->text().toStdString(); }

  // A link to a file whose own path has exactly `length` characters.
  std::string LinkOfLength(const std::string& target, size_t length) {
    const std::string folder = Home.Path() + "/";
    EXPECT_LT(folder.size() + 5, length);
    const std::string path = folder + std::string(length - folder.size() - 4, 'n') + ".avi";
    std::filesystem::create_symlink(target, path);
    EXPECT_EQ(path.size(), length);
    return path;
  }

  // The window is built with no source file and with the fixture's scripted messages, whose Shown
  // list the tests expect to stay empty.
  TfrmFileInfo Window{"", Scripted.Messages};
};

TEST_F(FileInformationTest, AVideoFileShowsItsContainerPictureAndSound) {
  const std::string file = VideoWithSound();
  Show(file);
  EXPECT_EQ(Window.windowTitle(), QStringLiteral("File information"));
  EXPECT_EQ(Window.size(), QSize(420, 540));
  EXPECT_EQ(Text(Window.lblSourceName), ShortenedSourceName(file));
  // One second of media, allowing up to 99 ms more.
  EXPECT_TRUE(std::regex_match(Text(Window.lblFileLength), std::regex(R"(1\.0\d\d Second)")))
      << Text(Window.lblFileLength);
  // This is the demuxer's name list, not the file extension.
  EXPECT_EQ(Text(Window.edtFormat), "mov,mp4,m4a,3gp,3g2,mj2");
  EXPECT_EQ(Text(Window.edtResloution), "64x48");
  EXPECT_GT(std::stoi(Text(Window.edtBitRate)), 1000);
  EXPECT_EQ(Text(Window.edtFrameRate), "10");
  // 10 fps for 1 s gives 10 frames.
  EXPECT_EQ(Text(Window.edtTotalFrame), "10");
  // Only the prefix is fixed; text after the codec name may vary.
  EXPECT_EQ(Text(Window.edtAudioForamt).substr(0, 3), "aac");
  EXPECT_NEAR(std::stoi(Text(Window.edtAudioBitRate)), 48000, 8000);
  EXPECT_EQ(Text(Window.edtSampleRate), "22050");
  EXPECT_EQ(Text(Window.edtChannel), "1");
  EXPECT_EQ(Window.CCAVC().TasksCount(), 1) << "one task while the window is open";
  EXPECT_TRUE(Window.edtFormat->isReadOnly());
  test::SaveScreenshot(&Window, QStringLiteral("file-info"));
  Close();
  EXPECT_FALSE(Window.isVisible());
  EXPECT_EQ(Window.CCAVC().TasksCount(), 0);
  EXPECT_TRUE(Scripted.Messages.Shown.empty());
}

TEST_F(FileInformationTest, PathsBeyondFortyFiveCharactersAreShortened) {
  // At 45 characters the path is the longest shown whole, and no tooltip is set.
  const std::string whole = LinkOfLength(VideoWithSound(), 45);
  Show(whole);
  EXPECT_EQ(Text(Window.lblSourceName), whole);
  EXPECT_TRUE(Window.lblSourceName->toolTip().isEmpty());
  Close();
  const std::string longer = LinkOfLength(VideoWithSound(), 46);
  Show(longer);
  // At 46 characters the shortened text shows, and the whole path moves to the tooltip.
  EXPECT_EQ(Text(Window.lblSourceName), longer.substr(0, 40) + "...avi  ");
  EXPECT_GE(Window.lblSourceName->width(), 270);
  EXPECT_GE(Window.lblSourceName->width(),
            Window.lblSourceName->fontMetrics().horizontalAdvance(Window.lblSourceName->text()))
      << "not cut off";
  EXPECT_EQ(Window.lblSourceName->toolTip().toStdString(), longer);
  test::SaveScreenshot(&Window, QStringLiteral("file-info-long-name"));
  Close();
}

TEST_F(FileInformationTest, AFileShowsOnlyItsOwnValuesWhateverCameBefore) {
  const std::string wav = test::MakeMedia("info-adpcm.wav",
                                          "-f lavfi -i sine=duration=1:sample_rate=11025 -ac 2 "
                                          "-c:a adpcm_ms");
  // Sixty-four zero bytes make a file that cannot be read as media.
  test::WriteFile(Home.File("broken.avi"), std::string(64, '\0'));
  // The real 4K phone clip before the WAV where the shared media are there.
  const std::string phone = test::SharedMediaFile("exo-portrait_4k60.mp4");
  // Without the shared media, the local video with sound is used.
  const std::string big = phone.empty() ? VideoWithSound() : phone;
  // The first file of each pair fills every box; the second must show none of its numbers.
  const struct {
    std::string Before;
    std::string File;
    bool Read;  // the file can be read: its name, duration and sound show
    const char* Format;
    const char* Rate;
    const char* Channels;
  } cases[] = {
      {VideoWithSound(), SoundOnly(), true, "mp3", "44100", "1"},
      {big, wav, true, "adpcm_ms", "11025", "2"},
      {VideoWithSound(), Home.File("missing.avi"), false, "", "", ""},
      {VideoWithSound(), Home.File("broken.avi"), false, "", "", ""},
      {VideoWithSound(), "", false, "", "", ""},  // the main list without rows
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    Show(c.Before);
    // These checks prove the first file filled the boxes, so empty boxes after the second file
    // show that the window reset them.
    ASSERT_FALSE(Text(Window.edtResloution).empty());
    ASSERT_FALSE(Text(Window.edtFrameRate).empty());
    Close();
    Show(c.File);
    // A file that cannot be read shows neither its name nor its duration.
    EXPECT_EQ(Text(Window.lblSourceName), c.Read ? ShortenedSourceName(c.File) : "");
    EXPECT_EQ(Text(Window.lblFileLength).empty(), !c.Read);
    for (const QLineEdit* box :
         {Window.edtResloution, Window.edtBitRate, Window.edtFrameRate, Window.edtTotalFrame,
          Window.edtRotation, Window.edtPrimaries, Window.edtTransfer}) {
      EXPECT_EQ(Text(box), "") << box->objectName().toStdString();
    }
    // This is a prefix compare, so an empty Format always passes here; the next line checks
    // emptiness.
    EXPECT_EQ(Text(Window.edtAudioForamt).substr(0, std::strlen(c.Format)), c.Format);
    EXPECT_EQ(Text(Window.edtAudioForamt).empty(), !c.Read);
    EXPECT_EQ(Text(Window.edtSampleRate), c.Rate);
    EXPECT_EQ(Text(Window.edtChannel), c.Channels);
    if (c.File == wav) test::SaveScreenshot(&Window, QStringLiteral("file-info-wav-after-video"));
    Close();
  }
  // Every Close removed its task, leaving none.
  EXPECT_EQ(Window.CCAVC().TasksCount(), 0);
  EXPECT_TRUE(Scripted.Messages.Shown.empty());
}

TEST(FileInformationTextsTest, RotationAndColourDescriptions) {
  const struct {
    int Turn;
    const char* Text;
  } turns[] = {
      {0, "None"}, {90, "90\u00B0 clockwise"}, {180, "180\u00B0"}, {270, "90\u00B0 anticlockwise"}};
  // Quarter turns are described in words, and 0 is None.
  for (const auto& t : turns) EXPECT_EQ(RotationText(t.Turn), t.Text) << t.Turn;
  EXPECT_EQ(ColourPrimariesText(AVCOL_PRI_BT709), "BT.709");
  EXPECT_EQ(ColourPrimariesText(AVCOL_PRI_BT2020), "BT.2020");
  EXPECT_EQ(ColourPrimariesText(AVCOL_PRI_SMPTE432), "Display P3");
  // Unspecified values give empty text.
  EXPECT_EQ(ColourPrimariesText(AVCOL_PRI_UNSPECIFIED), "");
  EXPECT_EQ(ColourPrimariesText(AVCOL_PRI_FILM), "film") << "the library's name for the rest";
  EXPECT_EQ(ColourTransferText(AVCOL_TRC_BT709), "BT.709");
  EXPECT_EQ(ColourTransferText(AVCOL_TRC_SMPTE2084), "PQ (HDR)");
  EXPECT_EQ(ColourTransferText(AVCOL_TRC_ARIB_STD_B67), "HLG (HDR)");
  EXPECT_EQ(ColourTransferText(AVCOL_TRC_IEC61966_2_1), "sRGB");
  EXPECT_EQ(ColourTransferText(AVCOL_TRC_UNSPECIFIED), "");
}

TEST_F(FileInformationTest, ATurnedHdrClipShowsItsRotationAndColours) {
  // The clip is stored as 64x48 with a 90-degree turn and BT.2020 and HLG colour tags.
  const std::string turned = test::MakeTurnedMedia(
      "info-turned.mp4",
      "-f lavfi -i testsrc=size=64x48:rate=10:duration=1 -c:v libx264 -pix_fmt yuv420p10le "
      "-color_primaries bt2020 -color_trc arib-std-b67 -colorspace bt2020nc",
      90);
  Show(turned);
  EXPECT_EQ(Text(Window.edtResloution), "64x48") << "as stored";
  EXPECT_EQ(Text(Window.edtRotation), "90\u00B0 clockwise");
  EXPECT_EQ(Text(Window.edtPrimaries), "BT.2020");
  EXPECT_EQ(Text(Window.edtTransfer), "HLG (HDR)");
  Close();
  Show(VideoOnly());
  EXPECT_EQ(Text(Window.edtRotation), "None");
  EXPECT_EQ(Text(Window.edtPrimaries), "") << "the file does not say";
  Close();
  const std::string phone = test::SharedMediaFile("exo-portrait_4k60.mp4");
  // GTEST_SKIP here ends the test only after the earlier checks have run.
  if (phone.empty()) GTEST_SKIP() << "the shared media folder is not there";
  Show(phone);
  EXPECT_EQ(Text(Window.edtResloution), "3840x2160");
  EXPECT_NE(Text(Window.edtRotation), "None");
  test::SaveScreenshot(&Window, QStringLiteral("file-info-phone"));
  Close();
}

TEST_F(FileInformationTest, AFileWithoutSoundShowsTheSoundBoxesEmpty) {
  // A file with sound is shown first, so empty sound boxes afterwards prove they were cleared.
  Show(VideoWithSound());
  Close();
  Show(VideoOnly());
  EXPECT_EQ(Text(Window.edtFormat), "matroska,webm");
  EXPECT_EQ(Text(Window.edtResloution), "96x64");
  EXPECT_EQ(Text(Window.edtFrameRate), "25");
  EXPECT_EQ(Text(Window.edtTotalFrame), "50") << "duration times rate: the container has no count";
  EXPECT_EQ(Text(Window.lblFileLength), "2.000 Second");
  for (const QLineEdit* box :
       {Window.edtAudioForamt, Window.edtAudioBitRate, Window.edtSampleRate, Window.edtChannel}) {
    EXPECT_EQ(Text(box), "") << box->objectName().toStdString();
  }
  Close();
}

// Clips whose stored rate is a clock tick, and a cover picture: the window shows what a viewer
// counts.
TEST_F(FileInformationTest, RealFilesShowTheRateAViewerCounts) {
  const struct {
    const char* File;
    const char* Rate;
    const char* Total;
  } cases[] = {
      {"fire2.mp4", "10.505", "25"},            // variable rate on a 90000 clock
      {"grampa-laughing.flv", "10.526", "83"},  // 1 ms clock, no count
      {"exo-sample.mkv", "60", "64"},           // declares 1 ms frames
      {"exo-sample.avi", "23.976", "98"},      {"with-attached-pic.mp3", "", "1"},
  };
  for (const auto& c : cases) {
    const std::string file = test::SharedMediaFile(c.File);
    // A missing file skips only its own case: printing a skip line and continuing keeps the other
    // files checked, whereas GTEST_SKIP would end the whole test.
    if (file.empty()) {
      std::cout << "[ SKIPPED  ] " << c.File << ": the shared media folder is not here\n";
      continue;
    }
    Show(file);
    EXPECT_EQ(Text(Window.edtFrameRate), c.Rate) << c.File;
    EXPECT_EQ(Text(Window.edtTotalFrame), c.Total) << c.File;
    Close();
  }
}

}  // namespace
}  // namespace marten
