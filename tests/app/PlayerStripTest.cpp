/*
 * Tests the strip of player controls: a seek bar, a volume bar and play, pause, stop and mute
 * buttons placed over a player view. Plain functions turn a pointer's x into a bar position, a
 * position into a seek time in microseconds, and a stored volume into a bar position. The fixture
 * then drives a real strip and player with mouse and key events, checking both the player and the
 * settings file. Volume and mute are read from the settings and written only once the user
 * finishes a change, and a dragged seek holds the bar until the player has reached the new place.
 */
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

#include "app/PlayerStrip.h"
#include "app/PlayerView.h"
#include "editing/TrackBar2.h"
#include "profiles/IniFile.h"
#include "support/TestMedia.h"
#include "support/gui/GuiTest.h"

namespace marten {
namespace {

// A strip with every part on a plain host, over a player of its own; settings in a fresh file.
class PlayerStripTest : public testing::Test {
 protected:
  // Each part gets a fixed geometry so that the pixel sums in the tests hold: the 380-pixel seek
  // bar less 6, and the 83-pixel volume bar less 20.
  void SetUp() override {
    Global.SetSettingsFile(Folder.File("settings.ini"));
    Host.resize(640, 360);
    View = new TPlayerView(&Host);
    View->setGeometry(0, 0, 640, 300);
    TPlayerStripParts parts;
    parts.SeekLess = 6;
    Strip = new TPlayerStrip(Global, Player, *View, parts, &Host);
    Strip->trcPreview->setGeometry(10, 310, 380, 20);
    Strip->imgbtnMute->setGeometry(400, 310, 30, 30);
    Strip->trcVolume->setGeometry(440, 310, 83, 20);
    // Open uses whatever File holds when the strip asks, so a test sets File before pressing play.
    Strip->connect(Strip, &TPlayerStrip::openWanted, [this] { Strip->Open(File); });
    Host.show();
    Player.SetDisableAudio(true);
  }
  void TearDown() override { Player.Stop(true); }
  TIniFile Settings() const { return TIniFile(Global.SettingsFile()); }
  // Sends the bar a move that reports the left button as held, as during a drag, with no press or
  // release.
  void Move(TTrackBar2& bar, int x) {
    const QPointF at(x, bar.height() / 2);
    QMouseEvent event(QEvent::MouseMove, at, bar.mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&bar, &event);
  }

