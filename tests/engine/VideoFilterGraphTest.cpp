/*
 * Checks the rewriting of filter text and the video filter graph, which scales to the encoder
 * size, applies the user's filter text and converts to the encoder's pixel format. A graph is
 * built once from a setup; frames are pushed with a time and an aspect, then pulled until Pull
 * returns false.
 */
#include <gtest/gtest.h>

#include "engine/VideoFilterGraph.h"

namespace marten {
namespace {

// Positional crop arguments get the names x, y, w, h in that order. Named crops, a bare crop,
// other filters such as cropdetect and pad, and crop text inside quotes are left as written.
TEST(VideoFilterGraphTest, PositionalCropArgumentsGetTheirNames) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"crop=8:4:300:200", "crop=x=8:y=4:w=300:h=200"},
      {"crop=8:4:300:200,scale=320:240,pad=320:240:0:0",
       "crop=x=8:y=4:w=300:h=200,scale=320:240,pad=320:240:0:0"},
      {"[a]crop=1:2[b];[b]hflip", "[a]crop=x=1:y=2[b];[b]hflip"},
      {"crop=w=100:h=50", "crop=w=100:h=50"},  // named already
      {"cropdetect=24:16:0", "cropdetect=24:16:0"},
      {"crop", "crop"},
      {"pad=320:240:10:0", "pad=320:240:10:0"},
      {"drawtext=text='a,crop=1:2'", "drawtext=text='a,crop=1:2'"},
  };
  for (const auto& c : cases) EXPECT_EQ(TranslateFilterText(c.text), c.expected) << c.text;
}

// Chroma planes are half size in both directions for YUV 4:2:0 and set to 128, neutral colour, so
// only the luma value differs between pictures.
AVFramePtr GreyPicture(int width, int height, uint8_t luma) {
  AVFramePtr f = MakeFrame();
  f->format = AV_PIX_FMT_YUV420P;
  f->width = width;
  f->height = height;
  EXPECT_GE(av_frame_get_buffer(f.get(), 0), 0);
  for (int p = 0; p < 3; ++p) {
    const int rows = p ? height / 2 : height;
    for (int y = 0; y < rows; ++y) {
      memset(f->data[p] + y * f->linesize[p], p ? 128 : luma, p ? width / 2 : width);
    }
  }
  return f;
}

TFilterGraphSetup GraphSetup(int width, int height, int encoderWidth, int encoderHeight,
                             const char* text) {
  TFilterGraphSetup s;
  s.width = width;
  s.height = height;
  s.pixelFormat = AV_PIX_FMT_YUV420P;
  s.sampleAspect = {1, 1};
  s.encoderWidth = encoderWidth;
  s.encoderHeight = encoderHeight;
  s.encoderFormat = AV_PIX_FMT_YUV420P;
  s.text = text;
  return s;
}

// The 720x576 picture is scaled to 300x240 before the pad text, which centres nothing: x offset 10
// leaves black (luma 16) in columns 0 to 9 and 310 to 319. The time 40000 passes through, and only
// one frame comes out.
TEST(VideoFilterGraphTest, ScaleToTheEncoderThenTheTextBetweenInAndOut) {
  TVideoFilterGraph graph;
  std::string reason;
  ASSERT_TRUE(graph.Build(GraphSetup(720, 576, 300, 240, "pad=320:240:10:0"), reason)) << reason;
  EXPECT_EQ(graph.OutputWidth(), 320);
  EXPECT_EQ(graph.OutputHeight(), 240);
  AVFramePtr in = GreyPicture(720, 576, 200);
  ASSERT_TRUE(graph.Push(in.get(), 40000, {1, 1}));
  AVFramePtr out = MakeFrame();
  ASSERT_TRUE(graph.Pull(out.get()));
  EXPECT_EQ(out->pts, 40000);
  EXPECT_EQ(out->width, 320);
  EXPECT_EQ(out->data[0][100 * out->linesize[0] + 5], 16);     // black bar
  EXPECT_EQ(out->data[0][100 * out->linesize[0] + 160], 200);  // picture
  EXPECT_EQ(out->data[0][100 * out->linesize[0] + 315], 16);
  EXPECT_FALSE(graph.Pull(out.get()));
}

// The first two bands are taken from the height and the last two from the width: 48 - 8 - 8 = 32
// and 64 - 16 - 16 = 32. Scaling then gives 32x24 in the encoder's 4:2:2 format.
TEST(VideoFilterGraphTest, CropBandsAndTheSinkFormat) {
  TFilterGraphSetup s = GraphSetup(64, 48, 32, 24, "");
  s.bands = {8, 8, 16, 16};  // 32x32 left, scaled to 32x24
  s.encoderFormat = AV_PIX_FMT_YUV422P;
  TVideoFilterGraph graph;
  std::string reason;
  ASSERT_TRUE(graph.Build(s, reason)) << reason;
  AVFramePtr in = GreyPicture(64, 48, 90);
  ASSERT_TRUE(graph.Push(in.get(), 0, {1, 1}));
  AVFramePtr out = MakeFrame();
  ASSERT_TRUE(graph.Pull(out.get()));
  EXPECT_EQ(out->format, AV_PIX_FMT_YUV422P);
  EXPECT_EQ(out->width, 32);
  EXPECT_EQ(out->height, 24);
}

// Text that does not parse clears the reason, even a stale one, while a pad smaller than its input
// builds far enough to report a reason.
TEST(VideoFilterGraphTest, FailuresGiveAReasonUnlessTheTextDoesNotParse) {
  std::string reason = "stale";
  TVideoFilterGraph graph;
  EXPECT_FALSE(graph.Build(GraphSetup(64, 48, 64, 48, "nosuchfilter=1"), reason));
  EXPECT_EQ(reason, "");
  EXPECT_FALSE(
      graph.Build(GraphSetup(64, 48, 64, 48, "pad=10:10:0:0"), reason));  // smaller than in
  EXPECT_NE(reason, "");
}

}  // namespace
}  // namespace marten
