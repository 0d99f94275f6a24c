/*
 * Shows a task's preview pictures in a single top-level tool window, which is created on the first
 * non-empty picture and reused for every later one. The widget fixes its size to each picture,
 * paints it unscaled at its top-left corner and reports its closing through a callback. After that
 * close, TQtPreviewWindow refuses every later picture by returning false, while the closed widget
 * stays owned by window_ until the owner goes.
 */
#include "app/QtPreviewWindow.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <functional>

#include "app/BitmapImage.h"

namespace marten {

class TPreviewWindowWidget : public QWidget {
 public:
  // No parent, so it is its own top-level window; the flags give a tool frame with a caption and
  // only a close box, kept above other windows.
  explicit TPreviewWindowWidget(std::function<void()> onClose)
      : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                             Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
        onClose_(std::move(onClose)) {
    setObjectName(QStringLiteral("frmPreviewer"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Showing or updating the preview does not take the focus from the window the user is working
    // in.
    setAttribute(Qt::WA_ShowWithoutActivating);
  }

  void SetPicture(QImage picture) {
    picture_ = std::move(picture);
    // A fixed size makes the client area match each picture and keeps the user from resizing it; a
    // 640x360 picture gives a 640x360 client area.
    if (size() != picture_.size()) setFixedSize(picture_.size());
    update();
  }
  const QImage& Picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(QPoint(0, 0), picture_);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // The window manager moves it as if the caption had been grabbed; where it cannot, the
    // window follows the pointer itself.
    if (windowHandle() && windowHandle()->startSystemMove()) return;
    // The pointer's offset from the frame's corner, so that the window keeps its place under the
    // pointer instead of jumping to it.
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    dragging_ = true;
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (dragging_ && (event->buttons() & Qt::LeftButton))
      move(event->globalPosition().toPoint() - dragOffset_);
  }
  void mouseReleaseEvent(QMouseEvent*) override { dragging_ = false; }
  void closeEvent(QCloseEvent* event) override {
    QWidget::closeEvent(event);
    if (onClose_) onClose_();
  }

 private:
  std::function<void()> onClose_;
  QImage picture_;
  QPoint dragOffset_;
  bool dragging_ = false;
};

TQtPreviewWindow::TQtPreviewWindow() = default;
TQtPreviewWindow::~TQtPreviewWindow() = default;

QWidget* TQtPreviewWindow::Window() const {
  return window_.get();
}

// False tells the caller that the user closed the window; an empty bitmap is accepted and changes
// nothing, not even the caption.
bool TQtPreviewWindow::Show(const TBitmap24& bitmap, const std::string& caption) {
  if (closed_) return false;
  if (bitmap.Empty()) return true;
  const bool first = !window_;
  // The close callback only marks the window closed; the widget itself stays alive in window_.
  if (first) window_ = std::make_unique<TPreviewWindowWidget>([this] { closed_ = true; });
  window_->SetPicture(ImageOfBitmap(bitmap));
  window_->setWindowTitle(QString::fromStdString(caption));
  if (first) {
    window_->show();
    // Centred with its frame, which is known once it is shown.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect frame = window_->frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      window_->move(frame.topLeft());
    }
  }
  return true;
}

std::unique_ptr<TPreviewWindow> MakeQtPreviewWindow() {
  return std::make_unique<TQtPreviewWindow>();
}

}  // namespace marten
