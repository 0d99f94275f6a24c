// One RAII owner per SDL object kind the program creates.
#pragma once

#include <SDL2/SDL.h>

#include <memory>

namespace marten {

struct SdlWindowDeleter {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
struct SdlRendererDeleter {
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};
struct SdlTextureDeleter {
  void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
struct SdlSurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};

using SdlWindowPtr = std::unique_ptr<SDL_Window, SdlWindowDeleter>;
using SdlRendererPtr = std::unique_ptr<SDL_Renderer, SdlRendererDeleter>;
using SdlTexturePtr = std::unique_ptr<SDL_Texture, SdlTextureDeleter>;
using SdlSurfacePtr = std::unique_ptr<SDL_Surface, SdlSurfaceDeleter>;

// Put at the top of a thread body that may call SDL: SDL frees its per-thread data (its error
// text, for one) by itself only in threads it created.
struct TSdlThreadCleanup {
  TSdlThreadCleanup() = default;
  ~TSdlThreadCleanup() { SDL_TLSCleanup(); }
  TSdlThreadCleanup(const TSdlThreadCleanup&) = delete;
  TSdlThreadCleanup& operator=(const TSdlThreadCleanup&) = delete;
};

}  // namespace marten
