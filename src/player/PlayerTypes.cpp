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

const char* PlayStateName(TPlayState state) {
  switch (state) {
    case psPlay:
      return "psPlay";
    case psPause:
      return "psPause";
    case psResume:
      return "psResume";
    case psStep:
      return "psStep";
    case psStop:
      return "psStop";
    case psEnd:
      return "psEnd";
  }
  return "unknown";
}

}  // namespace marten
