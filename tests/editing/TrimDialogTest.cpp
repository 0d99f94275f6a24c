/*
 * Drives the trim dialog through Qt test events over a fake row list and checks four things: how a
 * record's TrimStart and TrimLength become in and out marks and time fields, how clicks and drags
 * on the range bar move those marks, and what Ok, Cancel and Default write back. The stored values
 * are microseconds (10000000 shows as "0:00:10"), and the Trimmed column receives the kept length
 * as whole seconds in text. Each case resets Rows, adds a record, selects it if it needs to, and
 * only then calls Show, because the dialog loads the selected record when it is built.
 */
#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include "app/PlayerView.h"
#include "editing/EditedRowsFake.h"
#include "editing/PlayerTimeText.h"
#include "editing/TrimDialog.h"
#include "support/gui/GuiTest.h"

namespace marten::test {
namespace {

class TrimDialogTest : public TGuiTest {
 protected:
  // Hides the window before the members are destroyed. Dialog is declared after Rows, so it is
  // destroyed first.
  ~TrimDialogTest() override {
    if (Dialog) Dialog->hide();
  }

  static std::string TwoMinutes() {
    // Generates a 160 x 120 test clip lasting 120 seconds at 2 frames per second, which is the 120
    // s duration every case expects.
    return MakeMedia("trim-120s.avi",
                     "-f lavfi -i testsrc=size=160x120:rate=2:duration=120 -c:v mpeg4");
  }

  TfrmTrim& Show() {
    // Each call builds a new dialog over the current Rows. Assigning it destroys the dialog from
    // the previous call.
    Dialog = std::make_unique<TfrmTrim>(Global, Rows, "");
    Dialog->show();
    // Waiting for exposure gives the range bar its real width before any click coordinates are
    // computed from it.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(Dialog.get()));
    return *Dialog;
  }

  // A press and a release at x on the range bar, as a click there.
  void ClickRange(int x) {
    // Clicks at the vertical middle of the bar, so that only x decides which thumb moves.
    const QPoint at(x, Dialog->trcPosition->height() / 2);
    QTest::mousePress(Dialog->trcPosition, Qt::LeftButton, {}, at);
    QTest::mouseRelease(Dialog->trcPosition, Qt::LeftButton, {}, at);
  }

