// The one place where the converter's events enter the windows. The converter calls its handlers
// on the main thread, on worker threads or on its terminate threads; the adapter copies each
// event record (a preview picture into a QImage) and emits it as a Qt signal on the GUI thread.
// Destroying the adapter unsubscribes it, and posts still queued for it are dropped with it, so
// a closed window never receives a late event.
#pragma once

#include <QImage>
#include <QObject>

#include "app/GuiPoster.h"
#include "converter/MediaConverter.h"

namespace marten {

class TConverterAdapter : public QObject {
  Q_OBJECT

 public:
  // Subscribes to the progress, preview-picture and terminate events. GUI thread.
  explicit TConverterAdapter(TCustomMediaConverter& converter, QObject* parent = nullptr);
  ~TConverterAdapter() override;

  // Unsubscribes from the progress and terminate events; preview pictures still arrive.
  void DetachProgressAndTerminate();

  // A copy of a preview bitmap (empty for an empty bitmap).
  static QImage PictureOf(const TBitmap24& bitmap);

 signals:
  void progress(const marten::TProgressInfo& info);
  void previewPicture(int taskIndex, const QImage& picture, int frameNumber, qint64 ptsUs);
  void terminated(const marten::TTerminateInfo& info);

 private:
  TCustomMediaConverter& converter_;
  TGuiPoster poster_{this};
};

}  // namespace marten
