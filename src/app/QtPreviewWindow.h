// A conversion's own preview window on Qt: what a task shows when its preview is on and no
// preview-picture handler takes the pictures. It stays on top of other windows, has a tool frame
// with only a close box, opens centred on the screen with a client area of the picture's size,
// shows the picture's time in its caption and moves when dragged anywhere inside.
#pragma once

#include <QImage>
#include <QPointer>
#include <memory>

#include "engine/Previewer.h"

namespace marten {

class TPreviewWindowWidget;

class TQtPreviewWindow : public TPreviewWindow {
 public:
  TQtPreviewWindow();
  // Destroys the window. Main thread, as every call.
  ~TQtPreviewWindow() override;
  TQtPreviewWindow(const TQtPreviewWindow&) = delete;
  TQtPreviewWindow& operator=(const TQtPreviewWindow&) = delete;

  bool Show(const TBitmap24& bitmap, const std::string& caption) override;

  // The window once shown, else null.
  QWidget* Window() const;

 private:
  std::unique_ptr<TPreviewWindowWidget> window_;
  bool closed_ = false;
};

// The factory a converter is given so that its tasks show their preview in Qt windows.
std::unique_ptr<TPreviewWindow> MakeQtPreviewWindow();

}  // namespace marten
