// A display that records the modes, pictures and waveform lines the player drew, for tests and
// benchmarks; fills and updates leave no trace.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "player/PlayerDisplay.h"

namespace marten {

struct TShownPicture {
  int64_t Pts = 0;  // microseconds from the start of the file
  TRect Rect;
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Luma;  // Width x Height, rows packed; only when pictures are kept
};

class TMemoryDisplay : public TPlayerDisplay {
 public:
  explicit TMemoryDisplay(TSize clientSize = {}) : clientSize_(clientSize) {}

  // Keep a copy of each shown picture's luma plane (small pictures only).
  void SetKeepPictures(bool keep);
  // Called in the event-loop thread for every shown picture, before it is recorded.
  void SetOnShow(std::function<void(const AVFrame&, const TRect&)> onShow);
  void SetClientSize(TSize size);

  // The player attached to this display, or null; tests raise display events through it.
  TDisplayListener* Listener() const;

  std::vector<TShownPicture> Pictures() const;
  int PictureCount() const;
  std::vector<TSize> Modes() const;  // every size set, in order
  TSize Size() const;
  int LineBatchCount() const;
  std::vector<TRect> LastLines() const;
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
  mutable std::mutex mutex_;  // guards every member below
  TSize clientSize_;
  TDisplayListener* listener_ = nullptr;
  bool keepPictures_ = false;
  std::function<void(const AVFrame&, const TRect&)> onShow_;
  std::vector<TShownPicture> pictures_;
  std::vector<TSize> modes_;
  TSize size_;
  int lineBatches_ = 0;
  std::vector<TRect> lastLines_;
  bool closed_ = false;
};

}  // namespace marten
