#include "app/FocusRing.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QPainter>

namespace marten {

TFocusRing::TFocusRing(QWidget* window) : QWidget(window) {
  setObjectName(QStringLiteral("focusRing"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  hide();
  // Every focus change passes the application; the reason comes with the focus-in event.
  qApp->installEventFilter(this);
}

bool TFocusRing::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::FocusIn: {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget && widget->window() == window() && widget != this) {
        FocusChanged(widget, static_cast<QFocusEvent*>(event)->reason());
      }
      break;
    }
    case QEvent::FocusOut:
      if (watched == target_) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Another window or a menu for a while: the ring waits for the focus to come back.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) hide();
      }
      break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Hide:
    case QEvent::Show:
      if (watched == target_) Place();
      break;
    default:
      break;
  }
  return false;
}

void TFocusRing::FocusChanged(QWidget* now, Qt::FocusReason reason) {
  // A composite control (an editable box, a spin box) has its focus in an inner edit: the ring
  // goes around the whole control.
  QWidget* shown = now;
  if (now->focusProxy() == nullptr && now->parentWidget() &&
      now->parentWidget()->focusProxy() == now) {
    shown = now->parentWidget();
  }
  target_ = shown;
  if (reason == Qt::MouseFocusReason) {
    hide();
    return;
  }
  if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) {
    // Back in the window: as it was before.
    if (!isVisible()) return;
  }
  Place();
}

void TFocusRing::Place() {
  if (!target_ || !target_->isVisible()) {
    hide();
    return;
  }
  const QRect around(target_->mapTo(window(), QPoint(0, 0)), target_->size());
  setGeometry(around.adjusted(-kWidth - 1, -kWidth - 1, kWidth + 1, kWidth + 1));
  // Only the frame: the control under it stays visible and takes the clicks.
  QRegion frame(rect());
  frame -= QRegion(rect().adjusted(kWidth, kWidth, -kWidth, -kWidth));
  setMask(frame);
  show();
  raise();
}

void TFocusRing::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kColour);
}

}  // namespace marten
