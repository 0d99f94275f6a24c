// A ring drawn around the control that has the keyboard focus in one window, whatever the
// control draws itself: flat and owner-drawn controls (tool buttons, the file list, track bars)
// show nothing of their own. It is shown while the focus came by keyboard (Tab, a shortcut) and
// hidden after a click, where the pointer already says where the user is.
#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

namespace marten {

class TFocusRing : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 2;
  static inline const QColor kColour{0xFF, 0x8C, 0x00};  // dark orange: seen on blue and white

  // Follows the focus inside window, of which it becomes a child. GUI thread.
  explicit TFocusRing(QWidget* window);

  // The control the ring is around; null while hidden.
  QWidget* Target() const { return isVisible() ? target_.data() : nullptr; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FocusChanged(QWidget* now, Qt::FocusReason reason);
  void Place();

  QPointer<QWidget> target_;
};

}  // namespace marten
