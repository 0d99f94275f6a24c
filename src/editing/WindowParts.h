// Small makers shared by the editing windows, which build their controls by hand at the
// positions of their design.
#pragma once

#include <QLatin1String>
#include <cstdint>
#include <mutex>

#include "base/Bitmap24.h"


namespace marten {

template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QLatin1String(name));
  return widget;
}

// The player's newest picture, handed from its video thread to a window's refresh timer. One
// mutex guards it all, and neither side holds it for more than a copy: the player's hook never
// waits for the window.
class TLatestPicture {
 public:
  // GUI thread: pictures are kept while playing, not while stopped or paused.
  void SetTaking(bool taking);
  // The player's video thread: keeps a copy of the picture shown at ptsUs.
  void Put(const TBitmap24& picture, int64_t ptsUs);
  // GUI thread: false when nothing came after serial; else the newest picture and its time,
  // with serial moved on to it.
  bool TakeNewer(uint64_t& serial, TBitmap24& picture, int64_t& ptsUs);

 private:
  std::mutex mutex_;  // guards every field below
  bool taking_ = false;
  TBitmap24 picture_;
  int64_t ptsUs_ = 0;
  uint64_t serial_ = 0;  // of the newest picture; 0 before the first
};

}  // namespace marten
