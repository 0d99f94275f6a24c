#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <algorithm>
#include <array>
#include <stdexcept>

#include "editing/QtWaterMarkRenderer.h"
#include "support/TestMedia.h"

namespace marten {
namespace {

TWmRec RedText(const std::string& text, int points) {
  TWmRec m;
  m.Text = text;
  m.TextFont.Size = points;
  m.TextFont.Color = 0xFF0000;
  return m;
}

// The bounding box of the pixels that differ from white, as left, top, right, bottom (right and
// bottom exclusive); all 0 when none does.
std::array<int, 4> Inked(const TBitmap24& box) {
  std::array<int, 4> r{box.Width(), box.Height(), 0, 0};
  for (int y = 0; y < box.Height(); ++y) {
    for (int x = 0; x < box.Width(); ++x) {
      const uint8_t* p = box.Scanline(y) + 3 * x;
      if (p[0] == 255 && p[1] == 255 && p[2] == 255) continue;
      r = {std::min(r[0], x), std::min(r[1], y), std::max(r[2], x + 1), std::max(r[3], y + 1)};
    }
  }
  return r[2] == 0 ? std::array<int, 4>{0, 0, 0, 0} : r;
}

// The text lies inside the box its extent gives, in its colour, and moves with the origin.
TEST(QtWaterMarkRenderer, TextFitsItsExtentAndFollowsTheOrigin) {
  const TQtWaterMarkRenderer renderer;
  const TWmRec mark = RedText("Marten 42", 20);
  const QSize extent = WaterMarkTextExtent(mark.TextFont, "Marten 42");
  ASSERT_GT(extent.width(), 40);
  ASSERT_GT(extent.height(), 20);
  TBitmap24 box(extent.width(), extent.height());
  box.Fill(255, 255, 255);
  renderer.DrawText(mark, box, 0, 0);
  const auto ink = Inked(box);
  ASSERT_NE(ink[2], 0) << "the text is drawn";
  EXPECT_LT(ink[0], extent.width() / 8);
  EXPECT_LT(ink[1], extent.height() / 2);
  // The most saturated pixel is the font colour: red, no blue or green.
  int reddest = 0;
  for (int y = 0; y < box.Height(); ++y) {
    for (int x = 0; x < box.Width(); ++x) {
      const uint8_t* p = box.Scanline(y) + 3 * x;
      if (p[0] == 0 && p[1] == 0) reddest = std::max<int>(reddest, p[2]);
    }
  }
  EXPECT_EQ(reddest, 255);

  TBitmap24 shifted(extent.width(), extent.height());
  shifted.Fill(255, 255, 255);
  renderer.DrawText(mark, shifted, -10, -5);
  const auto moved = Inked(shifted);
  EXPECT_EQ(moved[2], ink[2] - 10);
  EXPECT_EQ(moved[3], ink[3] - 5);

  TWmFont bigger = mark.TextFont;
  bigger.Size = 40;
  EXPECT_GT(WaterMarkTextExtent(bigger, "Marten 42").width(), extent.width() * 3 / 2);
  TWmFont bold = mark.TextFont;
  bold.Bold = true;
  EXPECT_GE(WaterMarkTextExtent(bold, "Marten 42").width(), extent.width());
}

// The formats a user has: at their own size, as 24-bit pixels; a file that cannot be read
// raises its name and the reason.
TEST(QtWaterMarkRenderer, ImagesAtTheirOwnSize) {
  test::TempDir dir;
  QImage picture(7, 5, QImage::Format_RGB32);
  picture.fill(QColor(10, 120, 230));
  const TQtWaterMarkRenderer renderer;
  for (const char* name : {"mark.bmp", "mark.png"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(picture.save(QString::fromStdString(dir.File(name))));
    const TBitmap24 bitmap = renderer.LoadImage(dir.File(name));
    ASSERT_EQ(bitmap.Width(), 7);
    ASSERT_EQ(bitmap.Height(), 5);
    const uint8_t* p = bitmap.Scanline(4) + 3 * 6;
    EXPECT_EQ(p[0], 230);
    EXPECT_EQ(p[1], 120);
    EXPECT_EQ(p[2], 10);
  }
  ASSERT_TRUE(picture.save(QString::fromStdString(dir.File("mark.jpg")), "JPEG", 95));
  EXPECT_EQ(renderer.LoadImage(dir.File("mark.jpg")).Width(), 7);

  ASSERT_TRUE(QFile(QString::fromStdString(dir.File("broken.bmp"))).open(QIODevice::WriteOnly));
  for (const std::string& file : {dir.File("missing.bmp"), dir.File("broken.bmp")}) {
    try {
      renderer.LoadImage(file);
      ADD_FAILURE() << file << " was read";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace marten
