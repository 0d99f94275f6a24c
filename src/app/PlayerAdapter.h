// The one place where the preview player's events enter the windows. Position and state reports
// are copied and emitted on the GUI thread; the file-open report, which must answer the screen
// size at once, is answered by the adapter's screen-size callback on the thread that opened the
// file (the GUI thread) and then emitted. Destroying the adapter unsubscribes it.
#pragma once

#include <QObject>
#include <QSize>
#include <functional>

#include "app/GuiPoster.h"
#include "player/DEDadiru.h"

namespace marten {

class TPlayerAdapter : public QObject {
  Q_OBJECT

 public:
  explicit TPlayerAdapter(TDEDadiru& player, QObject* parent = nullptr);
  ~TPlayerAdapter() override;

  // Gives the size the picture is scaled to when a file opens; an empty size keeps the
  // player's proposal. GUI thread.
  void SetScreenSize(std::function<QSize()> screenSize) { screenSize_ = std::move(screenSize); }

 signals:
  void fileOpened(qint64 durationUs, int frameWidth, int frameHeight);
  void position(qint64 ptsUs);
  void stateChanged(int state);  // a TPlayState

 private:
  TDEDadiru& player_;
  std::function<QSize()> screenSize_;
  TGuiPoster poster_{this};
};

}  // namespace marten
