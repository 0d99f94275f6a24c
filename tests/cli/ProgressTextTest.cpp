/*
 * Tests how an encoder progress report and the elapsed wall time become percent, speed and ETA. It
 * also covers how these are shown as clock and size text, as a progress line fitted to a width,
 * and as JSON event objects whose strings are escaped and valid UTF-8.
 */
#include <gtest/gtest.h>

#include "cli/ProgressText.h"

namespace marten {
namespace {

// Times are in microseconds. Only the times and the size vary between cases.
TProgressInfo Info(int64_t currentUs, int64_t totalUs, int64_t size) {
  TProgressInfo info;
  info.TaskIndex = 1;
  info.CurrentFileIndex = 0;
  info.FrameNumber = 50;
  info.FPS = 25;
  info.BitRate = 812.25f;
  info.CurrentDuration = currentUs;
  info.TotalDuration = totalUs;
  info.TotalSize = size;
  return info;
}

TEST(ProgressTextTest, FiguresFromTheReportAndTheWallTime) {
  // Row one traced: 30.5 s of 61 s gives 50%. Speed is media time over wall time, 30.5 / 10 =
  // 3.05, and ETA is remaining media time over speed, 30.5 / 3.05 = 10 s. An unknown total gives
  // -1 for percent and ETA, but speed is still known. No progress or no elapsed time gives -1
  // speed. Running past the total caps percent at 100 and ETA at 0.
  const struct {
    int64_t Current, Total;
    double Elapsed;
    int Percent;
    double Speed;
    int64_t Eta;
  } cases[] = {
      {30500000, 61000000, 10.0, 50, 3.05, 10},  // 30.5 s of 61 s in 10 s
      {1000000, 4000000, 2.0, 25, 0.5, 6},
      {5000000, -1, 2.0, -1, 2.5, -1},       // total unknown
      {0, 4000000, 1.0, 0, -1, -1},          // nothing done yet
      {2000000, 4000000, 0.0, 50, -1, -1},   // no time passed
      {4200000, 4000000, 2.0, 100, 2.1, 0},  // past the expected end
  };
  for (const auto& c : cases) {
    const TProgressFigures f = ProgressFigures(Info(c.Current, c.Total, 1536000), c.Elapsed);
    EXPECT_EQ(f.Percent, c.Percent) << c.Current;
    EXPECT_NEAR(f.Speed, c.Speed, 1e-9) << c.Current;
    EXPECT_EQ(f.EtaSeconds, c.Eta) << c.Current;
    EXPECT_EQ(f.SizeBytes, 1536000);
  }
}

TEST(ProgressTextTest, ClockAndSizeTexts) {
  EXPECT_EQ(ClockText(0), "0:00:00");
  EXPECT_EQ(ClockText(65), "0:01:05");
  // Hours do not wrap at 24: 90061 s is 25 h 1 min 1 s. Negative input shows as zero.
  EXPECT_EQ(ClockText(90061), "25:01:01");
  EXPECT_EQ(ClockText(-5), "0:00:00");
  EXPECT_EQ(SizeText(950), "950 B");
  // Units step by 1000 and keep about three significant digits: "812 kB", "12.4 MB", "1.20 GB".
  EXPECT_EQ(SizeText(812345), "812 kB");
  EXPECT_EQ(SizeText(12400000), "12.4 MB");
  EXPECT_EQ(SizeText(1200000000), "1.20 GB");
}

TEST(ProgressTextTest, TheLiveLineCutsTheNameNotTheFigures) {
  TProgressFigures f;
  f.Percent = 45;
  f.Speed = 2.345;
  f.EtaSeconds = 12;
  f.SizeBytes = 1200000;
  EXPECT_EQ(ProgressLine("clip.avi", f, 0), "clip.avi   45%  2.35x  ETA 0:00:12  1.2 MB");
  // Only the name is cut, ending in "...", so the line is exactly 40 characters. A width of 0
  // leaves the name whole. Speed is rounded to two decimals.
  EXPECT_EQ(ProgressLine("a-rather-long-name.avi", f, 40),
            "a-r...   45%  2.35x  ETA 0:00:12  1.2 MB");
  EXPECT_EQ(ProgressLine("a-rather-long-name.avi", f, 40).size(), 40u);
  // UTF-8 names are cut between characters.
  EXPECT_EQ(ProgressLine("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.avi", f, 40),
            "\xC3\xA9...   45%  2.35x  ETA 0:00:12  1.2 MB");
  // Default figures show "?" for percent and speed, leave out the ETA, and give size "0 B".
  EXPECT_EQ(ProgressLine("x", TProgressFigures{}, 0), "x    ?%     ?x  0 B");
}

TEST(ProgressTextTest, JsonStringsAreEscapedAndValidUtf8) {
  EXPECT_EQ(JsonString("plain"), "\"plain\"");
  EXPECT_EQ(JsonString("a\"b\\c\n\t\x01"), "\"a\\\"b\\\\c\\n\\t\\u0001\"");
  EXPECT_EQ(JsonString("caf\xC3\xA9"), "\"caf\xC3\xA9\"");
  EXPECT_EQ(JsonString("bad\xFF\xC3"), "\"bad\\ufffd\\ufffd\"");
  EXPECT_EQ(JsonString("\xC0\xAF"), "\"\\ufffd\\ufffd\"") << "overlong form";
}

TEST(ProgressTextTest, EventObjects) {
  const TProgressInfo info = Info(30500000, 61000000, 1536000);
  // Speed is written with three decimals and bitrate with one.
  EXPECT_EQ(ProgressJson(info, ProgressFigures(info, 10.0), {"in/a.avi", "out/a_(new).mp4"}),
            "{\"event\":\"progress\",\"task\":1,\"source\":\"in/a.avi\",\"output\":\"out/a_(new)."
            "mp4\",\"time_us\":30500000,\"total_us\":61000000,\"size\":1536000,\"percent\":50,"
            "\"speed\":3.050,\"eta_s\":10,\"frame\":50,\"fps\":25,\"bitrate_kbps\":812.2}");
  const TProgressInfo early = Info(0, -1, 0);
  // Unknown figures are written as null, but percent stays -1.
  EXPECT_NE(ProgressJson(early, ProgressFigures(early, 0), {})
                .find("\"percent\":-1,\"speed\":null,\"eta_s\":null"),
            std::string::npos);

  TTerminateInfo end;
  end.TaskIndex = 0;
  end.Failed = true;
  end.ErrorMessage = "Unknown encoder 'x'";
  EXPECT_EQ(TerminateJson(end, {"a", "b"}),
            "{\"event\":\"terminate\",\"task\":0,\"source\":\"a\",\"output\":\"b\",\"finished\":"
            "false,\"failed\":true,\"error\":\"Unknown encoder 'x'\"}");
  // A task index of -1 leaves out source and output, whatever pair is given.
  EXPECT_EQ(
      TerminateJson({-1, true, false, ""}, {"ignored", "ignored"}),
      "{\"event\":\"terminate\",\"task\":-1,\"finished\":true,\"failed\":false,\"error\":\"\"}");
}

}  // namespace
}  // namespace marten
