// The player's own window, titled "DEDadiru", used when the host gives no display. Everything
// runs in the player's event-loop thread; the SDL video subsystem is initialised by the player.
#pragma once

#include <SDL2/SDL.h>

#include <mutex>

#include "codec/SdlOwners.h"
#include "player/PlayerDisplay.h"

namespace marten {

class TSdlWindowDisplay : public TPlayerDisplay {
 public:
  static constexpr const char* kTitle = "DEDadiru";

  TSdlWindowDisplay() = default;
  ~TSdlWindowDisplay() override;

  SDL_Window* Window() const { return window_.get(); }

  void Attach(TDisplayListener* listener) override;
  TSize ClientSize() const override { return {}; }
  bool SetMode(int width, int height, TSize& obtained) override;
  void ShowPicture(const AVFrame& picture, const TRect& rect) override;
  void Fill(const TRect& rect, TRgb color) override;
  void DrawLines(const std::vector<TRect>& lines, TRgb color) override;
  void Update(const TRect& rect) override;
  void Pump() override;
  void Close() override;

 private:
  TDisplayListener* CurrentListener();

  std::mutex listenerMutex_;  // guards listener_
  TDisplayListener* listener_ = nullptr;

  // Declared in the order they depend on each other, so they go in the reverse one.
  SdlWindowPtr window_;
  SdlRendererPtr renderer_;
  SdlTexturePtr canvas_;   // what was drawn; kept between updates
  SdlTexturePtr picture_;  // the last picture's planes
  int pictureWidth_ = 0;
  int pictureHeight_ = 0;
};

}  // namespace marten
