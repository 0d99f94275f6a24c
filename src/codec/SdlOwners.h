// One RAII owner per SDL object kind the program creates.
#pragma once

#include <SDL2/SDL.h>

#include "base/Releaser.h"

namespace marten {

using SdlWindowPtr = Owned<SDL_Window, SDL_DestroyWindow>;
using SdlRendererPtr = Owned<SDL_Renderer, SDL_DestroyRenderer>;
using SdlTexturePtr = Owned<SDL_Texture, SDL_DestroyTexture>;
using SdlSurfacePtr = Owned<SDL_Surface, SDL_FreeSurface>;

// Put at the top of a thread body that may call SDL: SDL frees its per-thread data (its error
// text, for one) by itself only in threads it created.
struct TSdlThreadCleanup {
  TSdlThreadCleanup() = default;
  ~TSdlThreadCleanup() { SDL_TLSCleanup(); }
  TSdlThreadCleanup(const TSdlThreadCleanup&) = delete;
  TSdlThreadCleanup& operator=(const TSdlThreadCleanup&) = delete;
};

}  // namespace marten
