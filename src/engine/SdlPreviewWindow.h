// The preview window of a job when the application provides none: an SDL window.
#pragma once

#include <SDL2/SDL.h>

#include <atomic>
#include <cstdint>

#include "codec/SdlOwners.h"
#include "engine/Previewer.h"

namespace marten {

class TSdlPreviewWindow : public TPreviewWindow {
 public:
  TSdlPreviewWindow() = default;
  ~TSdlPreviewWindow() override;
  TSdlPreviewWindow(const TSdlPreviewWindow&) = delete;
  TSdlPreviewWindow& operator=(const TSdlPreviewWindow&) = delete;

  bool Show(const TBitmap24& bitmap, const std::string& caption) override;

  // The window once shown, else null.
  SDL_Window* Window() const { return window_.get(); }

 private:
  bool Open(const TBitmap24& bitmap, const std::string& caption);
  // Every SDL event passes here, in the thread that queues it.
  static int SDLCALL WatchEvents(void* self, SDL_Event* event);
  static int SDLCALL OwnEvent(void* self, SDL_Event* event);

  bool videoStarted_ = false;
  SdlWindowPtr window_;
  uint32_t windowId_ = 0;
  std::atomic<bool> closed_{false};  // set by the event watch
};

}  // namespace marten
