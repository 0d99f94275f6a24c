/*
 * Tests the watermark view widget by rendering it with grab() and reading pixels back. One test
 * shows a picture scaled without smoothing over the checkerboard. The other checks that the
 * selected layer index follows removals, moves and inserts, and that later layers draw on top.
 * Solid builds single-colour RGB888 images to use as layers.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QSet>

#include "editing/WaterMarkView.h"

namespace marten {
namespace {

QImage Solid(QColor colour, int width = 10, int height = 10) {
  QImage image(width, height, QImage::Format_RGB888);
  image.fill(colour);
  return image;
}

TEST(WaterMarkViewTest, PictureIsScaledWithoutSmoothingOverTheCheckerboard) {
  TWaterMarkView view;
  // 4 x 3 pixels of twelve colours; fitted to 569 x 427 with margins of 11 at the sides.
  QImage picture(4, 3, QImage::Format_RGB888);
  QSet<QRgb> colours;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      const QRgb c = qRgb(40 + 60 * x, 30 + 100 * y, 200 - 50 * x);
      picture.setPixel(x, y, c);
      colours.insert(c);
    }
  }
  view.SetPicture(picture);
  const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
  // A fresh view grabs at 592 x 427, which is the size the fitting numbers assume.
  ASSERT_EQ(shown.size(), QSize(592, 427));
  const QRgb grey = qRgb(176, 176, 176);
  const QRgb white = qRgb(255, 255, 255);
  const struct {
    int X, Y;
    QRgb Expected;
  } margins[] = {{0, 0, grey}, {10, 12, grey}, {5, 13, white}, {585, 5, white}, {591, 426, white}};
  for (const auto& m : margins) {
    EXPECT_EQ(shown.pixel(m.X, m.Y), m.Expected) << m.X << "," << m.Y;
  }
  int foreign = 0;
  for (int y = 0; y < 427; y += 3) {
    // Every third pixel from x 12 to 579 lies inside the picture's 11..581 span. Each must be
    // exactly one of the twelve source colours, which any blending would break.
    for (int x = 12; x < 580; x += 3) foreign += !colours.contains(shown.pixel(x, y));
  }
  EXPECT_EQ(foreign, 0) << "no pixel mixes two of the picture's";
  // Each source pixel covers about 142 x 142 view pixels, so 71 in from the top-left corner is
  // well inside pixel (0, 0).
  EXPECT_EQ(shown.pixel(12 + 569 / 8, 427 / 6), picture.pixel(0, 0));
  EXPECT_EQ(shown.pixel(580 - 569 / 8, 426 - 427 / 6), picture.pixel(3, 2));
}

TEST(WaterMarkViewTest, LayersKeepTheSelectionThroughRemovalsAndMoves) {
  const struct {
    const char* What;
    int Select;
    // The captureless lambdas below convert to this plain function pointer.
    void (*Change)(TWaterMarkView&);
    int Selected;
    int FirstAlpha;
  } cases[] = {
      {"a layer before goes", 2, [](TWaterMarkView& v) { v.RemoveLayer(0); }, 1, 101},
      {"the selected goes", 2, [](TWaterMarkView& v) { v.RemoveLayer(2); }, -1, 100},
      {"the selected moves to the back", 2, [](TWaterMarkView& v) { v.MoveLayer(2, 0); }, 0, 102},
      {"one moves past it", 1, [](TWaterMarkView& v) { v.MoveLayer(0, 3); }, 0, 101},
      {"one moves before it", 1, [](TWaterMarkView& v) { v.MoveLayer(3, 0); }, 2, 103},
      {"one is put before it", 1,
       [](TWaterMarkView& v) { v.InsertLayer(0, Solid(Qt::blue), {}, 7); }, 2, 7},
  };
  for (const auto& c : cases) {
    TWaterMarkView v;
    // The four layers carry alphas 100..103, so LayerAlpha(0) shows which layer ended up first.
    for (int i = 0; i < 4; ++i) v.InsertLayer(i, Solid(Qt::red), {10.0 * i, 0, 10, 10}, 100 + i);
    v.Select(c.Select);
    c.Change(v);
    EXPECT_EQ(v.Selected(), c.Selected) << c.What;
    EXPECT_EQ(v.LayerAlpha(0), c.FirstAlpha) << c.What;
  }
  // The later layer lies on top where two overlap.
  TWaterMarkView stack;
  // A picture size equal to the view's gives a scale of 1, so layer rectangles are in view pixels.
  stack.SetPictureSize(592, 427);
  stack.InsertLayer(0, Solid(Qt::red, 40, 40), {100, 100, 40, 40}, 255);
  stack.InsertLayer(1, Solid(Qt::blue, 40, 40), {120, 120, 40, 40}, 255);
  QImage shown = stack.grab().toImage();
  EXPECT_EQ(shown.pixelColor(110, 110), QColor(Qt::red));
  EXPECT_EQ(shown.pixelColor(130, 130), QColor(Qt::blue));
  // Blue moves to index 0, so red now draws after it and covers the overlap.
  stack.MoveLayer(1, 0);
  shown = stack.grab().toImage();
  EXPECT_EQ(shown.pixelColor(130, 130), QColor(Qt::red));
}

}  // namespace
}  // namespace marten
