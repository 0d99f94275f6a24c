/*
 * Checks that the player view paints what the player hands its display: a picture fitted with
 * black bands, a white-on-black waveform for sound without video, a paused picture painted again
 * after an expose, and black once the player has stopped. Each test makes a short generated media
 * file, opens it in a real player that draws into the view, and grabs the widget to check pixels.
 */
#include <QImage>
#include <algorithm>
#include <QTest>

#include "app/PlayerView.h"
#include "player/DEDadiru.h"
#include "support/gui/GuiTest.h"

namespace marten {
namespace {

// Counts the pixels for which match is true, calling pixelColor once per pixel.
int CountPixels(const QImage& image, const std::function<bool(QColor)>& match) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) count += match(image.pixelColor(x, y)) ? 1 : 0;
  }
  return count;
}

// A shown 370 x 240 view paired with a player whose audio is off.
struct TPlayingView {
  TPlayingView() {
    player.SetDisableAudio(true);
    view.resize(370, 240);
    view.show();
  }
  // The destructor's body runs before the members are destroyed, so Stop happens while the view
  // still exists.
  ~TPlayingView() { player.Stop(true); }
  TDEDadiru player;
  TPlayerView view;
};

TEST(PlayerView, PaintsThePlayersPicturesInTheirPlaceOnBlack) {
  // 4:3 in a 370 x 240 view: 320 x 240 with black bands of 25 pixels left and right.
  const std::string file = test::MakeMedia(
      "view-red.mkv", "-f lavfi -i color=c=0xff0000:size=160x120:rate=25:duration=3 -c:v mpeg4");
  TPlayingView p;
  ASSERT_TRUE(p.player.LoadLibraries(""));
  ASSERT_TRUE(p.player.Open(file, &p.view.Display(), false)) << p.player.LastError();
  ASSERT_TRUE(test::WaitUntil([&] { return p.view.PaintedSerial() >= 3; }));
  const QImage shot = p.view.grab().toImage();
  ASSERT_EQ(shot.size(), QSize(370, 240));
  // Points inside the picture, which spans x 25..344, corners included, must be red; points in the
  // side bands must be pure black.
  const struct {
    QPoint at;
    bool red;
  } points[] = {{{185, 120}, true}, {{30, 5}, true},   {{339, 234}, true},
                {{10, 120}, false}, {{360, 120}, false}};
  for (const auto& point : points) {
    const QColor c = shot.pixelColor(point.at);
    SCOPED_TRACE(testing::Message() << point.at.x() << "," << point.at.y());
    // Decoded red is not exact, so it is checked against thresholds.
    if (point.red) {
      EXPECT_GT(c.red(), 200);
      EXPECT_LT(c.green() + c.blue(), 80);
    } else {
      EXPECT_EQ(c, QColor(Qt::black));
    }
  }
}

TEST(PlayerView, ShowsTheWaveformOfAFileWithoutVideo) {
  const std::string file =
      test::MakeMedia("view-sine.wav", "-f lavfi -i sine=frequency=440:duration=3 -ac 1");
  TDEDadiru player;
  ASSERT_TRUE(player.LoadLibraries(""));
  TPlayerView view;
  view.resize(370, 240);
  view.show();
  ASSERT_TRUE(player.Open(file, &view.Display(), false)) << player.LastError();
  ASSERT_TRUE(test::WaitUntil([&] {
    // The first drawings may come before any sound was played: all lines flat.
    const TDisplayPicture latest = view.Display().Latest();
    // Waits until the view has painted the latest picture and that picture has a line taller than
    // 2 pixels.
    return view.PaintedSerial() == latest.Serial &&
           std::any_of(latest.Lines.begin(), latest.Lines.end(),
                       [](const TRect& line) { return line.Height > 2; });
  }));
  const QImage shot = view.grab().toImage();
  player.Stop(true);
  const int white = CountPixels(shot, [](QColor c) { return c == QColor(Qt::white); });
  const int black = CountPixels(shot, [](QColor c) { return c == QColor(Qt::black); });
  EXPECT_GE(white, 370);  // a sine crosses the view
  // Every pixel is either white or black: 370 * 240 = 88,800 in all.
  EXPECT_EQ(white + black, 370 * 240);
}

TEST(PlayerView, AnExposeRepaintsThePausedPictureAndAStoppedPlayerLeavesItBlack) {
  const std::string file = test::MakeMedia(
      "view-blue.mkv", "-f lavfi -i color=c=0x0000ff:size=160x120:rate=25:duration=3 -c:v mpeg4");
  TPlayingView p;
  ASSERT_TRUE(p.player.LoadLibraries(""));
  ASSERT_TRUE(p.player.Open(file, &p.view.Display(), false)) << p.player.LastError();
  ASSERT_TRUE(test::WaitUntil([&] { return p.view.PaintedSerial() > 0; }));
  p.player.Pause();
  // Hiding and showing forces a fresh expose, so the paused picture has to be painted again from
  // what the view kept.
  p.view.hide();
  p.view.show();
  EXPECT_GT(p.view.grab().toImage().pixelColor(185, 120).blue(), 200);
  p.player.Resume();
  p.player.Stop(true);
  ASSERT_TRUE(test::WaitUntil([&] { return p.view.Display().Closed(); }));
  EXPECT_EQ(p.view.grab().toImage().pixelColor(185, 120), QColor(Qt::black));
}

}  // namespace
}  // namespace marten
