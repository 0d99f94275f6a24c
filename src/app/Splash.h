// The splash window TfrmCover: a borderless picture in the middle of the screen, shown while the
// main window comes up. It closes itself at the first tick of its 2000 ms timer at which the main
// window is showing, never earlier.
#pragma once

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace marten {

class TfrmCover : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kIntervalMs = 2000;

  // Loads skin/videocover.jpg when the data folder has it, else keeps the built-in picture.
  // Frees itself when closed.
  explicit TfrmCover(QWidget* mainWindow);

  const QImage& Picture() const { return picture_; }
  QTimer& Timer() { return timer_; }

  // Shows the splash without modality, sized to its picture, and paints it at once.
  void ShowCover();

 public slots:
  // One timer tick: closes the splash when the main window is showing (or gone).
  void Tick();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<QWidget> mainWindow_;
  QImage picture_;
  QTimer timer_;
};

}  // namespace marten
