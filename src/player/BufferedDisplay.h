// A display for hosts that paint in their own thread: a Qt widget may paint only in the GUI
// thread, and its size belongs to the layout. The player draws into a back canvas in its
// event-loop thread; each Update copies the canvas into the front picture and tells the host,
// which reads the front picture when it paints. Reading and publishing take the same lock, so a
// reader never sees half of one picture and half of the next.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "codec/FFmpeg.h"
#include "player/PlayerDisplay.h"

namespace marten {

struct TDisplayPicture {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Pixels;  // Width x Height, rows packed, 0xffRRGGBB (Qt's RGB32)
  int64_t Pts = -1;              // microseconds, of the last video picture drawn; -1 none
  TRect PictureRect;             // where that picture lies
  std::vector<TRect> Lines;      // the waveform lines of the last drawing (audio-only files)
  uint64_t Serial = 0;           // 1 for the first picture published, then counting up
};

class TBufferedDisplay : public TPlayerDisplay {
 public:
  // Runs in the player's event-loop thread after each published picture and when the player
  // lets the display go, with no lock held. It should only ask the host to repaint (a queued
  // call into the GUI thread), never wait for the host.
  using TOnChanged = std::function<void()>;
  explicit TBufferedDisplay(TOnChanged onChanged = {});

  // Host, main thread (the thread the player is opened and closed in): the size of its drawing
  // area. The attached player is told and draws at that size from then on.
  void SetClientSize(TSize size);
  // Any thread: calls read with the latest picture, holding the lock for the call (keep it to a
  // paint or a copy). False, without calling, before the first picture.
  bool ReadLatest(const std::function<void(const TDisplayPicture&)>& read) const;
  // Any thread: a copy of the latest picture (Serial 0 before the first).
  TDisplayPicture Latest() const;
  // True once the player let the display go, until it sets a mode again.
  bool Closed() const;

  void Attach(TDisplayListener* listener) override;
  TSize ClientSize() const override;
  bool SetMode(int width, int height, TSize& obtained) override;
  void ShowPicture(const AVFrame& picture, const TRect& rect) override;
  void Fill(const TRect& rect, TRgb color) override;
  void DrawLines(const std::vector<TRect>& lines, TRgb color) override;
  void Update(const TRect& rect) override;
  void Close() override;

 private:
  void FillClipped(const TRect& rect, uint32_t pixel);

  const TOnChanged onChanged_;
  // Event-loop thread only: the canvas drawn into and the scaler that draws pictures.
  TDisplayPicture back_;
  SwsContextPtr scaler_;

  mutable std::mutex mutex_;  // guards the members below
  TDisplayPicture front_;
  TSize clientSize_;
  TDisplayListener* listener_ = nullptr;
  bool closed_ = false;
};

}  // namespace marten
