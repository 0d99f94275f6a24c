/*
 * Draws the player's pictures and waveform in an SDL window through a single renderer. Everything
 * is drawn first into a target texture, the canvas, which Update copies to the window and
 * presents, so what was drawn earlier stays visible after a partial redraw. SetMode creates the
 * window and renderer on first use and only resizes later, but remakes the canvas every time.
 * ShowPicture uploads planar YUV frames into a streaming texture that is kept while the picture
 * size stays the same. Pump turns SDL events into listener calls, and Close releases textures,
 * renderer and window in that order.
 */
#include "player/SdlWindowDisplay.h"

namespace marten {
namespace {

SDL_Rect ToSdl(const TRect& r) {
  return {r.X, r.Y, r.Width, r.Height};
}

}  // namespace

TSdlWindowDisplay::~TSdlWindowDisplay() {
  Close();
}

void TSdlWindowDisplay::Attach(TDisplayListener* listener) {
  // Pump reads the listener under the same mutex, so it can be attached from another thread.
  std::lock_guard lock(listenerMutex_);
  listener_ = listener;
}

TDisplayListener* TSdlWindowDisplay::CurrentListener() {
  std::lock_guard lock(listenerMutex_);
  return listener_;
}

bool TSdlWindowDisplay::SetMode(int width, int height, TSize& obtained) {
  // Non-positive sizes are refused before SDL is asked.
  if (width <= 0 || height <= 0) return false;
  if (!window_) {
    window_.reset(SDL_CreateWindow(kTitle, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                   height, SDL_WINDOW_RESIZABLE));
    if (!window_) return false;
    // Render-target support is needed for the canvas; a software renderer is the fallback.
    renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_TARGETTEXTURE));
    if (!renderer_) {
      renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
    }
    if (!renderer_) {
      Close();
      return false;
    }
  } else {
    SDL_SetWindowSize(window_.get(), width, height);
  }
  // The window may not take the exact size asked for, so the canvas follows the size it reports.
  SDL_GetWindowSize(window_.get(), &obtained.Width, &obtained.Height);
  canvas_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                  obtained.Width, obtained.Height));
  if (!canvas_) return false;
  // A new canvas starts out black.
  Fill({0, 0, obtained.Width, obtained.Height}, kBlack);
  return true;
}

void TSdlWindowDisplay::ShowPicture(const AVFrame& picture, const TRect& rect) {
  if (!canvas_) return;
  // The texture is remade only when the picture size changes.
  if (!picture_ || pictureWidth_ != picture.width || pictureHeight_ != picture.height) {
    picture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_IYUV,
                                     SDL_TEXTUREACCESS_STREAMING, picture.width, picture.height));
    pictureWidth_ = picture.width;
    pictureHeight_ = picture.height;
    if (!picture_) return;
  }
  SDL_UpdateYUVTexture(picture_.get(), nullptr, picture.data[0], picture.linesize[0],
                       picture.data[1], picture.linesize[1], picture.data[2], picture.linesize[2]);
  SDL_SetRenderTarget(renderer_.get(), canvas_.get());
  const SDL_Rect target = ToSdl(rect);
  SDL_RenderCopy(renderer_.get(), picture_.get(), nullptr, &target);
}

void TSdlWindowDisplay::Fill(const TRect& rect, TRgb color) {
  if (!canvas_) return;
  SDL_SetRenderTarget(renderer_.get(), canvas_.get());
  SDL_SetRenderDrawColor(renderer_.get(), color.Red, color.Green, color.Blue, 255);
  const SDL_Rect r = ToSdl(rect);
  SDL_RenderFillRect(renderer_.get(), &r);
}

void TSdlWindowDisplay::DrawLines(const std::vector<TRect>& lines, TRgb color) {
  if (!canvas_ || lines.empty()) return;
  std::vector<SDL_Rect> rects;
  rects.reserve(lines.size());
  for (const TRect& line : lines) rects.push_back(ToSdl(line));
  SDL_SetRenderTarget(renderer_.get(), canvas_.get());
  SDL_SetRenderDrawColor(renderer_.get(), color.Red, color.Green, color.Blue, 255);
  SDL_RenderFillRects(renderer_.get(), rects.data(), static_cast<int>(rects.size()));
}

// The canvas keeps everything drawn so far; the window shows a copy of it.
void TSdlWindowDisplay::Update(const TRect&) {
  if (!canvas_) return;
  SDL_SetRenderTarget(renderer_.get(), nullptr);
  SDL_RenderCopy(renderer_.get(), canvas_.get(), nullptr, nullptr);
  SDL_RenderPresent(renderer_.get());
}

void TSdlWindowDisplay::Pump() {
  if (!window_) return;
  const Uint32 id = SDL_GetWindowID(window_.get());
  TDisplayListener* listener = CurrentListener();
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    // Events are drained even without a listener so the queue does not fill up.
    if (!listener) continue;
    if (event.type == SDL_QUIT) {
      listener->DisplayCloseRequested();
    } else if (event.type == SDL_WINDOWEVENT && event.window.windowID == id) {
      switch (event.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          listener->DisplayResized(event.window.data1, event.window.data2);
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          listener->DisplayExposed();
          break;
        case SDL_WINDOWEVENT_CLOSE:
          listener->DisplayCloseRequested();
          break;
        default:
          break;
      }
    }
  }
}

// Releases in reverse order of creation, since textures belong to the renderer and the renderer to
// the window.
void TSdlWindowDisplay::Close() {
  picture_.reset();
  canvas_.reset();
  renderer_.reset();
  window_.reset();
  pictureWidth_ = pictureHeight_ = 0;
}

}  // namespace marten
