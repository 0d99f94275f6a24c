// The controls under a player's picture and what they do, one for the preview pane and the crop,
// trim and watermark windows: Play, Pause and (optionally) Stop, the seek bar with its time
// labels, and (optionally) the mute button and the volume bar. The strip creates the controls on
// its host widget, which places them by its own design and may draw the bars itself; the strip
// owns their behaviour: the drag rule of the bars, the settle after a seek, volume and mute read
// from and written to the settings, and the player's open, position and state reports, which
// reach it on the GUI thread through its adapter. GUI thread only.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "player/DEDadiru.h"
#include "profiles/GlobalObject.h"

class QLabel;
class QToolButton;
class QWidget;

namespace marten {

class TPlayerAdapter;
class TPlayerView;
class TTrackBar2;

// How long position reports are ignored after a seek was released, so that reports from the old
// place do not pull the bar back.
inline constexpr int kSeekSettleMs = 300;

// The volume bar's position for a stored "volume": 0..128 as it is, anything else 64.
int VolumeBarPosition(int stored);
// A bar's position for a pointer at x while the left button is held: x / (width - less) *
// maximum, truncated, less being about half the thumb so that the thumb's middle follows the
// pointer. Not clamped; 0 when the span is empty.
int BarPointerPosition(double x, int barWidth, double less, int maximum);
// The microseconds a seek bar position stands for: position / maximum * duration, truncated;
// 0 without a maximum.
int64_t SeekBarTarget(int position, int maximum, int64_t durationUs);

struct TPlayerStripParts {
  bool Stop = true;
  bool Volume = true;  // the mute button and the volume bar
  // Of the seek bar's and the volume bar's pointer rule (BarPointerPosition).
  double SeekLess = 7;
  double VolumeLess = 20;
  // The seek bar counts whole seconds of the file instead of its own pixels.
  bool SecondsBar = false;
  // At the end of the file the player rests paused at the start; Play then opens the file again
  // (true) or resumes it (false).
  bool EndShowsStopped = false;
};

class TPlayerStrip : public QObject {
  Q_OBJECT

 public:
  TPlayerStrip(const TGlobalObject& global, TDEDadiru& player, TPlayerView& view,
               const TPlayerStripParts& parts, QWidget* host);
  // Stores a volume changed since it was read; the player is left to the host.
  ~TPlayerStrip() override;

  // Opens the file playing in the view; the buttons show playing when it opened.
  bool Open(const std::string& fileName);
  // Resumes a paused file; false when not paused.
  bool ResumeIfPaused();
  void Pause();
  // Stops the player and waits; the controls return to their stopped state.
  void Stop();
  // The controls in their stopped state, the player untouched.
  void ShowStopped() { Show(true, false); }
  // Volume bar and mute button from the settings, the player set from them.
  void LoadVolume();
  // Seeks to where the seek bar stands and lets it settle (the trim window's range bar moves
  // the seek bar too); nothing unless the bar is held.
  void SeekToBar();
  // The seek bar follows the host, not the player, until the next SeekToBar settles.
  void HoldBar();

  int64_t Duration() const { return durationUs_; }
  bool Stopped() const { return stopped_; }
  bool Paused() const { return paused_; }
  bool Muted() const { return muted_; }
  // From a left-button press on the seek bar until kSeekSettleMs after its release.
  bool SeekDragging() const { return seekDragging_; }

  QToolButton* imgbtnPlay;
  QToolButton* imgbtnPause;
  QToolButton* imgbtnStop = nullptr;
  TTrackBar2* trcPreview;
  QLabel* lblTime;
  QLabel* lblPTS;
  QToolButton* imgbtnMute = nullptr;
  TTrackBar2* trcVolume = nullptr;

 signals:
  // Play while neither paused nor playing: the host opens its file (Open).
  void openWanted();
  // After the strip handled the player's report.
  void fileOpened(qint64 durationUs, int frameWidth, int frameHeight);
  void stateShown(bool stopped, bool paused);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PlayClick();
  void MuteClick();
  void SetMuted(bool muted);
  void SaveVolume();
  bool SeekBarEvent(QEvent* event);
  bool VolumeBarEvent(QEvent* event);
  void FileOpened(qint64 durationUs, int frameWidth, int frameHeight);
  void PositionChanged(qint64 ptsUs);
  void StateChanged(int state);
  void Show(bool stopped, bool paused);

  const TGlobalObject& global_;
  TDEDadiru& player_;
  TPlayerView& view_;
  TPlayerStripParts parts_;
  std::unique_ptr<TPlayerAdapter> adapter_;
  bool stopped_ = true;
  bool paused_ = false;
  bool muted_ = false;
  int64_t durationUs_ = 0;  // of the file opened last
  bool seekDragging_ = false;
  QTimer seekSettle_;  // clears seekDragging_ once a released seek has had time to land
  bool volumeDragging_ = false;
  bool volumeUnsaved_ = false;  // moved by the user since "volume" was read or written
  bool loading_ = false;        // the volume bar is set from the settings, not by the user
};

}  // namespace marten
