// The preview pane: the black panel pan1 the selected file plays in, the player buttons, the seek
// bar with its time labels, and the volume bar with the mute button. Volume and mute are kept in
// the settings ("volume", "mute").
#pragma once

#include <QFrame>
#include <QLabel>
#include <QSlider>
#include <QToolButton>

#include "player/DEDadiru.h"
#include "profiles/GlobalObject.h"

namespace marten {

// The volume bar's position for a stored "volume": 0..128 as it is, anything else 64.
int VolumeBarPosition(int stored);

class TPreviewPane : public QWidget {
  Q_OBJECT

 public:
  TPreviewPane(const TGlobalObject& global, TDEDadiru& player, QWidget* parent = nullptr);

  // The buttons' first state (Play on; Pause, Stop, Snapshot, Previous, Next off), the seek bar
  // off, volume and mute from the settings.
  void FirstShow();
  // Volume bar and mute button from "volume" and "mute" (first show, after the crop window).
  void LoadVolume();
  // Stops the player and waits; the controls return to their stopped state.
  void StopPlayback();
  void SetPrevNextEnabled(bool previous, bool next);

  bool Muted() const { return muted_; }
  bool PlayerStopped() const { return playerStopped_; }
  bool PlayerPaused() const { return playerPaused_; }

  QFrame* pan1;
  QLabel* imgPreview;  // hidden; the small snapshot is drawn on it
  QToolButton* imgbtnPre;
  QToolButton* imgbtnPlay;
  QToolButton* imgbtnPause;
  QToolButton* imgbtnStop;
  QToolButton* imgbtnNext;
  QToolButton* imgbtnSnap;
  QToolButton* imgbtnMute;
  QSlider* trcPreview;
  QLabel* lblTime;
  QLabel* lblPTS;
  QSlider* trcVolume;

 private:
  void SetMuted(bool muted);
  void VolumeChanged(int position);
  void MuteClick();

  const TGlobalObject& global_;
  TDEDadiru& player_;
  bool muted_ = false;  // the mute button's mark
  bool playerStopped_ = true;
  bool playerPaused_ = false;
  bool loading_ = false;  // the bar is being set from the settings, not by the user
};

}  // namespace marten
