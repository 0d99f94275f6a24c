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
