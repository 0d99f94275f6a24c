// The preview pane: the black panel pan1 the selected file plays in, the player buttons, the seek
// bar with its time labels, and the volume bar with the mute button. Volume and mute are kept in
// the settings ("volume", "mute"). The player's events reach the pane in the GUI thread through
// its adapter; the player draws into the view inside pan1.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QToolButton>

#include "editing/TrackBar2.h"
#include "player/DEDadiru.h"
#include "player/PlayerTypes.h"
#include "profiles/GlobalObject.h"

namespace marten {

class TPlayerAdapter;
class TPlayerView;

// The volume bar's position for a stored "volume": 0..128 as it is, anything else 64.
int VolumeBarPosition(int stored);
// The seek bar's position for a pointer at x while the left button is held:
// x / (width - 6) * maximum, truncated, 6 being half the 13-pixel thumb picture. Not clamped.
int SeekBarPointerPosition(int x, int barWidth, int maximum);
// The volume bar's (83 pixels, 0..128) position for a pointer at x: x / (83 - 20) * 128,
// truncated, 20 being half the 39-pixel mute picture. Not clamped.
int VolumeBarPointerPosition(int x);
// The microseconds a seek bar position stands for: position / maximum * duration, truncated;
// 0 without a maximum.
int64_t SeekBarTarget(int position, int maximum, int64_t durationUs);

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
  // From a left-button press on the seek bar until 300 ms after its release.
  bool SeekDragging() const { return seekDragging_; }

  QFrame* pan1;
  QLabel* imgPreview;  // hidden; the small snapshot is drawn on it
  QToolButton* imgbtnPre;
  QToolButton* imgbtnPlay;
  QToolButton* imgbtnPause;
  QToolButton* imgbtnStop;
  QToolButton* imgbtnNext;
  QToolButton* imgbtnSnap;
  QToolButton* imgbtnMute;
  TTrackBar2* trcPreview;
  QLabel* lblTime;
  QLabel* lblPTS;
  TTrackBar2* trcVolume;
  TPlayerView* playerView;  // fills pan1

 signals:
  // A line for the main window's log (the opened file's description).
  void logLine(const QString& line);

 protected:
  // The seek and volume bars follow the pointer by their own rules, not the bar's geometry.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool SeekBarEvent(QEvent* event);
  bool VolumeBarEvent(QEvent* event);
  void DrawSeekTrack(QPainter& canvas);
  void DrawVolumeTrack(QPainter& canvas);
  void SetMuted(bool muted);
  void VolumeChanged(int position);
  // Writes "volume" once the user has finished changing it (button or key released).
  void SaveVolume();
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
  QTimer seekSettle_;  // clears seekDragging_ once a released seek has had time to land
  bool volumeDragging_ = false;  // the left button went down on the volume bar
  bool volumeUnsaved_ = false;   // the user moved the volume bar since "volume" was written
  QPixmap seekTrack_;
  QPixmap seekThumb_;
  QPixmap volumeThumb_;
  TPlayerAdapter* adapter_;
};

}  // namespace marten
