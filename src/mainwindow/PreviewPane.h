// The preview pane: the black panel pan1 the selected file plays in and, under it, the player
// strip (drawn in the pane's colours) with Previous, Next and Snapshot beside its buttons. The
// player draws into the view inside pan1.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>

#include "app/PlayerStrip.h"
#include "editing/TrackBar2.h"
#include "player/DEDadiru.h"
#include "player/PlayerTypes.h"
#include "profiles/GlobalObject.h"

namespace marten {

class TPlayerView;

// The panel's size in a pane of that size with `below` pixels of controls under it: as wide as
// the pane, 370:240, less wide when the height does not allow it; never under 370 x 240.
QSize PreviewPanelSize(QSize pane, int below);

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
  void LoadVolume() { strip_->LoadVolume(); }
  // Stops the player and waits; the controls return to their stopped state.
  void StopPlayback() { strip_->Stop(); }
  void SetPrevNextEnabled(bool previous, bool next);
  // Play while paused: resumes the paused file and gives true; false when not paused.
  bool ResumeIfPaused() { return strip_->ResumeIfPaused(); }
  // Opens the file in pan1, playing.
  void PlayFile(const QString& fileName) { strip_->Open(fileName.toStdString()); }
  void Pause() { strip_->Pause(); }

  TPlayerStrip& Strip() { return *strip_; }
  int64_t MediaDuration() const { return strip_->Duration(); }
  bool Muted() const { return strip_->Muted(); }
  bool PlayerStopped() const { return strip_->Stopped(); }
  bool PlayerPaused() const { return strip_->Paused(); }
  bool SeekDragging() const { return strip_->SeekDragging(); }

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
  // The panel takes the room the pane is given, keeping its 370:240 shape.
  void resizeEvent(QResizeEvent* event) override;

 private:
  void DrawSeekTrack(QPainter& canvas);
  void DrawVolumeTrack(QPainter& canvas);
  void FileOpened(qint64 durationUs, int frameWidth, int frameHeight);

  TDEDadiru& player_;
  TPlayerStrip* strip_;
  QPixmap seekTrack_;
  QPixmap seekThumb_;
  QPixmap volumeThumb_;
};

}  // namespace marten
