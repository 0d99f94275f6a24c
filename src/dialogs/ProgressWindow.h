// The progress window TfrmProgress: shown modally by a batch's start, it starts the converter's
// tasks one at a time, shows the running task's preview picture, times, size, place in the batch
// and file, offers Pause, Resume, Cancel and a snapshot of the preview, and holds the two
// after-batch choices (open the output folder, shut the computer down). Closing it in any way
// stops the converter and waits for it.
#pragma once

#include <QDialog>
#include <QImage>

#include "converter/MediaConverter.h"
#include "dialogs/ProgressTexts.h"
#include "profiles/GlobalObject.h"
#include "profiles/MessageService.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;

namespace marten {

// imgPreview: the picture area, filled with RGB A6 CA F0 and showing the latest preview picture
// fitted into it.
class TPreviewCanvas : public QWidget {
 public:
  static constexpr QSize kSize{372, 210};
  static QColor Background() { return QColor(0xA6, 0xCA, 0xF0); }

  explicit TPreviewCanvas(QWidget* parent);
  void Clear();
  void Draw(const QImage& frame);
  // What the area shows now, background included.
  const QImage& Picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
};

class TfrmProgress : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 420;
  static constexpr int kHeight = 460;
  static constexpr int kRefreshMs = 100;

  // previewFrame is the batch's latest preview picture; it and the converter outlive the window.
  TfrmProgress(TCustomMediaConverter& converter, const QImage& previewFrame,
               const TGlobalObject& global, TMessageService& messages, QWidget* parent);

  // Shows the window modally, reset ("Open the output folder after conversion" checked again,
  // Pause on, Resume off, texts and picture cleared), and starts the tasks one at a time. Returns
  // at once; the batch's end closes the window.
  void Open();
  // Open in two steps, for a batch whose tasks are still being queued when the window shows:
  // Pause stays off until Run starts the tasks.
  void ShowPreparing();
  void Run();
  // The texts of a progress report; a negative percentage leaves the bar as it is.
  void ShowProgress(const TProgressTexts& texts);
  void SetBar(int percent);
  bool Paused() const { return paused_; }

  // Stops the converter (waiting for it) and the refresh, then closes: Cancel, Escape, the close
  // box and the batch's end all come here.
  void done(int result) override;

  void btnPauseClick();
  void btnResumeClick();
  // Writes the snapshot files of the preview (full size and as shown); nothing without a
  // picture. The folder is not opened.
  void imgbtnSnapClick();

  TPreviewCanvas* imgPreview;
  QLabel* lblTime;
  QLabel* lblLength;
  QLabel* lblSize;
  QLabel* lblProgress;
  QLabel* lblOutput;
  QLabel* lblSpeed;
  QLabel* lblTimeLeft;
  QProgressBar* progbarFile;
  QCheckBox* ckShutDown;
  QCheckBox* ckOpen;
  QToolButton* imgbtnSnap;
  QPushButton* btnPause;
  QPushButton* btnResume;
  QPushButton* btnCancel;
  QTimer* Timer1;

 signals:
  void pausedChanged(bool paused);

 private:
  void Reset();
  void Timer1Timer();
  void SetPaused(bool paused);

  TCustomMediaConverter& converter_;
  const QImage& previewFrame_;
  const TGlobalObject& global_;
  TMessageService& messages_;
  qint64 shownFrame_ = 0;  // cacheKey of the picture drawn last
  bool paused_ = false;
};

}  // namespace marten
