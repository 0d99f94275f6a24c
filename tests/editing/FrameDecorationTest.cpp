#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdio>
#include <stdexcept>

#include "FlatBitmap.h"
#include "editing/BlendBitmap.h"
#include "editing/FrameDecoration.h"
#include "editing/PictureEffects.h"

namespace marten {
namespace {

using test::Flat;
using test::PixelAt;
using test::TPixel;

bool SamePixels(const TBitmap24& a, const TBitmap24& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      if (PixelAt(a, x, y) != PixelAt(b, x, y)) return false;
    }
  }
  return true;
}

// "Text" sets the pixel under the text's top-left corner to the font colour; images are flat
// pictures of the size and grey level their name gives ("4x3:90"), "missing" cannot be read.
class TFakeRenderer : public TWaterMarkRenderer {
 public:
  void DrawText(const TWmRec& mark, TBitmap24& box, int originX, int originY) const override {
    ++texts;
    lastBox = box;
    lastOriginX = originX;
    lastOriginY = originY;
    if (originX >= 0 && originY >= 0 && originX < box.Width() && originY < box.Height()) {
      const uint32_t c = mark.TextFont.Color;
      uint8_t* p = box.Scanline(originY) + 3 * originX;
      p[0] = c & 0xFF;
      p[1] = (c >> 8) & 0xFF;
      p[2] = (c >> 16) & 0xFF;
    }
  }
  TBitmap24 LoadImage(const std::string& file) const override {
    ++loads;
    int w = 0, h = 0, grey = 0;
    if (std::sscanf(file.c_str(), "%dx%d:%d", &w, &h, &grey) != 3) {
      throw std::runtime_error("cannot read the image " + file);
    }
    return Flat(w, h, {grey, grey, grey});
  }
  mutable int texts = 0;
  mutable int loads = 0;
  mutable TBitmap24 lastBox;
  mutable int lastOriginX = 0, lastOriginY = 0;
};

TWmRec Image(const std::string& file, int left, int top, int alpha, int start = 0,
             int end = INT_MAX) {
  TWmRec m;
  m.Kind = kWaterMarkImage;
  m.ImageFile = file;
  m.ImageLeft = left;
  m.ImageTop = top;
  m.ImageWidth = 1000;  // the editor's layer size: not used by the conversion
  m.ImageHeight = 1000;
  m.ImageAlpha = alpha;
  m.StartSec = start;
  m.EndSec = end;
  return m;
}

TWmRec Text(int left, int top, int width, int height, bool opaque) {
  TWmRec m;
  m.Kind = kWaterMarkText;
  m.Text = "Hi";
  m.TextFont.Color = 0x102030;
  m.TextLeft = left;
  m.TextTop = top;
  m.TextWidth = width;
  m.TextHeight = height;
  m.TextAlpha = 255;
  m.OpaqueBack = opaque;
  m.BackColor = 0xC8C8C8;
  m.StartSec = 0;
  m.EndSec = INT_MAX;
  return m;
}

std::shared_ptr<const TFrameDecor> Decor(TPictureEffects effects, std::vector<TWmRec> marks) {
  return std::make_shared<const TFrameDecor>(TFrameDecor{effects, std::move(marks)});
}

TEST(FrameDecoration, WatermarkIsDueInItsWholeSeconds) {
  TWmRec mark;
  mark.StartSec = 5;
  mark.EndSec = 5;
  const struct {
    int64_t PtsUs;
    bool Due;
  } cases[] = {{4999999, false}, {5000000, true},  {5500000, true},
               {5999999, true},  {6000000, false}, {-1, false}};
  for (const auto& c : cases) EXPECT_EQ(WaterMarkDue(mark, c.PtsUs), c.Due) << c.PtsUs;
  mark.StartSec = 0;
  mark.EndSec = 0;
  EXPECT_TRUE(WaterMarkDue(mark, -999999)) << "a time just before 0 is still second 0";
}

