// The surface the player draws on. The player core knows nothing of the host's toolkit: a host
// (a Qt widget, the standalone SDL window, the tests' recorder) implements this interface.
// Every drawing call comes from the player's event-loop thread, one at a time.
#pragma once

#include <vector>

#include "codec/FFmpeg.h"
#include "player/PlayerTypes.h"

namespace marten {

// What the display area tells the player. Any thread; the player queues the request.
class TDisplayListener {
 public:
  virtual void DisplayResized(int width, int height) = 0;
  virtual void DisplayExposed() = 0;
  virtual void DisplayCloseRequested() = 0;

 protected:
  ~TDisplayListener() = default;
};

class TPlayerDisplay {
 public:
  virtual ~TPlayerDisplay() = default;

  // Main thread: the player attaches itself at Open and detaches (null) when the file closes.
  virtual void Attach(TDisplayListener* listener) = 0;
  // Main thread: the size of the host's drawing area (0 x 0 when it has none yet).
  virtual TSize ClientSize() const = 0;

  // Opens or resizes the area to width x height and clears it black; false when that fails.
  // obtained receives the size actually given.
  virtual bool SetMode(int width, int height, TSize& obtained) = 0;
  // Shows a YUV 4:2:0 picture (AV_PIX_FMT_YUV420P, even sizes) scaled into rect; the picture's
  // pts is its position in microseconds from the start of the file. The rest of the area stays.
  virtual void ShowPicture(const AVFrame& picture, const TRect& rect) = 0;
  virtual void Fill(const TRect& rect, TRgb color) = 0;
  // Axis-aligned lines, each a filled rectangle one pixel wide or high.
  virtual void DrawLines(const std::vector<TRect>& lines, TRgb color) = 0;
  // Makes what was drawn inside rect visible.
  virtual void Update(const TRect& rect) = 0;
  // Gives the display a turn to collect its own window events (event-loop thread).
  virtual void Pump() {}
  // Event-loop thread, when the player stops using the display.
  virtual void Close() {}
};

}  // namespace marten
