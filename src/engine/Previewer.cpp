#include "engine/Previewer.h"

#include "base/MainThreadQueue.h"
#include "codec/CodecUtils.h"

namespace marten {

TPreviewer::TPreviewer(TPreviewWindowFactory factory) : factory_(std::move(factory)) {
  if (!factory_) factory_ = MakeSdlPreviewWindow;
}

TPreviewer::~TPreviewer() {
  if (!window_) return;
  try {
    InvokeInMainThread([this] { window_.reset(); });
  } catch (...) {
    // A window that fails to close leaves nothing to do for the job.
  }
}

bool TPreviewer::ShowPicture(const TBitmap24& bitmap, int frameNumber, int64_t timeUs) {
  if (closed_) return false;
  frameNumber_ = frameNumber;
  const std::string caption = TimeText(timeUs);
  // Runs in the main thread; this thread waits for it.
  InvokeInMainThread([&] {
    try {
      if (!window_) window_ = factory_();
      closed_ = !window_ || !window_->Show(bitmap, caption);
    } catch (...) {
      closed_ = true;  // a window that fails ends the preview, not the job
    }
  });
  return !closed_;
}

}  // namespace marten