TEST(FrameDecoration, WhatDrawsAndWhatIsNeutral) {
  TWmRec emptyText = Text(0, 0, 4, 4, true);
  emptyText.Text.clear();
  TWmRec imageWithoutFile = Image("", 0, 0, 255);
  TWmRec unknownKind = Image("4x4:9", 0, 0, 255);
  unknownKind.Kind = 2;
  EXPECT_TRUE(WaterMarkDraws(Text(0, 0, 4, 4, false)));
  EXPECT_TRUE(WaterMarkDraws(Image("4x4:9", 0, 0, 255)));
  EXPECT_FALSE(WaterMarkDraws(emptyText));
  EXPECT_FALSE(WaterMarkDraws(imageWithoutFile));
  EXPECT_FALSE(WaterMarkDraws(unknownKind));
  EXPECT_TRUE((TFrameDecor{{}, {emptyText, imageWithoutFile}}.Neutral()));
  EXPECT_FALSE((TFrameDecor{{}, {emptyText, Image("4x4:9", 0, 0, 255)}}.Neutral()));
  EXPECT_FALSE((TFrameDecor{{255, 0, 255, 10}, {}}.Neutral()));
}

// Effects first, then the watermarks in order: the image blends over the changed frame.
TEST(FrameDecoration, EffectsThenWatermarksInOrder) {
  TFakeRenderer renderer;
  const TPictureEffects effects{300, 20, 200, 40};
  TFrameDecorator decorator(
      Decor(effects, {Image("6x6:100", 0, 0, 255), Image("6x6:200", 4, 4, 128)}), &renderer);
  TBitmap24 frame = Flat(12, 10, {30, 60, 90});
  ASSERT_TRUE(decorator.Draw(frame, 0));

  TBitmap24 expected = Flat(12, 10, {30, 60, 90});
  ApplyConversionEffects(expected, effects);
  BlendBitmap(expected, Flat(6, 6, {100, 100, 100}), 0, 0, 255);
  BlendBitmap(expected, Flat(6, 6, {200, 200, 200}), 4, 4, 128);
  EXPECT_TRUE(SamePixels(frame, expected));
  EXPECT_NE(PixelAt(frame, 11, 9), (TPixel{30, 60, 90})) << "the effects reach the whole frame";
}

// A picture large enough is shared with a second thread, band by band: the result is the one
// pass's, pixel for pixel, picture after picture.
TEST(FrameDecoration, EffectsOnALargePictureAreTheOnePassOnes) {
  const TPictureEffects effects{300, 20, 200, 40};
  TFrameDecorator decorator(Decor(effects, {}), nullptr);
  TBitmap24 source(640, 362);
  for (int y = 0; y < source.Height(); ++y) {
    for (int x = 0; x < source.Width(); ++x) {
      uint8_t* p = source.Scanline(y) + 3 * x;
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = static_cast<uint8_t>(x + y);
    }
  }
  TBitmap24 expected = source;
  ApplyConversionEffects(expected, effects);
  for (int picture = 0; picture < 3; ++picture) {
    TBitmap24 frame = source;
    ASSERT_TRUE(decorator.Draw(frame, picture * 40000));
    EXPECT_TRUE(SamePixels(frame, expected)) << "picture " << picture;
  }
}

// Neutral effects and one watermark: only the watermark's pixels change; a picture where it is
// not due is left alone and reported unchanged, so that the engine need not copy it back.
TEST(FrameDecoration, OnlyDueWatermarksChangeTheFrame) {
  TFakeRenderer renderer;
  TFrameDecorator decorator(Decor({}, {Image("2x2:0", 3, 3, 255, 5, 5)}), &renderer);
  const TBitmap24 original = Flat(8, 8, {40, 50, 60});
  TBitmap24 early = original, due = original, late = original;
  EXPECT_FALSE(decorator.Draw(early, 4999999));
  EXPECT_TRUE(decorator.Draw(due, 5999999));
  EXPECT_FALSE(decorator.Draw(late, 6000000));
  EXPECT_TRUE(SamePixels(early, original));
  EXPECT_TRUE(SamePixels(late, original));
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool under = x >= 3 && x < 5 && y >= 3 && y < 5;
      ASSERT_EQ(PixelAt(due, x, y), (under ? TPixel{0, 0, 0} : PixelAt(original, x, y)));
    }
  }
}

