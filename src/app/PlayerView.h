// The Qt display of the preview player: a widget that shows what the player drew into its
// buffered display. The player draws and publishes in its own thread; the widget only asks for a
// repaint then and reads the latest picture when Qt paints it (also on expose), so the player
// never waits for the GUI thread and a picture is copied once, into the front buffer. Once the
// player lets the display go (Stop), the view is black.
#pragma once

#include <QWidget>
#include <atomic>
#include <memory>

#include "app/GuiPoster.h"
#include "player/BufferedDisplay.h"

namespace marten {

class TPlayerView : public QWidget {
  Q_OBJECT

 public:
  explicit TPlayerView(QWidget* parent = nullptr);
  ~TPlayerView() override;

  // What the player is opened on. The player must be stopped before the view goes.
  TBufferedDisplay& Display() { return *display_; }
  // GUI thread: the serial of the picture painted last (0 before the first).
  uint64_t PaintedSerial() const { return paintedSerial_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  TGuiPoster poster_{this};
  // Set by the player's thread when it asks for a repaint, cleared by the GUI thread before it
  // repaints: one queued request at a time however fast pictures come.
  std::shared_ptr<std::atomic<bool>> repaintAsked_ = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<TBufferedDisplay> display_;
  uint64_t paintedSerial_ = 0;  // GUI thread only
};

}  // namespace marten