  test::TempDir Folder;
  TGlobalObject Global;
  TDEDadiru Player;
  // Declared after Player and Global, Host is destroyed before them and takes its children View
  // and Strip with it while the player they use still exists.
  QWidget Host;
  TPlayerView* View = nullptr;
  TPlayerStrip* Strip = nullptr;
  std::string File;
};

// The whole part of x is taken first, then times maximum over width less less, fraction dropped:
// 187 * 380 / 374 = 190, while 49.7 gives 49 * 128 / 63 = 99.5, so 99; a width equal to less gives
// 0.
TEST(PlayerStripRules, PointerPositionsAndSeekTargets) {
  // The bar less about half its thumb spans the whole range; the pointer is not clamped.
  const struct {
    double x, less;
    int width, maximum, position;
  } pointers[] = {
      {187, 6, 380, 380, 190}, {0, 6, 380, 380, 0},   {374, 6, 380, 380, 380},
      {380, 6, 380, 380, 386}, {100, 6, 380, 380, 101}, {-3, 6, 380, 380, -3},
      {5, 6, 6, 380, 0},       {30, 20, 83, 128, 60},  {63, 20, 83, 128, 128},
      {49.7, 20, 83, 128, 99}, {100, 5.5, 822, 60, 7}, {-5, 20, 83, 128, -10},
  };
  for (const auto& p : pointers) {
    EXPECT_EQ(BarPointerPosition(p.x, p.width, p.less, p.maximum), p.position) << p.x;
  }
  const struct {
    int position, maximum;
    int64_t duration, target;
  } targets[] = {
      {190, 380, 100000000, 50000000},
      {380, 380, 4000000, 4000000},
      {1, 380, 3725500000, 9803947},
      {5, 0, 100000000, 0},
  };
  // The position's share of the duration with the fraction dropped: 1/380 of 3,725,500,000 is
  // 9,803,947.4, so 9,803,947; a maximum of 0 gives 0.
  for (const auto& t : targets) {
    EXPECT_EQ(SeekBarTarget(t.position, t.maximum, t.duration), t.target) << t.position;
  }
  const struct {
    int stored, position;
  } volumes[] = {{0, 0}, {128, 128}, {77, 77}, {129, 64}, {-1, 64}};
  // A stored volume outside 0..128 reads as the middle value, 64.
  for (const auto& v : volumes) EXPECT_EQ(VolumeBarPosition(v.stored), v.position) << v.stored;
}

TEST_F(PlayerStripTest, VolumeAndMuteAreReadFromTheSettingsAndNotWrittenBack) {
  const struct {
    const char* volume;
    const char* mute;
    int bar;
    bool muted;
  } cases[] = {
      {"200", "1", 64, true}, {"-1", "0", 64, false}, {"128", "2", 128, false},
      {"0", "1", 0, true},    {"77", "x", 77, false},
  };
  // In turn: a mute value other than 0 and 1 leaves the mark as the case before set it (one
  // that is no number reads as 0).
  for (const auto& c : cases) {
    test::WriteFile(Global.SettingsFile(),
                    std::string("[settings]\nvolume=") + c.volume + "\nmute=" + c.mute + "\n");
    Strip->LoadVolume();
    EXPECT_EQ(Strip->trcVolume->PositionL(), c.bar) << c.volume;
    EXPECT_EQ(Player.AudioVolume(), c.bar) << c.volume;
    EXPECT_EQ(Strip->Muted(), c.muted) << c.mute;
    EXPECT_EQ(Player.Mute(), c.muted) << c.mute;
  }
  // deleteLater plus the posted DeferredDelete destroy the strip now, so anything it would write
  // on the way out reaches the file before the check.
  Strip->deleteLater();
  // Cleared so that nothing later touches the deleted strip.
  Strip = nullptr;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // 77 is what the test itself wrote for the last case, so the file still holds the test's own
  // text.
  EXPECT_EQ(Settings().ReadString("settings", "volume", ""), "77") << "nothing written back";
}

TEST_F(PlayerStripTest, VolumeFollowsThePointerAndIsStoredWhenReleasedOrAKeyIsDone) {
  Strip->LoadVolume();
  TTrackBar2& bar = *Strip->trcVolume;
  const int y = bar.height() / 2;
  // The 83-pixel bar less 20 spans 0..128.
  QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(30, y));
  const struct {
    int x, position;
  } steps[] = {{30, 60}, {10, 20}, {63, 128}, {80, 128}, {-5, 0}, {49, 99}};
  for (const auto& step : steps) {
    Move(bar, step.x);
    EXPECT_EQ(bar.PositionL(), step.position) << step.x;
    EXPECT_EQ(Player.AudioVolume(), step.position) << step.x;
    EXPECT_EQ(Settings().ReadString("settings", "volume", "none"), "none")
        << "written only once the button is released";
  }
  QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(49, y));
  // Release writes the last position, 99.
  EXPECT_EQ(Settings().ReadInteger("settings", "volume", -1), 99);

  bar.setFocus();
  // One step right from 99 changes the player and the file at once.
  QTest::keyClick(&bar, Qt::Key_Right);
  EXPECT_EQ(Player.AudioVolume(), 100);
  EXPECT_EQ(Settings().ReadInteger("settings", "volume", -1), 100);

