#include "editing/FrameDecoration.h"

#include <algorithm>
#include <cstring>

#include "base/PictureTurn.h"
#include "editing/BlendBitmap.h"
#include "editing/PictureEffects.h"

namespace marten {

bool WaterMarkDue(const TWmRec& mark, int64_t ptsUs) {
  const int64_t second = ptsUs / 1000000;
  return mark.StartSec <= second && second <= mark.EndSec;
}

bool WaterMarkDraws(const TWmRec& mark) {
  return mark.Kind == kWaterMarkText ? !mark.Text.empty()
                                     : mark.Kind == kWaterMarkImage && !mark.ImageFile.empty();
}

bool TFrameDecor::Neutral() const {
  return Effects.Neutral() && std::none_of(WaterMarks.begin(), WaterMarks.end(), WaterMarkDraws);
}

TFrameDecorator::TFrameDecorator(std::shared_ptr<const TFrameDecor> decor,
                                 const TWaterMarkRenderer* renderer)
    : decor_(std::move(decor)), renderer_(renderer), cache_(decor_->WaterMarks.size()) {}

void TFrameDecorator::ApplyEffects(TBitmap24& frame) {
  if (decor_->Effects.Neutral()) return;
  if (!levels_) levels_.emplace(decor_->Effects);
  const TEffectsLevels& levels = *levels_;
  const int split = BandSplitRow(frame.Width(), frame.Height());
  if (split && !helper_) helper_ = MakeBandHelper();
  RunInTwoBands(helper_.get(), split, frame.Height(),
                [&](int first, int end) { levels.Apply(frame, first, end); });
}

bool TFrameDecorator::Draw(TBitmap24& frame, int64_t ptsUs) {
  ApplyEffects(frame);
  const bool drawn = !decor_->Effects.Neutral();
  if (!renderer_) return drawn;
  const int turn = decor_->Rotation;
  if (turn != 90 && turn != 180 && turn != 270) return DrawWaterMarks(frame, ptsUs) || drawn;
  const auto& marks = decor_->WaterMarks;
  if (std::none_of(marks.begin(), marks.end(), [&](const TWmRec& mark) {
        return WaterMarkDraws(mark) && WaterMarkDue(mark, ptsUs);
      })) {
    return drawn;
  }
  // Drawn on the picture as it is seen, so that texts stand upright where they were placed.
  TBitmap24 upright = TurnedBitmap(frame, turn);
  const bool marked = DrawWaterMarks(upright, ptsUs);
  if (marked) frame = TurnedBitmap(upright, 360 - turn);
  return marked || drawn;
}

bool TFrameDecorator::DrawWaterMarks(TBitmap24& frame, int64_t ptsUs) {
  bool drawn = false;
  for (size_t i = 0; i < decor_->WaterMarks.size(); ++i) {
    const TWmRec& mark = decor_->WaterMarks[i];
    if (!WaterMarkDraws(mark) || !WaterMarkDue(mark, ptsUs)) continue;
    if (mark.Kind == kWaterMarkText) {
      drawn |= DrawText(mark, i, frame);
    } else {
      // A file that cannot be read is tried again at the next picture: it may appear.
      if (!cache_[i]) cache_[i] = renderer_->LoadImage(mark.ImageFile);
      BlendBitmap(frame, *cache_[i], mark.ImageLeft, mark.ImageTop, mark.ImageAlpha);
      drawn = true;
    }
  }
  return drawn;
}

bool TFrameDecorator::DrawText(const TWmRec& mark, size_t index, TBitmap24& frame) {
  // Only the part of the box over the frame is made, so that a box of any size costs no more
  // than the frame; the text keeps its place through the origin.
  const int64_t x0 = std::max<int64_t>(0, -int64_t{mark.TextLeft});
  const int64_t y0 = std::max<int64_t>(0, -int64_t{mark.TextTop});
  const int64_t x1 = std::min<int64_t>(mark.TextWidth, int64_t{frame.Width()} - mark.TextLeft);
  const int64_t y1 = std::min<int64_t>(mark.TextHeight, int64_t{frame.Height()} - mark.TextTop);
  if (x1 <= x0 || y1 <= y0) return false;
  const int width = static_cast<int>(x1 - x0), height = static_cast<int>(y1 - y0);
  const int left = static_cast<int>(mark.TextLeft + x0), top = static_cast<int>(mark.TextTop + y0);
  const int originX = static_cast<int>(-x0), originY = static_cast<int>(-y0);
  if (mark.OpaqueBack) {
    std::optional<TBitmap24>& cached = cache_[index];
    if (!cached || cached->Width() != width || cached->Height() != height) {
      TBitmap24 box(width, height);
      box.Fill(mark.BackColor & 0xFF, (mark.BackColor >> 8) & 0xFF, (mark.BackColor >> 16) & 0xFF);
      renderer_->DrawText(mark, box, originX, originY);
      cached = std::move(box);
    }
    BlendBitmap(frame, *cached, left, top, mark.TextAlpha);
    return true;
  }
  // Under a transparent background only the glyphs differ from the frame.
  box_.SetSize(width, height);
  for (int y = 0; y < height; ++y) {
    std::memcpy(box_.Scanline(y), frame.Scanline(top + y) + static_cast<size_t>(left) * 3,
                static_cast<size_t>(width) * 3);
  }
  renderer_->DrawText(mark, box_, originX, originY);
  BlendBitmap(frame, box_, left, top, mark.TextAlpha);
  return true;
}

TConversionDrawing::TConversionDrawing(std::shared_ptr<const TWaterMarkRenderer> renderer)
    : renderer_(std::move(renderer)) {}

void TConversionDrawing::SetTask(int taskIndex, TFrameDecor decor) {
  auto decorator = std::make_shared<TFrameDecorator>(
      std::make_shared<const TFrameDecor>(std::move(decor)), renderer_.get());
  std::lock_guard lock(mutex_);
  tasks_[taskIndex] = std::move(decorator);
}

void TConversionDrawing::Clear() {
  std::lock_guard lock(mutex_);
  tasks_.clear();
}

bool TConversionDrawing::Draw(int taskIndex, TBitmap24& frame, int64_t ptsUs) {
  std::shared_ptr<TFrameDecorator> decorator;
  {
    std::lock_guard lock(mutex_);
    const auto it = tasks_.find(taskIndex);
    if (it == tasks_.end()) return false;
    decorator = it->second;
  }
  return decorator->Draw(frame, ptsUs);
}

}  // namespace marten