// An image is read once per task and drawn at its own size whatever the editor's layer size; an
// image that cannot be read fails every picture it is due in, and is tried again each time.
TEST(FrameDecoration, ImagesAreReadOnceAndFailuresRetried) {
  TFakeRenderer renderer;
  TFrameDecorator decorator(Decor({}, {Image("3x2:250", 1, 1, 255)}), &renderer);
  for (int i = 0; i < 5; ++i) {
    TBitmap24 frame = Flat(8, 8, {0, 0, 0});
    decorator.Draw(frame, i * 100000);
    EXPECT_EQ(PixelAt(frame, 3, 2), (TPixel{249, 249, 249}));
    EXPECT_EQ(PixelAt(frame, 4, 2), (TPixel{0, 0, 0})) << "drawn 3 pixels wide, not 1000";
  }
  EXPECT_EQ(renderer.loads, 1);

  TFakeRenderer failing;
  TFrameDecorator missing(Decor({}, {Image("missing", 0, 0, 255)}), &failing);
  TBitmap24 frame = Flat(4, 4, {1, 2, 3});
  EXPECT_THROW(missing.Draw(frame, 0), std::runtime_error);
  EXPECT_THROW(missing.Draw(frame, 40000), std::runtime_error);
  EXPECT_EQ(failing.loads, 2);
}

// On an opaque background the box is filled with the background colour before the text is
// drawn, and kept for the task; under a transparent one the box holds the frame's pixels at every
// picture. Only the part of the box over the frame is made.
TEST(FrameDecoration, TextBoxes) {
  {
    TFakeRenderer renderer;
    TFrameDecorator decorator(Decor({}, {Text(2, 1, 4, 3, true)}), &renderer);
    for (int i = 0; i < 3; ++i) {
      TBitmap24 frame = Flat(10, 6, {0, 0, 0});
      ASSERT_TRUE(decorator.Draw(frame, i));
      EXPECT_EQ(PixelAt(frame, 2, 1), (TPixel{0x30 - 1, 0x20 - 1, 0x10 - 1})) << "the text";
      EXPECT_EQ(PixelAt(frame, 5, 3), (TPixel{199, 199, 199})) << "the background";
      EXPECT_EQ(PixelAt(frame, 6, 3), (TPixel{0, 0, 0})) << "beside the box";
    }
    EXPECT_EQ(renderer.texts, 1);
  }
  {
    TFakeRenderer renderer;
    TFrameDecorator decorator(Decor({}, {Text(-3, -2, 6, 5, false)}), &renderer);
    TBitmap24 frame(10, 6);
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 10; ++x) {
        uint8_t* p = frame.Scanline(y) + 3 * x;
        p[0] = static_cast<uint8_t>(10 * x);
        p[1] = static_cast<uint8_t>(10 * y);
        p[2] = 7;
      }
    }
    const TBitmap24 original = frame;
    ASSERT_TRUE(decorator.Draw(frame, 0));
    ASSERT_EQ(renderer.lastBox.Width(), 3);
    ASSERT_EQ(renderer.lastBox.Height(), 3);
    EXPECT_EQ(renderer.lastOriginX, -3);
    EXPECT_EQ(renderer.lastOriginY, -2);
    EXPECT_EQ(PixelAt(renderer.lastBox, 2, 1), PixelAt(original, 2, 1)) << "the frame under it";
    // Alpha 255 over the frame's own pixels gives them back exactly.
    EXPECT_TRUE(SamePixels(frame, original));
    EXPECT_EQ(PixelAt(frame, 3, 1), PixelAt(original, 3, 1)) << "beside the box";
    decorator.Draw(frame, 1);
    EXPECT_EQ(renderer.texts, 2);
  }
  {
    TFakeRenderer renderer;
    TFrameDecorator decorator(
        Decor({}, {Text(-1000000, 2, INT_MAX, INT_MAX, true), Text(20, 0, 5, 5, true)}), &renderer);
    TBitmap24 frame = Flat(10, 6, {0, 0, 0});
    ASSERT_TRUE(decorator.Draw(frame, 0));
    EXPECT_EQ(renderer.lastBox.Width(), 10) << "a huge box is cut to the frame";
    EXPECT_EQ(renderer.lastBox.Height(), 4);
    EXPECT_EQ(renderer.texts, 1) << "a box wholly outside the frame draws nothing";
  }
}

