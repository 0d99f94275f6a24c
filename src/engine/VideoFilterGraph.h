// The video filter graph of an encoded output: buffer source "src", optional crop and scale,
// the job's filter text between the labels "in" and "out", and a sink "out" that accepts only
// the encoder's pixel format.
#pragma once

#include <cstdint>
#include <string>

#include "codec/FFmpeg.h"
#include "engine/PictureGeometry.h"

namespace marten {

struct TFilterGraphSetup {
  int width = 0, height = 0;  // decoded pictures
  AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
  AVRational sampleAspect{0, 1};
  AVRational frameRate{0, 1};  // of the decoded pictures; 0/1 when unknown
  TCropBands bands;            // a crop filter when any is set
  int encoderWidth = 0, encoderHeight = 0;
  AVPixelFormat encoderFormat = AV_PIX_FMT_NONE;
  int scalerFlags = 4;
  std::string text;  // empty: source (after crop and scale) straight into the sink
  // A graph made again for pictures of another size: its end is scaled to this size, the one
  // the encoder was opened with (0: the graph's own).
  int finalWidth = 0, finalHeight = 0;
};

class TVideoFilterGraph {
 public:
  // False on failure with a reason; the reason stays empty when the text did not parse.
  bool Build(const TFilterGraphSetup& setup, std::string& reason);

  // The size and rate of the pictures the sink gives (rate 0/1 when the filters do not say).
  int OutputWidth() const;
  int OutputHeight() const;
  AVRational OutputFrameRate() const;

  // A picture stamped with a time in microseconds; null marks the end. False on failure.
  bool Push(const AVFrame* picture, int64_t timeUs, AVRational sampleAspect);
  // The next filtered picture (time in microseconds) into out; false when none is ready.
  bool Pull(AVFrame* out);

 private:
  AVFilterGraphPtr graph_;
  AVFilterContext* source_ = nullptr;  // owned by graph_
  AVFilterContext* sink_ = nullptr;    // owned by graph_
  AVFramePtr staged_;                  // the reference handed to the source
};

// Filter texts give "crop" its arguments in the order x:y:w:h; the library's crop reads
// unnamed arguments as w:h:x:y. Positional crop arguments are rewritten with their names;
// everything else stays as written.
std::string TranslateFilterText(const std::string& text);

}  // namespace marten