  TRowsFake Rows;
  std::unique_ptr<TfrmTrim> Dialog;
};

TEST_F(TrimDialogTest, RecordsShowAsMarksAndOkStoresTheRange) {
  const std::string clip = TwoMinutes();
  // Each case lists the stored trim, the two time fields shown, what Ok stores and the column
  // text. Marks that land on the same second, or an out-mark past 120 s, fall back to the whole
  // file (0, 0, "120"). For example, 50 s plus 1 µs truncates to 50 for both marks.
  struct {
    const char* What;
    int64_t TrimStart, TrimLength;
    const char *Start, *End;
    int64_t StoredStart, StoredLength;
    const char* Column;
  } const cases[] = {
      {"no trim", 0, 0, "0:00:00", "0:02:00", 0, 0, "120"},
      {"10 s to 70 s", 10000000, 60000000, "0:00:10", "0:01:10", 10000000, 60000000, "60"},
      // Ending at the end is still shorter than the file: the length is kept.
      {"from 5 s to the end", 5000000, 0, "0:00:05", "0:02:00", 5000000, 115000000, "115"},
      {"marks on one second", 50000000, 1, "0:00:50", "0:00:50", 0, 0, "120"},
      {"beyond the file", 130000000, 10000000, "0:02:10", "0:02:20", 0, 0, "120"},
  };
  for (const auto& c : cases) {
    // Starting from an empty fake puts the added record at index 0 and leaves no column text from
    // the previous case.
    Rows = {};
    TlvFilesRecord& record = Rows.Add(clip);
    record.TrimStart = c.TrimStart;
    record.TrimLength = c.TrimLength;
    Rows.Selected = 0;
    TfrmTrim& dialog = Show();
    EXPECT_EQ(dialog.DurationSec(), 120) << c.What;
    EXPECT_EQ(dialog.edtStart->text().toStdString(), c.Start) << c.What;
    EXPECT_EQ(dialog.edtTrimLength->text().toStdString(), c.End) << c.What;
    // An openable file starts playing, so Play is disabled and Pause is enabled.
    EXPECT_FALSE(dialog.imgbtnPlay->isEnabled()) << c.What;
    EXPECT_TRUE(dialog.imgbtnpause->isEnabled()) << c.What;
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible()) << c.What;
    EXPECT_EQ(record.TrimStart, c.StoredStart) << c.What;
    EXPECT_EQ(record.TrimLength, c.StoredLength) << c.What;
    EXPECT_EQ(Rows.Trimmed[0], c.Column) << c.What;
  }
}

TEST_F(TrimDialogTest, MarksSetOnTheRangeBarAreStoredAndShown) {
  Rows.Add(TwoMinutes());
  Rows.Selected = 0;
  TfrmTrim& dialog = Show();
  // The range is the 838-pixel bar less one 12-pixel thumb, which gives 826.
  ASSERT_EQ(dialog.RangeWidth(), 838 - 12);
  // With no trim the out-thumb sits at the end of the range.
  ASSERT_EQ(dialog.OutX(), dialog.RangeWidth());
  // In-mark: (76 - 6) / 838 * 120 s = 10.02 s; out-mark: (488 - 6) / 826 * 120 s = 70.02 s.
  ClickRange(76);
  // Tracing the click at x 76: the thumb goes to 76 - 6 = 70, and 70 / 838 * 120 = 10.02 truncates
  // to a 10 s in-mark.
  EXPECT_EQ(dialog.MarkIn(), 10);
  EXPECT_EQ(dialog.InX(), 70);
  EXPECT_EQ(dialog.trcPreview->PositionL(), 10);  // the player goes to the mark
  ClickRange(488);
  // For x 488 the thumb goes to 482, and 482 / 826 * 120 = 70.02 truncates to 70 s.
  EXPECT_EQ(dialog.MarkOut(), 70);
  EXPECT_EQ(dialog.OutX(), 482);
  EXPECT_EQ(dialog.trcPreview->PositionL(), 70);
  EXPECT_EQ(dialog.edtStart->text(), QStringLiteral("0:00:10"));
  EXPECT_EQ(dialog.edtTrimLength->text(), QStringLiteral("0:01:10"));
  // The screenshot waits until the player has painted at least one frame and the time label has
  // text.
  EXPECT_TRUE(WaitUntil([&] { return dialog.View().PaintedSerial() > 0; }));
  EXPECT_TRUE(WaitUntil([&] { return !dialog.lblTime->text().isEmpty(); }));
  SaveScreenshot(&dialog, QStringLiteral("trim-window"));

  QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
  EXPECT_EQ(Rows.Records[0]->TrimStart, 10000000);
  EXPECT_EQ(Rows.Records[0]->TrimLength, 60000000);
  EXPECT_EQ(Rows.Trimmed[0], "60");
}

TEST_F(TrimDialogTest, DraggingFollowsThePointerOnlyWhileTheMarksAreTwoSecondsApart) {
  const std::string clip = TwoMinutes();
  struct {
    const char* What;
    int64_t TrimStart, TrimLength;
    Qt::MouseButtons Held;
    int64_t In, Out;
  } const cases[] = {
      // The middle lies at 275.5: x 200 takes the in-mark to (200 - 6) / 838 x 120 s.
      {"apart", 10000000, 60000000, Qt::LeftButton, 27, 70},
      {"one second apart", 10000000, 1000000, Qt::LeftButton, 10, 11},
      {"no button held", 10000000, 60000000, Qt::NoButton, 10, 70},
  };
  for (const auto& c : cases) {
    Rows = {};
    TlvFilesRecord& record = Rows.Add(clip);
    record.TrimStart = c.TrimStart;
    record.TrimLength = c.TrimLength;
    Rows.Selected = 0;
    TfrmTrim& dialog = Show();
    const QPointF at(200, 10);
    // The event's own button is NoButton while c.Held is the set of buttons down, so the no-button
    // case is a plain hover.
    QMouseEvent move(QEvent::MouseMove, at, dialog.trcPosition->mapToGlobal(at), Qt::NoButton,
                     c.Held, Qt::NoModifier);
    QApplication::sendEvent(dialog.trcPosition, &move);
    // For "apart", x 200 gives 194 / 838 * 120 = 27.8, so the in-mark becomes 27. Marks only 1 s
    // apart, or a move with no button held, leave both marks unchanged.
    EXPECT_EQ(dialog.MarkIn(), c.In) << c.What;
    EXPECT_EQ(dialog.MarkOut(), c.Out) << c.What;
    EXPECT_EQ(dialog.edtStart->text().toStdString(), SecondsText(c.In)) << c.What;
  }
}

TEST_F(TrimDialogTest, DefaultSettlesTheWholeFileAndCancelWritesNothing) {
  TlvFilesRecord& record = Rows.Add(TwoMinutes());
  record.TrimStart = 10000000;
  record.TrimLength = 60000000;
  Rows.Selected = 0;
  TfrmTrim& dialog = Show();
  // Default resets the marks to 0 and the full 120 s without touching the record.
  QTest::mouseClick(dialog.btnDefault, Qt::LeftButton);
  EXPECT_EQ(dialog.MarkIn(), 0);
  EXPECT_EQ(dialog.MarkOut(), 120);
  EXPECT_EQ(dialog.edtStart->text(), QStringLiteral("00:00:00"));
  EXPECT_EQ(dialog.edtTrimLength->text(), QStringLiteral("0:02:00"));
  QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  // Cancel leaves the stored trim unchanged and adds no column text.
  EXPECT_EQ(record.TrimStart, 10000000);
  EXPECT_EQ(record.TrimLength, 60000000);
  EXPECT_TRUE(Rows.Trimmed.empty());

  // Shown again, Default then Ok: the whole file.
  dialog.show();
  // Showing the dialog again reloads the marks from the record, so the earlier Default is gone and
  // the in-mark is back at 10 s.
  EXPECT_EQ(dialog.MarkIn(), 10);
  QTest::mouseClick(dialog.btnDefault, Qt::LeftButton);
  QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
  // Default followed by Ok stores the whole file as zero start and zero length.
  EXPECT_EQ(record.TrimStart, 0);
  EXPECT_EQ(record.TrimLength, 0);
  EXPECT_EQ(Rows.Trimmed[0], "120");
}

TEST_F(TrimDialogTest, WithoutSelectionTheFirstRowIsTakenAndItsThumbsMoveByHalfAThumb) {
  Rows.Add(TwoMinutes());
  Rows.Add(TwoMinutes());
  TfrmTrim& dialog = Show();
  // With nothing selected, showing the dialog selects row 0.
  EXPECT_EQ(Rows.Selected, 0);
  // Here the thumbs sit half a thumb (6 px) left of the mark positions: -6 for 0 s, and RangeWidth
  // - 6 for 120 s.
  EXPECT_EQ(dialog.InX(), -6);
  EXPECT_EQ(dialog.OutX(), dialog.RangeWidth() - 6);
}

TEST_F(TrimDialogTest, PlayerButtonsFollowPauseStopAndPlay) {
  Rows.Add(TwoMinutes());
  Rows.Selected = 0;
  TfrmTrim& dialog = Show();
  // Pause swaps which of Play and Pause is enabled.
  QTest::mouseClick(dialog.imgbtnpause, Qt::LeftButton);
  EXPECT_TRUE(dialog.Paused());
  EXPECT_TRUE(dialog.imgbtnPlay->isEnabled());
  EXPECT_FALSE(dialog.imgbtnpause->isEnabled());
  QTest::mouseClick(dialog.imgbtnStop, Qt::LeftButton);
  EXPECT_TRUE(dialog.Stopped());
  // Stop disables the preview bar and resets both time labels.
  EXPECT_FALSE(dialog.trcPreview->isEnabled());
  EXPECT_EQ(dialog.lblTime->text(), QStringLiteral("00:00:00"));
  EXPECT_EQ(dialog.lblPTS->text(), QStringLiteral("00:00:00"));
  // "position / length": the separator stands between the two labels, none overlapping.
  const auto* slash = dialog.findChild<QLabel*>(QStringLiteral("lblSlash"));
  ASSERT_NE(slash, nullptr);
  EXPECT_EQ(slash->text(), QStringLiteral("/"));
  EXPECT_TRUE(slash->isVisible());
  EXPECT_LE(dialog.lblTime->geometry().right(), slash->geometry().left());
  EXPECT_LE(slash->geometry().right(), dialog.lblPTS->geometry().left());
  QTest::mouseClick(dialog.imgbtnPlay, Qt::LeftButton);
  EXPECT_FALSE(dialog.Stopped());
  EXPECT_TRUE(dialog.imgbtnStop->isEnabled());
  EXPECT_TRUE(dialog.trcPreview->isEnabled());
  // Playing again after Stop re-enables the preview, and the dialog still reports the full 120 s
  // duration.
  EXPECT_EQ(dialog.DurationSec(), 120);
}

TEST_F(TrimDialogTest, AFileThatDoesNotOpenKeepsItsTrim) {
  const std::string broken = Home.File("broken.avi");
  // Text content means the player cannot open the file, so there is no duration.
  WriteFile(broken, "this is not a video\n");
  TlvFilesRecord& record = Rows.Add(broken);
  record.TrimStart = 3000000;
  record.TrimLength = 4000000;
  Rows.Selected = 0;
  TfrmTrim& dialog = Show();
  // Nothing plays, so Play stays enabled and Pause stays disabled.
  EXPECT_TRUE(dialog.imgbtnPlay->isEnabled());
  EXPECT_FALSE(dialog.imgbtnpause->isEnabled());
  ClickRange(100);  // no duration: the bar does nothing
  QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
  // Ok keeps the stored 3 s start and 4 s length and writes no column text.
  EXPECT_EQ(record.TrimStart, 3000000);
  EXPECT_EQ(record.TrimLength, 4000000);
  EXPECT_TRUE(Rows.Trimmed.empty());
}

}  // namespace
}  // namespace marten::test