// A picture stored lying (10 x 6) that a viewer sees turned a quarter clockwise (6 x 10): a box
// placed at the top left of the upright picture, 4 wide and 3 high, lands in the stored picture
// at its bottom left, 3 wide and 4 high, with the text's corner where the viewer's top left is.
TEST(FrameDecoration, WatermarksOfATurnedPictureArePlacedInTheUprightOne) {
  TFakeRenderer renderer;
  TFrameDecor decor{{}, {Text(0, 0, 4, 3, true)}};
  decor.Rotation = 90;
  TFrameDecorator decorator(std::make_shared<const TFrameDecor>(decor), &renderer);
  TBitmap24 frame = Flat(10, 6, {0, 0, 0});
  ASSERT_TRUE(decorator.Draw(frame, 0));
  ASSERT_EQ(frame.Width(), 10) << "the picture keeps its stored shape";
  ASSERT_EQ(renderer.lastBox.Width(), 4) << "the text is drawn level";
  ASSERT_EQ(renderer.lastBox.Height(), 3);
  EXPECT_EQ(PixelAt(frame, 0, 5), (TPixel{0x30 - 1, 0x20 - 1, 0x10 - 1})) << "the text's corner";
  int box = 0;
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 10; ++x) {
      const bool inside = x <= 2 && y >= 2;
      const bool marked = PixelAt(frame, x, y) != TPixel{0, 0, 0};
      EXPECT_EQ(marked, inside) << x << "," << y;
      box += marked;
    }
  }
  EXPECT_EQ(box, 12);
  // Outside its seconds nothing is turned or drawn.
  TFrameDecor late{{}, {Text(0, 0, 4, 3, true)}};
  late.WaterMarks[0].StartSec = 5;
  late.Rotation = 270;
  TFrameDecorator later(std::make_shared<const TFrameDecor>(late), &renderer);
  TBitmap24 untouched = Flat(10, 6, {1, 2, 3});
  EXPECT_FALSE(later.Draw(untouched, 0));
  EXPECT_TRUE(SamePixels(untouched, Flat(10, 6, {1, 2, 3})));
}

TEST(FrameDecoration, ConversionDrawingByTask) {
  TConversionDrawing drawing(std::make_shared<TFakeRenderer>());
  drawing.SetTask(0, {{}, {Image("2x2:0", 0, 0, 255)}});
  drawing.SetTask(1, {{255, 0, 255, 0}, {}});
  TBitmap24 frame = Flat(4, 4, {50, 50, 50});
  EXPECT_TRUE(drawing.Draw(0, frame, 0));
  EXPECT_EQ(PixelAt(frame, 0, 0), (TPixel{0, 0, 0}));
  EXPECT_FALSE(drawing.Draw(1, frame, 0)) << "neutral";
  EXPECT_FALSE(drawing.Draw(7, frame, 0)) << "a task without a record";
  drawing.Clear();
  EXPECT_FALSE(drawing.Draw(0, frame, 0));
}

}  // namespace
}  // namespace marten
