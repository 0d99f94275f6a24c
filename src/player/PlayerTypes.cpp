#include "player/PlayerTypes.h"

namespace marten {

const char* AudioDriverName(TAudioDriver driver) {
  switch (driver) {
    case adDirectSound:
      return "pulseaudio";
    case adWaveOut:
      return "alsa";
    default:
      return nullptr;
  }
}

const char* VideoDriverName(TVideoDriver driver) {
  switch (driver) {
    case vdDirectDraw:
      return "x11";
    case vdGDI:
      return "wayland";
    default:
      return nullptr;
  }
}

}  // namespace marten
