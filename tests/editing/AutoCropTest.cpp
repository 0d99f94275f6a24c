/*
 * Tests black-border detection at three levels: BlackBands on one bitmap, CommonBlackBands over
 * several, and DetectBlackBorders on video files generated by test::MakeMedia. Bands are given as
 * top, bottom, left, right.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "codec/CodecLoader.h"
#include "editing/AutoCrop.h"
#include "support/TestMedia.h"

namespace marten {
namespace {

// A grey picture with a darker pattern, and black bands of the given widths.
TBitmap24 Boxed(int w, int h, TCropBands bands) {
  TBitmap24 p(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* px = p.Scanline(y) + 3 * x;
      const bool black =
          y < bands.Top || y >= h - bands.Bottom || x < bands.Left || x >= w - bands.Right;
      // Bands are 8 and the content is never below 60, so only the bands can count as black.
      const uint8_t v = black ? 8 : static_cast<uint8_t>(60 + (x * 7 + y * 3) % 150);
      px[0] = px[1] = px[2] = v;
    }
  }
  return p;
}

TEST(AutoCrop, BandsOfOnePicture) {
  EXPECT_EQ(BlackBands(Boxed(160, 120, {15, 15, 0, 0})), (TCropBands{15, 15, 0, 0}));
  EXPECT_EQ(BlackBands(Boxed(160, 120, {0, 0, 21, 20})), (TCropBands{0, 0, 21, 20}));
  EXPECT_EQ(BlackBands(Boxed(160, 120, {10, 12, 21, 20})), (TCropBands{10, 12, 21, 20}));
  EXPECT_EQ(BlackBands(Boxed(160, 120, {})), (TCropBands{}));
  TBitmap24 black(16, 8);
  // An all-black picture gives its whole height as top and its whole width as left.
  EXPECT_EQ(BlackBands(black), (TCropBands{8, 0, 16, 0}));
}

TEST(AutoCrop, CommonBandsAreTheNarrowestMadeEven) {
  // A dark scene (black all over) says nothing; an odd band is made even toward zero.
  std::vector<TBitmap24> pictures;
  pictures.push_back(Boxed(160, 120, {21, 20, 0, 3}));
  pictures.emplace_back(160, 120);
  pictures.push_back(Boxed(160, 120, {23, 20, 0, 5}));
  // Each side takes the narrowest band, and the black picture is skipped. Top min(21, 23) = 21
  // becomes 20, and right min(3, 5) = 3 becomes 2.
  EXPECT_EQ(CommonBlackBands(pictures), (TCropBands{20, 20, 0, 2}));
  EXPECT_EQ(CommonBlackBands({TBitmap24(16, 8)}), (TCropBands{}));
  EXPECT_EQ(CommonBlackBands({}), (TCropBands{}));
}

class AutoCropFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CodecLoader::LoadSet(ProbeLibraries())); }
};

TEST_F(AutoCropFile, FindsLetterboxAndPillarboxInGeneratedVideo) {
  struct {
    const char* Name;
    const char* Pad;
    TCropBands Expected;
  } const cases[] = {
      {"autocrop-letterbox.mp4", "pad=320:240:0:31:black", {30, 28, 0, 0}},
      {"autocrop-pillarbox.mkv", "pad=400:180:44:0:black", {0, 0, 44, 36}},
      {"autocrop-none.mp4", "pad=320:180:0:0:black", {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const std::string file = test::MakeMedia(
        c.Name, std::string("-f lavfi -i testsrc=size=320x180:rate=10:duration=4 -vf ") + c.Pad +
                    " -c:v mpeg4 -q:v 3");
    ASSERT_FALSE(file.empty());
    const TCropBands found = DetectBlackBorders(file);
    // The tolerance is 2 pixels. pad 320:240 at y 31 leaves 31 on top and 240 - 180 - 31 = 29
    // below, expected as 30 and 28. pad 400:180 at x 44 leaves 44 on the left and 36 on the right.
    EXPECT_LE(std::abs(found.Top - c.Expected.Top), 2) << c.Name;
    EXPECT_LE(std::abs(found.Bottom - c.Expected.Bottom), 2) << c.Name;
    EXPECT_LE(std::abs(found.Left - c.Expected.Left), 2) << c.Name;
    EXPECT_LE(std::abs(found.Right - c.Expected.Right), 2) << c.Name;
    // Every band must come out even.
    EXPECT_EQ(found.Top % 2 + found.Bottom % 2 + found.Left % 2 + found.Right % 2, 0) << c.Name;
  }
}

TEST_F(AutoCropFile, UnreadableOrPictureLessFilesGiveNoCrop) {
  test::TempDir dir;
  test::WriteFile(dir.File("junk.mp4"), "not a video at all");
  EXPECT_EQ(DetectBlackBorders(dir.File("junk.mp4")), (TCropBands{}));
  EXPECT_EQ(DetectBlackBorders(dir.File("missing.mp4")), (TCropBands{}));
  const std::string sound = test::MakeMedia("autocrop-sound.wav", "-f lavfi -i sine=duration=1");
  // A sound-only file yields no sample pictures to look at.
  EXPECT_TRUE(SamplePictures(sound).empty());
}

}  // namespace
}  // namespace marten