  // Each click flips mute and writes it at once, as 1 or 0.
  QTest::mouseClick(Strip->imgbtnMute, Qt::LeftButton);
  EXPECT_TRUE(Strip->Muted());
  EXPECT_TRUE(Player.Mute());
  EXPECT_EQ(Settings().ReadInteger("settings", "mute", -1), 1);
  QTest::mouseClick(Strip->imgbtnMute, Qt::LeftButton);
  EXPECT_FALSE(Player.Mute());
  EXPECT_EQ(Settings().ReadInteger("settings", "mute", -1), 0);
}

TEST_F(PlayerStripTest, ADraggedSeekLandsWhereReleasedAndThePlayerWaitsUntilItSettles) {
  // Every picture a key frame, so the seek lands exactly where it was asked to.
  File = test::MakeMedia("strip-hundred.mkv",
                         "-f lavfi -i testsrc=size=96x72:rate=2:duration=100 -c:v mpeg4 -g 1");
  ASSERT_TRUE(Player.LoadLibraries(""));
  QTest::mouseClick(Strip->imgbtnPlay, Qt::LeftButton);
  // 100 s in microseconds, which the label shows as 0:01:40.
  ASSERT_EQ(Strip->Duration(), 100000000);
  EXPECT_EQ(Strip->lblPTS->text(), QStringLiteral("0:01:40"));
  TTrackBar2& bar = *Strip->trcPreview;
  ASSERT_EQ(bar.Max(), 380);
  // Play is off while playing and comes back on once paused.
  EXPECT_FALSE(Strip->imgbtnPlay->isEnabled());
  QTest::mouseClick(Strip->imgbtnPause, Qt::LeftButton);
  EXPECT_TRUE(Player.Paused());
  EXPECT_TRUE(Strip->imgbtnPlay->isEnabled());

  // A move without a press on the bar is no drag.
  Move(bar, 300);
  EXPECT_FALSE(Strip->SeekDragging());
  const int y = bar.height() / 2;
  // 20 * 380 / 374 = 20.3, so the press alone moves the bar to 20.
  QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(20, y));
  EXPECT_TRUE(Strip->SeekDragging());
  EXPECT_EQ(bar.PositionL(), 20);
  // 187 * 380 / 374 = 190.
  Move(bar, 187);
  EXPECT_EQ(bar.PositionL(), 190);
  QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(187, y));
  EXPECT_TRUE(Strip->SeekDragging()) << "the bar ignores the player for a while";
  int64_t pts = -1;
  // 190 of 380 is half of 100 s, so the player's frame must reach 50,000,000.
  ASSERT_TRUE(test::WaitUntil([&] {
    Player.CurrentFrame(pts);
    return pts == 50000000;
  })) << pts;
  // Seeking does not start a paused player.
  EXPECT_TRUE(Player.Paused());
  // The strip lets go only after the player settles, and the bar keeps 190 instead of jumping
  // back.
  ASSERT_TRUE(test::WaitUntil([&] { return !Strip->SeekDragging(); }));
  EXPECT_EQ(bar.PositionL(), 190);

  // Playing again, the bar follows the player from there; Stop brings everything back.
  QTest::mouseClick(Strip->imgbtnPlay, Qt::LeftButton);
  ASSERT_TRUE(test::WaitUntil([&] { return bar.PositionL() > 190; }));
  QTest::mouseClick(Strip->imgbtnStop, Qt::LeftButton);
  // Stop puts the bar back to 0 and turns it off.
  EXPECT_EQ(bar.PositionL(), 0);
  EXPECT_FALSE(bar.isEnabled());
  EXPECT_TRUE(Strip->Stopped());
  EXPECT_EQ(Strip->lblTime->text(), QStringLiteral("00:00:00"));
  // A click on a bar that is off is no seek.
  QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(187, y));
  EXPECT_FALSE(Strip->SeekDragging());
  EXPECT_EQ(bar.PositionL(), 0);
}

}  // namespace
}  // namespace marten
