// The preview pane: the black panel pan1 the selected file plays in, the player buttons, the seek
// bar with its time labels, and the volume bar with the mute button. Volume and mute are kept in
// the settings ("volume", "mute"). The player's events reach the pane in the GUI thread through
// its adapter; the player draws into the view inside pan1.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QSlider>
#include <QToolButton>

#include "player/DEDadiru.h"
#include "player/PlayerTypes.h"
#include "profiles/GlobalObject.h"

namespace marten {

class TPlayerAdapter;
class TPlayerView;

// The volume bar's position for a stored "volume": 0..128 as it is, anything else 64.
int VolumeBarPosition(int stored);

class TPreviewPane : public QWidget {
  Q_OBJECT

 public:
  TPreviewPane(const TGlobalObject& global, TDEDadiru& player, QWidget* parent = nullptr);
  // Stops the player, which draws into the view that goes with the pane.
  ~TPreviewPane() override;

  // The buttons' first state (Play on; Pause, Stop, Snapshot, Previous, Next off), the seek bar
  // off, volume and mute from the settings.
  void FirstShow();
  // Volume bar and mute button from "volume" and "mute" (first show, after the crop window).
  void LoadVolume();
  // Stops the player and waits; the controls return to their stopped state.
  void StopPlayback();
  void SetPrevNextEnabled(bool previous, bool next);
  // Play while paused: resumes the paused file and gives true; false when not paused.
  bool ResumeIfPaused();
  // Opens the file in pan1, playing; the buttons show playing whether or not it opened.
  void PlayFile(const QString& fileName);
  void Pause();

  int64_t MediaDuration() const { return mediaDuration_; }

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
  TPlayerView* playerView;  // fills pan1

 signals:
  // A line for the main window's log (the opened file's description).
  void logLine(const QString& line);

 private:
  void SetMuted(bool muted);
  void VolumeChanged(int position);
  void MuteClick();
  void FileOpened(qint64 durationUs, int frameWidth, int frameHeight);
  void PositionChanged(qint64 ptsUs);
  void StateChanged(int state);
  void ShowStopped();

  const TGlobalObject& global_;
  TDEDadiru& player_;
  bool muted_ = false;  // the mute button's mark
  bool playerStopped_ = true;
  bool playerPaused_ = false;
  bool loading_ = false;  // the bar is being set from the settings, not by the user
  int64_t mediaDuration_ = 0;  // microseconds, of the file opened last
  bool seekDragging_ = false;  // the seek bar follows the pointer, not the player
  TPlayerAdapter* adapter_;
};

}  // namespace marten
