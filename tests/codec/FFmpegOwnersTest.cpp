#include <gtest/gtest.h>

#include <utility>

#include "codec/FFmpeg.h"

namespace marten {
namespace {

TEST(AVChannelLayoutOwner, UnspecifiedOrderBecomesTheDefaultLayout) {
  AVChannelLayout unspecified{};
  unspecified.order = AV_CHANNEL_ORDER_UNSPEC;
  unspecified.nb_channels = 2;
  const AVChannelLayoutOwner layout(unspecified);
  EXPECT_EQ(layout.get()->order, AV_CHANNEL_ORDER_NATIVE);
  EXPECT_EQ(layout.get()->u.mask, static_cast<uint64_t>(AV_CH_LAYOUT_STEREO));
  EXPECT_EQ(layout, AVChannelLayoutOwner(2));
  EXPECT_NE(layout, AVChannelLayoutOwner(1));
}

TEST(AVChannelLayoutOwner, CopiesHoldTheirOwnLayout) {
  AVChannelLayoutOwner custom;
  {
    AVChannelLayout made{};
    made.order = AV_CHANNEL_ORDER_CUSTOM;
    made.nb_channels = 3;
    made.u.map = static_cast<AVChannelCustom*>(av_calloc(3, sizeof(AVChannelCustom)));
    ASSERT_NE(made.u.map, nullptr);
    made.u.map[0].id = AV_CHAN_FRONT_RIGHT;
    made.u.map[1].id = AV_CHAN_FRONT_LEFT;
    made.u.map[2].id = AV_CHAN_LOW_FREQUENCY;
    const AVChannelLayoutOwner source(made);
    av_channel_layout_uninit(&made);
    custom = source;
  }
  EXPECT_EQ(custom.get()->order, AV_CHANNEL_ORDER_CUSTOM);
  EXPECT_EQ(custom.get()->nb_channels, 3);
  const AVChannelLayoutOwner copy(custom);
  EXPECT_EQ(copy, custom);
  EXPECT_NE(copy.get()->u.map, custom.get()->u.map);
}

TEST(AVSubtitleOwner, MovingHandsTheRectanglesOver) {
  AVSubtitleOwner first;
  first->rects = static_cast<AVSubtitleRect**>(av_mallocz(sizeof(AVSubtitleRect*)));
  ASSERT_NE(first->rects, nullptr);
  first->rects[0] = static_cast<AVSubtitleRect*>(av_mallocz(sizeof(AVSubtitleRect)));
  first->num_rects = 1;
  first->end_display_time = 1500;
  AVSubtitleOwner second(std::move(first));
  EXPECT_EQ(first->num_rects, 0u);
  EXPECT_EQ(first->rects, nullptr);
  EXPECT_EQ(second->num_rects, 1u);
  EXPECT_EQ(second->end_display_time, 1500u);
  AVSubtitleOwner third;
  third = std::move(second);
  EXPECT_EQ(third->num_rects, 1u);
  EXPECT_EQ(second->rects, nullptr);
}

}  // namespace
}  // namespace marten
