#include <gtest/gtest.h>

#include <vector>

#include "engine/Deinterlace.h"

namespace marten {
namespace {

// A plane of 4 samples per row, each row one value.
std::vector<int> Deinterlaced(const std::vector<int>& rows) {
  const int width = 4, height = static_cast<int>(rows.size());
  std::vector<uint8_t> src(width * height), dst(width * height, 7);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) src[y * width + x] = static_cast<uint8_t>(rows[y]);
  }
  DeinterlacePlane(dst.data(), width, src.data(), width, width, height);
  std::vector<int> out;
  for (int y = 0; y < height; ++y) {
    for (int x = 1; x < width; ++x) EXPECT_EQ(dst[y * width + x], dst[y * width]) << y;
    out.push_back(dst[y * width]);
  }
  return out;
}

TEST(DeinterlaceTest, EvenLinesStayOddLinesFollowTheKernelWithRepeatedEdges) {
  const struct {
    std::vector<int> rows;
    std::vector<int> expected;
  } cases[] = {
      // Row 1 takes row 0 for the missing row -1; row 5 takes row 5 for rows 6 and 7.
      {{10, 200, 30, 220, 50, 240}, {10, 41, 30, 40, 50, 148}},
      // Clipped above 255 and below 0.
      {{0, 0, 255, 255, 255, 0}, {0, 96, 255, 255, 255, 96}},
      {{0, 255, 0, 0, 0, 255}, {0, 64, 0, 0, 0, 159}},
      // An odd number of rows ends with a kept line.
      {{100, 100, 100, 100, 100}, {100, 100, 100, 100, 100}},
  };
  for (const auto& c : cases) EXPECT_EQ(Deinterlaced(c.rows), c.expected);
}

TEST(DeinterlaceTest, PlanarPicturesOnly) {
  for (const auto& [format, works] : {std::pair{AV_PIX_FMT_YUV420P, true},
                                      {AV_PIX_FMT_YUV422P, true},
                                      {AV_PIX_FMT_GRAY8, true},
                                      {AV_PIX_FMT_BGR24, false},
                                      {AV_PIX_FMT_YUYV422, false},
                                      {AV_PIX_FMT_NV12, false},
                                      {AV_PIX_FMT_YUV420P10LE, false}}) {
    AVFramePtr src = MakeFrame(), dst = MakeFrame();
    for (AVFrame* f : {src.get(), dst.get()}) {
      f->format = format;
      f->width = 16;
      f->height = 8;
      ASSERT_GE(av_frame_get_buffer(f, 0), 0);
    }
    EXPECT_EQ(DeinterlacePicture(dst.get(), src.get()), works) << av_get_pix_fmt_name(format);
  }
}

TEST(DeinterlaceTest, ChromaPlanesAtTheirOwnHeight) {
  AVFramePtr src = MakeFrame(), dst = MakeFrame();
  for (AVFrame* f : {src.get(), dst.get()}) {
    f->format = AV_PIX_FMT_YUV420P;
    f->width = 4;
    f->height = 8;
    ASSERT_GE(av_frame_get_buffer(f, 0), 0);
  }
  // Chroma rows alternate 0 and 200 over 4 chroma rows.
  for (int p = 0; p < 3; ++p) {
    const int rows = p ? 4 : 8;
    for (int y = 0; y < rows; ++y) {
      memset(src->data[p] + y * src->linesize[p], y % 2 ? 200 : 0, p ? 2 : 4);
    }
  }
  ASSERT_TRUE(DeinterlacePicture(dst.get(), src.get()));
  // Chroma row 3 is the last: -L1 + 4L2 + 2L3 + 4L3 - L3 = -200 + 0 + 1000 = 800 -> 100.
  EXPECT_EQ(dst->data[1][3 * dst->linesize[1]], 100);
  EXPECT_EQ(dst->data[2][2 * dst->linesize[2]], 0);
}

}  // namespace
}  // namespace marten
