#include "app/PlayerAdapter.h"

namespace marten {

TPlayerAdapter::TPlayerAdapter(TDEDadiru& player, QObject* parent)
    : QObject(parent), player_(player) {
  // The opener's thread: the answer is needed before Open goes on.
  player_.SetOnFileOpen([this, post = poster_](TDEDadiru*, int64_t duration, int32_t frameWidth,
                                               int32_t frameHeight, int32_t& screenWidth,
                                               int32_t& screenHeight) {
    if (screenSize_) {
      const QSize size = screenSize_();
      if (!size.isEmpty()) {
        screenWidth = size.width();
        screenHeight = size.height();
      }
    }
    post.Run([this, duration, frameWidth, frameHeight] {
      emit fileOpened(duration, frameWidth, frameHeight);
    });
  });
  // The main thread or the player's event-delivery thread.
  player_.SetOnPosition([this, post = poster_](TDEDadiru*, int64_t pts) {
    post.Run([this, pts] { emit position(pts); });
  });
  player_.SetOnState([this, post = poster_](TDEDadiru*, TPlayState state) {
    post.Run([this, state] { emit stateChanged(state); });
  });
}

TPlayerAdapter::~TPlayerAdapter() {
  poster_.Close();
  player_.SetOnFileOpen(nullptr);
  player_.SetOnPosition(nullptr);
  player_.SetOnState(nullptr);
}

}  // namespace marten
