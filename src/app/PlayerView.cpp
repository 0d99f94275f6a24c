#include "app/PlayerView.h"

#include <QImage>
#include <QPainter>
#include <QResizeEvent>

namespace marten {

TPlayerView::TPlayerView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("playerView"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The player's event-loop thread, after each published picture and when the player lets go.
  display_ = std::make_unique<TBufferedDisplay>([this, post = poster_, asked = repaintAsked_] {
    if (asked->exchange(true)) return;
    post.Run([this, asked] {
      asked->store(false);
      update();
    });
  });
  display_->SetClientSize({width(), height()});
}

TPlayerView::~TPlayerView() { poster_.Close(); }

void TPlayerView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  // A stopped player leaves the panel black, as before the first file.
  if (display_->Closed()) return;
  display_->ReadLatest([&](const TDisplayPicture& picture) {
    if (picture.Width <= 0 || picture.Height <= 0) return;
    // The canvas already holds the picture in its place, the waveform or the black around them.
    const QImage canvas(reinterpret_cast<const uchar*>(picture.Pixels.data()), picture.Width,
                        picture.Height, picture.Width * 4, QImage::Format_RGB32);
    const QRect source(0, 0, picture.Width, picture.Height);
    // Until the player draws at the new size after a resize, the old canvas is stretched.
    painter.drawImage(source.size() == size() ? source : rect(), canvas, source);
    paintedSerial_ = picture.Serial;
  });
}

void TPlayerView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  display_->SetClientSize({event->size().width(), event->size().height()});
}

}  // namespace marten
