/*
 * Double-buffered display: the player draws into back_ in its event-loop thread and Update copies
 * the whole canvas into front_ under mutex_, raising Serial and then calling onChanged_. Hosts
 * read front_ through ReadLatest or Latest under the same lock. SetMode has to come first: until
 * it succeeds back_.Width is 0, so Clip empties every rect and Update publishes nothing.
 * SetClientSize stores the host's size and passes any non-empty size on to the attached listener.
 */
#include "player/BufferedDisplay.h"

#include <algorithm>

namespace marten {

namespace {

// Larger areas are refused rather than allocated.
constexpr int kMaxSide = 16384;

// Packs a colour as opaque 0xffRRGGBB; Red 0x12, Green 0x34, Blue 0x56 gives 0xff123456.
uint32_t PixelOf(TRgb color) {
  return 0xff000000u | (uint32_t{color.Red} << 16) | (uint32_t{color.Green} << 8) | color.Blue;
}

// Intersects rect with the canvas and returns an empty rect when they do not overlap; {-10, 5, 30,
// 20} on a 16 x 16 canvas gives left 0, top 5, right 16, bottom 16, so {0, 5, 16, 11}.
TRect Clip(const TRect& rect, int width, int height) {
  const int left = std::max(rect.X, 0);
  const int top = std::max(rect.Y, 0);
  const int right = std::min(rect.X + rect.Width, width);
  const int bottom = std::min(rect.Y + rect.Height, height);
  if (right <= left || bottom <= top) return {};
  return {left, top, right - left, bottom - top};
}

}  // namespace

// onChanged_ may be empty; Update and Close check it before calling.
TBufferedDisplay::TBufferedDisplay(TOnChanged onChanged) : onChanged_(std::move(onChanged)) {}

// A zero size is still stored for ClientSize but is not passed to the listener.
void TBufferedDisplay::SetClientSize(TSize size) {
  TDisplayListener* listener;
  {
    std::lock_guard lock(mutex_);
    clientSize_ = size;
    listener = listener_;
  }
  // Called without the lock: the player takes its own locks. Attach runs in this same thread,
  // so the listener cannot be detached meanwhile.
  if (listener && size.Width > 0 && size.Height > 0) {
    listener->DisplayResized(size.Width, size.Height);
  }
}

bool TBufferedDisplay::ReadLatest(const std::function<void(const TDisplayPicture&)>& read) const {
  std::lock_guard lock(mutex_);
  // Serial 0 means Update has not yet published anything.
  if (front_.Serial == 0) return false;
  read(front_);
  return true;
}

TDisplayPicture TBufferedDisplay::Latest() const {
  std::lock_guard lock(mutex_);
  return front_;
}

bool TBufferedDisplay::Closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

void TBufferedDisplay::Attach(TDisplayListener* listener) {
  std::lock_guard lock(mutex_);
  listener_ = listener;
}

TSize TBufferedDisplay::ClientSize() const {
  std::lock_guard lock(mutex_);
  return clientSize_;
}

bool TBufferedDisplay::SetMode(int width, int height, TSize& obtained) {
  // Rejects empty or oversized areas before touching back_, so a refused mode leaves the previous
  // canvas intact.
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
  back_.Width = width;
  back_.Height = height;
  back_.Pixels.assign(static_cast<size_t>(width) * height, PixelOf({}));
  // A new mode forgets the previous picture and waveform, so front_ shows neither once this canvas
  // is published.
  back_.Pts = -1;
  back_.PictureRect = {};
  back_.Lines.clear();
  obtained = {width, height};
  // closed_ is read by host threads, so it alone needs the lock; back_ belongs to this thread.
  std::lock_guard lock(mutex_);
  closed_ = false;
  return true;
}

void TBufferedDisplay::ShowPicture(const AVFrame& picture, const TRect& rect) {
  // The picture is scaled to fit the visible part of rect, so a rect that extends past the canvas
  // squeezes the picture rather than cropping it.
  const TRect target = Clip(rect, back_.Width, back_.Height);
  if (target.Width == 0 || picture.width <= 0 || picture.height <= 0) return;
  // The cached context is handed over with release and taken back with reset; a null result leaves
  // scaler_ empty and the canvas untouched.
  scaler_.reset(sws_getCachedContext(
      scaler_.release(), picture.width, picture.height, static_cast<AVPixelFormat>(picture.format),
      target.Width, target.Height, AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!scaler_) return;
  // Points at the clipped rect's top-left pixel with a full canvas row as stride: for a 640-wide
  // canvas, X 10 and Y 20 start at pixel 12810 with 2560 bytes per row.
  uint8_t* destination[4] = {reinterpret_cast<uint8_t*>(
      back_.Pixels.data() + static_cast<size_t>(target.Y) * back_.Width + target.X)};
  const int strides[4] = {back_.Width * 4};
  sws_scale(scaler_.get(), picture.data, picture.linesize, 0, picture.height, destination, strides);
  back_.Pts = picture.pts;
  back_.PictureRect = target;
  // A video picture replaces any waveform, so the stored lines are dropped.
  back_.Lines.clear();
}

void TBufferedDisplay::FillClipped(const TRect& rect, uint32_t pixel) {
  const TRect r = Clip(rect, back_.Width, back_.Height);
  for (int y = r.Y; y < r.Y + r.Height; ++y) {
    auto row = back_.Pixels.begin() + static_cast<ptrdiff_t>(y) * back_.Width;
    std::fill(row + r.X, row + r.X + r.Width, pixel);
  }
}

void TBufferedDisplay::Fill(const TRect& rect, TRgb color) {
  FillClipped(rect, PixelOf(color));
}

// Each line is a rect filled in the given colour; the list is also kept so the host can read it
// from the published picture.
void TBufferedDisplay::DrawLines(const std::vector<TRect>& lines, TRgb color) {
  const uint32_t pixel = PixelOf(color);
  for (const TRect& line : lines) FillClipped(line, pixel);
  back_.Lines = lines;
}

// The whole canvas is published whatever rect says: the host repaints its area at once.
void TBufferedDisplay::Update(const TRect&) {
  // Before any successful SetMode there is nothing to publish and no change is signalled.
  if (back_.Width == 0) return;
  {
    std::lock_guard lock(mutex_);
    const uint64_t serial = front_.Serial + 1;
    front_.Width = back_.Width;
    front_.Height = back_.Height;
    front_.Pixels.assign(back_.Pixels.begin(), back_.Pixels.end());  // keeps its capacity
    front_.Pts = back_.Pts;
    front_.PictureRect = back_.PictureRect;
    front_.Lines = back_.Lines;
    front_.Serial = serial;
  }
  // Called after the lock is released, so a callback that reads the picture cannot deadlock.
  if (onChanged_) onChanged_();
}

void TBufferedDisplay::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  // front_ is kept, so the host can still paint the last picture after closing.
  if (onChanged_) onChanged_();
}

}  // namespace marten
