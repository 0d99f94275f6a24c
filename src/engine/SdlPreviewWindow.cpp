#include "engine/SdlPreviewWindow.h"

#include "codec/CodecLogger.h"

namespace marten {
namespace {

// A press anywhere in the window moves it, as a press on a caption would.
SDL_HitTestResult SDLCALL DragAnywhere(SDL_Window*, const SDL_Point*, void*) {
  return SDL_HITTEST_DRAGGABLE;
}

}  // namespace

std::unique_ptr<TPreviewWindow> MakeSdlPreviewWindow() {
  return std::make_unique<TSdlPreviewWindow>();
}

TSdlPreviewWindow::~TSdlPreviewWindow() {
  if (window_) {
    SDL_DelEventWatch(WatchEvents, this);
    window_.reset();
  }
  if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

int SDLCALL TSdlPreviewWindow::WatchEvents(void* self, SDL_Event* event) {
  auto* w = static_cast<TSdlPreviewWindow*>(self);
  if (event->type == SDL_WINDOWEVENT && event->window.windowID == w->windowId_ &&
      event->window.event == SDL_WINDOWEVENT_CLOSE) {
    w->closed_ = true;
  }
  return 0;
}

int SDLCALL TSdlPreviewWindow::OwnEvent(void* self, SDL_Event* event) {
  const auto* w = static_cast<TSdlPreviewWindow*>(self);
  const bool own = (event->type == SDL_WINDOWEVENT && event->window.windowID == w->windowId_) ||
                   ((event->type == SDL_MOUSEMOTION || event->type == SDL_MOUSEBUTTONDOWN ||
                     event->type == SDL_MOUSEBUTTONUP) &&
                    event->button.windowID == w->windowId_);
  return own ? 0 : 1;  // 0 takes the event off the queue
}

bool TSdlPreviewWindow::Open(const TBitmap24& bitmap, const std::string& caption) {
  if (!videoStarted_) {
    // As the player: the host's signal handlers stay.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) < 0) {
      CodecLogFmt(this, llError, "Cannot open the preview window: %s", SDL_GetError());
      return false;
    }
    videoStarted_ = true;
  }
  window_.reset(SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 bitmap.Width(), bitmap.Height(),
                                 SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_UTILITY));
  if (!window_) {
    CodecLogFmt(this, llError, "Cannot open the preview window: %s", SDL_GetError());
    return false;
  }
  windowId_ = SDL_GetWindowID(window_.get());
  SDL_AddEventWatch(WatchEvents, this);
  SDL_SetWindowHitTest(window_.get(), DragAnywhere, nullptr);  // where the system offers it
  return true;
}

bool TSdlPreviewWindow::Show(const TBitmap24& bitmap, const std::string& caption) {
  if (closed_) return false;
  if (!window_ && !Open(bitmap, caption)) return false;
  // Queued events reach the watch; those of this window are then taken off the queue, so
  // nobody else has to read them.
  SDL_PumpEvents();
  SDL_FilterEvents(OwnEvent, this);
  if (closed_) return false;
  SDL_SetWindowTitle(window_.get(), caption.c_str());
  int w = 0, h = 0;
  SDL_GetWindowSize(window_.get(), &w, &h);
  if (w != bitmap.Width() || h != bitmap.Height()) {
    SDL_SetWindowSize(window_.get(), bitmap.Width(), bitmap.Height());
  }
  SDL_Surface* surface = SDL_GetWindowSurface(window_.get());  // the window's own
  const SdlSurfacePtr picture(SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint8_t*>(bitmap.Bits()), bitmap.Width(), bitmap.Height(), 24, bitmap.Stride(),
      SDL_PIXELFORMAT_BGR24));
  if (surface && picture) {
    SDL_Rect at{0, 0, bitmap.Width(), bitmap.Height()};
    SDL_BlitSurface(picture.get(), nullptr, surface, &at);
    SDL_UpdateWindowSurface(window_.get());
  }
  return true;
}

}  // namespace marten
