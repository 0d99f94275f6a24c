// What a conversion draws into each decoded picture of a file: its picture effects, then each
// watermark that is due at the picture's time, in order, later ones on top. The drawing of text
// and the reading of image files come from a TWaterMarkRenderer (Qt's, beside the windows), so
// that this rule stays free of any toolkit and marten-convert and the application share it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/BandHelper.h"
#include "base/Bitmap24.h"
#include "editing/PictureEffects.h"
#include "jobrecord/WaterMarkRecord.h"
#include "profiles/TaskPlanning.h"

namespace marten {

// A watermark is due in the whole seconds StartSec..EndSec, both included; the picture's second
// is its time in microseconds div 1,000,000.
bool WaterMarkDue(const TWmRec& mark, int64_t ptsUs);

// A text watermark without text or an image watermark without a file draws nothing.
bool WaterMarkDraws(const TWmRec& mark);

struct TFrameDecor {
  TPictureEffects Effects;
  // Their places count in the upright picture, which the stored one shows after Rotation.
  std::vector<TWmRec> WaterMarks;
  int Rotation = 0;  // the clockwise turn that stands the decoded pictures up: 0, 90, 180, 270

  bool Neutral() const;
};

// Text drawing and image reading. Called from conversion worker threads, several at once.
class TWaterMarkRenderer {
 public:
  virtual ~TWaterMarkRenderer() = default;
  // Draws mark's Text in its font and colour over what box holds, without a background of its
  // own, the text's top-left corner at (originX, originY) of box.
  virtual void DrawText(const TWmRec& mark, TBitmap24& box, int originX, int originY) const = 0;
  // The picture of an image file at its own size; throws std::runtime_error with the reason when
  // it cannot be read.
  virtual TBitmap24 LoadImage(const std::string& file) const = 0;
};

// The drawing of one task: keeps what does not depend on the picture (a text box on an opaque
// background, a loaded image) from one picture to the next. Not thread-safe; one task's worker.
class TFrameDecorator {
 public:
  // renderer may be null when decor has no watermark that draws; it outlives this object.
  TFrameDecorator(std::shared_ptr<const TFrameDecor> decor, const TWaterMarkRenderer* renderer);

  // Draws into frame, the picture at ptsUs; true when anything was drawn. Throws
  // std::runtime_error when an image cannot be read, with frame then partly drawn (the caller
  // leaves the picture as it was); the next picture tries again.
  bool Draw(TBitmap24& frame, int64_t ptsUs);

 private:
  void ApplyEffects(TBitmap24& frame);
  bool DrawWaterMarks(TBitmap24& frame, int64_t ptsUs);
  bool DrawText(const TWmRec& mark, size_t index, TBitmap24& frame);

  std::shared_ptr<const TFrameDecor> decor_;
  const TWaterMarkRenderer* renderer_;
  // By watermark: a loaded image, or the visible part of a text box on an opaque background.
  std::vector<std::optional<TBitmap24>> cache_;
  TBitmap24 box_;                         // the text box of a transparent background, reused
  std::optional<TEffectsLevels> levels_;  // made at the first picture with effects
  // Does the effects' lower band; started at the first picture large enough to share.
  std::unique_ptr<TBandHelper> helper_;
};

// The conversion hook of a batch: what each task draws. SetTask and Clear in the main thread
// while the tasks are queued; Draw in the task's worker thread.
class TConversionDrawing {
 public:
  explicit TConversionDrawing(std::shared_ptr<const TWaterMarkRenderer> renderer);

  void SetTask(int taskIndex, TFrameDecor decor);
  void Clear();

  // False when the task draws nothing into this picture (no change to copy back); throws as
  // TFrameDecorator::Draw.
  bool Draw(int taskIndex, TBitmap24& frame, int64_t ptsUs);

 private:
  std::shared_ptr<const TWaterMarkRenderer> renderer_;
  std::mutex mutex_;
  // Guarded by mutex_; a decorator itself is used by its task's worker only, outside the lock.
  std::map<int, std::shared_ptr<TFrameDecorator>> tasks_;
};

}  // namespace marten
