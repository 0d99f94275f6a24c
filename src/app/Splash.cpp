#include "app/Splash.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "app/Artwork.h"

namespace marten {

TfrmCover::TfrmCover(QWidget* mainWindow)
    // Above the main window, which the window manager brings up in front once it is shown.
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      mainWindow_(mainWindow) {
  setObjectName(QStringLiteral("frmCover"));
  setAttribute(Qt::WA_DeleteOnClose);
  const QString file = SkinFile(QStringLiteral("videocover.jpg"));
  if (QFileInfo::exists(file)) picture_.load(file);
  if (picture_.isNull()) picture_ = SplashPicture();
  timer_.setInterval(kIntervalMs);
  connect(&timer_, &QTimer::timeout, this, &TfrmCover::Tick);
}

void TfrmCover::ShowCover() {
  setFixedSize(picture_.size());
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame(QPoint(), picture_.size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  show();
  repaint();
  timer_.start();
}

void TfrmCover::Tick() {
  if (!mainWindow_ || mainWindow_->isVisible()) {
    timer_.stop();
    close();
  }
}

void TfrmCover::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(rect(), picture_);
}

}  // namespace marten
