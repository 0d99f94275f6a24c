#include "app/ConverterAdapter.h"

#include "app/BitmapImage.h"

namespace marten {

TConverterAdapter::TConverterAdapter(TCustomMediaConverter& converter, QObject* parent)
    : QObject(parent), converter_(converter) {
  // Each handler runs on the thread the converter chooses and only copies and posts.
  converter_.SetOnProgress([this, post = poster_](TCustomMediaConverter*, PProgressInfo info) {
    post.Run([this, copy = *info] { emit progress(copy); });
  });
  converter_.SetOnPreviewBitmap(
      [this, post = poster_](TCustomMediaConverter*, const TPreviewInfo& info) {
        if (!info.Bitmap) return;
        post.Run([this, task = info.TaskIndex, picture = PictureOf(*info.Bitmap),
                  frame = info.FrameNumber,
                  pts = info.PTS] { emit previewPicture(task, picture, frame, pts); });
      });
  converter_.SetOnTerminate(
      [this, post = poster_](TCustomMediaConverter*, const TTerminateInfo& info) {
        post.Run([this, copy = info] { emit terminated(copy); });
      });
}

TConverterAdapter::~TConverterAdapter() {
  poster_.Close();
  // Setting a handler waits for a running one of the same event, so none runs after this.
  DetachProgressAndTerminate();
  converter_.SetOnPreviewBitmap(nullptr);
}

void TConverterAdapter::DetachProgressAndTerminate() {
  converter_.SetOnProgress(nullptr);
  converter_.SetOnTerminate(nullptr);
}

QImage TConverterAdapter::PictureOf(const TBitmap24& bitmap) {
  return ImageOfBitmap(bitmap);
}

}  // namespace marten
