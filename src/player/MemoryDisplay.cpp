/*
 * Records in memory, under one mutex, what the player asks a display to do, so that tests can read
 * it back later through getters that return copies. SetMode appends each accepted size to the mode
 * list and clears the closed flag. ShowPicture first runs the optional show hook, then appends a
 * picture record, with a packed copy of the luma plane when keeping is on. DrawLines counts
 * batches and keeps only the newest one. Fill and Update record nothing.
 */
#include "player/MemoryDisplay.h"

#include <cstring>

namespace marten {

void TMemoryDisplay::SetKeepPictures(bool keep) {
  std::lock_guard lock(mutex_);
  keepPictures_ = keep;
}

void TMemoryDisplay::SetOnShow(std::function<void(const AVFrame&, const TRect&)> onShow) {
  std::lock_guard lock(mutex_);
  onShow_ = std::move(onShow);
}

void TMemoryDisplay::SetClientSize(TSize size) {
  std::lock_guard lock(mutex_);
  clientSize_ = size;
}

TDisplayListener* TMemoryDisplay::Listener() const {
  std::lock_guard lock(mutex_);
  return listener_;
}

std::vector<TShownPicture> TMemoryDisplay::Pictures() const {
  std::lock_guard lock(mutex_);
  return pictures_;
}

int TMemoryDisplay::PictureCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(pictures_.size());
}

std::vector<TSize> TMemoryDisplay::Modes() const {
  std::lock_guard lock(mutex_);
  return modes_;
}

TSize TMemoryDisplay::Size() const {
  std::lock_guard lock(mutex_);
  return size_;
}

int TMemoryDisplay::LineBatchCount() const {
  std::lock_guard lock(mutex_);
  return lineBatches_;
}

std::vector<TRect> TMemoryDisplay::LastLines() const {
  std::lock_guard lock(mutex_);
  return lastLines_;
}

bool TMemoryDisplay::Closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

void TMemoryDisplay::Attach(TDisplayListener* listener) {
  std::lock_guard lock(mutex_);
  listener_ = listener;
}

TSize TMemoryDisplay::ClientSize() const {
  std::lock_guard lock(mutex_);
  return clientSize_;
}

bool TMemoryDisplay::SetMode(int width, int height, TSize& obtained) {
  std::lock_guard lock(mutex_);
  // Non-positive sizes are refused and leave the size, the mode list, the closed flag and obtained
  // unchanged.
  if (width <= 0 || height <= 0) return false;
  size_ = {width, height};
  modes_.push_back(size_);
  // A later mode reopens the display, so Closed() is true only when Close came after the latest
  // successful SetMode.
  closed_ = false;
  obtained = size_;
  return true;
}

void TMemoryDisplay::ShowPicture(const AVFrame& picture, const TRect& rect) {
  // The hook is copied under the lock and called without it; std::mutex is not recursive, so a
  // hook that calls Pictures() or another getter would otherwise deadlock.
  std::function<void(const AVFrame&, const TRect&)> onShow;
  {
    std::lock_guard lock(mutex_);
    onShow = onShow_;
  }
  if (onShow) onShow(picture, rect);
  TShownPicture shown{picture.pts, rect, picture.width, picture.height, {}};
  std::lock_guard lock(mutex_);
  if (keepPictures_) {
    // Rows are copied one by one because linesize[0] may exceed the width. With width 6 and
    // linesize 8, row 2 is read from offset 16 and written at offset 12.
    shown.Luma.resize(static_cast<size_t>(picture.width) * picture.height);
    for (int y = 0; y < picture.height; ++y) {
      std::memcpy(shown.Luma.data() + static_cast<size_t>(y) * picture.width,
                  picture.data[0] + static_cast<ptrdiff_t>(y) * picture.linesize[0],
                  static_cast<size_t>(picture.width));
    }
  }
  pictures_.push_back(std::move(shown));
}

void TMemoryDisplay::Fill(const TRect&, TRgb) {}

void TMemoryDisplay::DrawLines(const std::vector<TRect>& lines, TRgb) {
  std::lock_guard lock(mutex_);
  ++lineBatches_;
  lastLines_ = lines;
}

void TMemoryDisplay::Update(const TRect&) {}

void TMemoryDisplay::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
}

}  // namespace marten
