#include <gtest/gtest.h>

#include "engine/PictureBuffers.h"

namespace marten {
namespace {

TEST(PictureBuffersTest, KeptWhileNobodyElseHoldsThem) {
  AVFramePtr picture = MakeFrame();
  ASSERT_TRUE(RenewPicture(picture.get(), AV_PIX_FMT_YUV420P, 64, 48));
  uint8_t* const first = picture->data[0];
  ASSERT_TRUE(RenewPicture(picture.get(), AV_PIX_FMT_YUV420P, 64, 48));
  EXPECT_EQ(picture->data[0], first);
  // An encoder keeps a reference: the next picture gets buffers of its own.
  AVFramePtr held = MakeFrame();
  ASSERT_GE(av_frame_ref(held.get(), picture.get()), 0);
  ASSERT_TRUE(RenewPicture(picture.get(), AV_PIX_FMT_YUV420P, 64, 48));
  EXPECT_NE(picture->data[0], held->data[0]);
  ASSERT_TRUE(RenewPicture(picture.get(), AV_PIX_FMT_YUV422P, 32, 48));
  EXPECT_EQ(picture->format, AV_PIX_FMT_YUV422P);
  EXPECT_EQ(picture->width, 32);
}

TEST(PictureBuffersTest, PoolReusesOnlyBuffersNobodyHolds) {
  TPicturePool pool;
  AVFramePtr picture = MakeFrame();
  // Odd sizes and formats with other plane layouts: every plane must be writable to its end.
  const struct {
    AVPixelFormat format;
    int width, height;
  } cases[] = {{AV_PIX_FMT_YUV420P, 64, 48}, {AV_PIX_FMT_YUV420P, 33, 17},
               {AV_PIX_FMT_NV12, 30, 10},    {AV_PIX_FMT_BGR24, 7, 5},
               {AV_PIX_FMT_PAL8, 9, 3},      {AV_PIX_FMT_YUV422P10LE, 18, 4}};
  for (const auto& c : cases) {
    ASSERT_TRUE(pool.Renew(picture.get(), c.format, c.width, c.height));
    EXPECT_EQ(picture->format, c.format);
    EXPECT_EQ(picture->width, c.width);
    AVFramePtr reference = MakeFrame();
    reference->format = c.format;
    reference->width = c.width;
    reference->height = c.height;
    ASSERT_GE(av_frame_get_buffer(reference.get(), 0), 0);
    for (int p = 0; p < 4 && reference->data[p]; ++p) {
      ASSERT_NE(picture->data[p], nullptr) << p;
      EXPECT_GE(picture->linesize[p], av_image_get_linesize(c.format, c.width, p));
      EXPECT_EQ(picture->linesize[p] % 32, 0);
    }
    // The whole picture can be written (under AddressSanitizer this checks the planes' ends).
    EXPECT_GE(av_frame_copy(picture.get(), reference.get()), 0);
  }
  ASSERT_TRUE(pool.Renew(picture.get(), AV_PIX_FMT_YUV420P, 64, 48));
  uint8_t* const first = picture->data[0];
  AVFramePtr held = MakeFrame();
  ASSERT_GE(av_frame_ref(held.get(), picture.get()), 0);
  ASSERT_TRUE(pool.Renew(picture.get(), AV_PIX_FMT_YUV420P, 64, 48));
  EXPECT_NE(picture->data[0], first);
  EXPECT_EQ(held->data[0], first);
  // Once let go, the held buffer is the next one handed out.
  av_frame_unref(held.get());
  av_frame_unref(picture.get());
  ASSERT_TRUE(pool.Renew(picture.get(), AV_PIX_FMT_YUV420P, 64, 48));
  AVFramePtr second = MakeFrame();
  ASSERT_TRUE(pool.Renew(second.get(), AV_PIX_FMT_YUV420P, 64, 48));
  EXPECT_TRUE(picture->data[0] == first || second->data[0] == first);
  // A picture still out when the pool goes stays valid.
  {
    TPicturePool gone;
    ASSERT_TRUE(gone.Renew(held.get(), AV_PIX_FMT_GRAY8, 8, 8));
  }
  held->data[0][63] = 1;
}

TEST(PictureBuffersTest, PropertiesReplaceThoseOfTheLastPicture) {
  AVFramePtr source = MakeFrame(), target = MakeFrame();
  ASSERT_NE(av_frame_new_side_data(source.get(), AV_FRAME_DATA_A53_CC, 4), nullptr);
  av_dict_set(&source->metadata, "key", "1", 0);
  for (int i = 0; i < 3; ++i) {
    source->pts = i;
    CopyPictureProps(target.get(), source.get());
  }
  EXPECT_EQ(target->pts, 2);
  EXPECT_EQ(target->nb_side_data, 1);
  EXPECT_EQ(av_dict_count(target->metadata), 1);
}

}  // namespace
}  // namespace marten
