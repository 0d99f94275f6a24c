// The job's own preview window. The window is realised through an interface the application
// can provide; without one the job opens an SDL window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/Bitmap24.h"

namespace marten {

// A preview window, made, used and destroyed in the main thread.
class TPreviewWindow {
 public:
  virtual ~TPreviewWindow() = default;
  // Shows a picture under a caption. The first call opens the window: always on top of other
  // windows, a tool window with only a close box, centred on the screen, its client area the
  // bitmap's size, draggable by a left-button press anywhere inside it. False once the user has
  // closed the window (or when it cannot be shown at all).
  virtual bool Show(const TBitmap24& bitmap, const std::string& caption) = 0;
};

using TPreviewWindowFactory = std::function<std::unique_ptr<TPreviewWindow>()>;

// The default window: SDL's.
std::unique_ptr<TPreviewWindow> MakeSdlPreviewWindow();

// The job's side of the preview window: used by the job's worker thread, it hands every picture
// to the main thread and waits until it is shown.
class TPreviewer {
 public:
  // A null factory means the SDL window.
  explicit TPreviewer(TPreviewWindowFactory factory);
  // Destroys the window in the main thread.
  ~TPreviewer();
  TPreviewer(const TPreviewer&) = delete;
  TPreviewer& operator=(const TPreviewer&) = delete;

  // The picture under the caption of its time; false (and nothing shown) once the user closed
  // the window. The bitmap stays the caller's.
  bool ShowPicture(const TBitmap24& bitmap, int frameNumber, int64_t timeUs);

  int FrameNumber() const { return frameNumber_; }

 private:
  TPreviewWindowFactory factory_;
  std::unique_ptr<TPreviewWindow> window_;  // main thread only
  // Written in the main thread while the worker waits for it, read by the worker afterwards.
  bool closed_ = false;
  int frameNumber_ = 0;  // worker thread
};

}  // namespace marten
