// The preview player component: plays one media file into a host's display (or a window of its
// own), reports duration, position and state, and offers a per-picture hook and the current
// picture.
//
// Threads: the host's main thread calls every operation. Per open file the engine runs its read,
// video, subtitle, refresh and audio threads (Playback.h); the play thread runs the event loop
// (refresh, drawing, picture allocation) under the player lock; the event-delivery thread hands
// OnPosition and OnState to the host: it posts them to the main thread when
// TriggerEventInMainThread (and goes on), else calls them itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/Bitmap24.h"
#include "base/MainThreadQueue.h"
#include "base/MediaComponent.h"
#include "base/WorkerThread.h"
#include "codec/PictureBitmap.h"
#include "player/PlayerDisplay.h"
#include "player/PlayerEvents.h"
#include "player/PlayerShared.h"
#include "player/PlayerTypes.h"
#include "probe/MediaProbe.h"

namespace marten {

class TPlayback;

class TDEDadiru : public TMediaComponent, private TDisplayListener {
 public:
  // Main thread (or the opener's thread when TriggerEventInMainThread is off).
  using TFileOpenEvent =
      std::function<void(TDEDadiru* sender, int64_t duration, int32_t frameWidth,
                         int32_t frameHeight, int32_t& screenWidth, int32_t& screenHeight)>;
  // Video thread, for every picture queued for display.
  using THookEvent = std::function<void(TDEDadiru* sender, TBitmap24& bitmap, int64_t pts)>;
  // Main thread (posted, in order), or the event-delivery thread when TriggerEventInMainThread
  // is off.
  using TPositionEvent = std::function<void(TDEDadiru* sender, int64_t pts)>;
  using TStateEvent = std::function<void(TDEDadiru* sender, TPlayState state)>;

  TDEDadiru();
  ~TDEDadiru() override;

  static const char* Version() { return "2.3"; }

  bool LoadLibraries(const std::string& folder);
  bool LibrariesLoaded() const;

  // Stops any current file and opens this one; playing, or showing its first pictures and
  // paused. screen is the host's display; null opens the player's own window.
  bool Open(const std::string& fileName, TPlayerDisplay* screen, bool paused);
  void Stop(bool wait);
  void Pause();
  void Resume();
  void Step();
  bool Paused() const;
  // Position in microseconds from the start of the file, or bytes with kSeekByBytes; flags are
  // the kSeek constants.
  void Seek(int flags, bool wait, int64_t position);
  // The current picture, owned by the player and valid until the next call or file open;
  // 0 x 0 and pts -1 without one.
  const TBitmap24& CurrentFrame(int64_t& pts);
  const TBitmap24& CurrentFrame();

  std::string LastError() const;
  std::string FileName() const;

  float AspectRatio() const { return shared_.AspectRatio; }
  void SetAspectRatio(float value);
  TAudioDriver AudioDriver() const { return audioDriver_; }
  void SetAudioDriver(TAudioDriver value) { audioDriver_ = value; }
  TVideoDriver VideoDriver() const { return videoDriver_; }
  void SetVideoDriver(TVideoDriver value) { videoDriver_ = value; }
  int AudioVolume() const { return shared_.AudioVolume; }
  void SetAudioVolume(int value);
  bool DisableAudio() const { return disableAudio_; }
  void SetDisableAudio(bool value) { disableAudio_ = value; }
  bool DisableVideo() const { return disableVideo_; }
  void SetDisableVideo(bool value) { disableVideo_ = value; }
  bool DisableDisplay() const { return disableDisplay_; }
  void SetDisableDisplay(bool value) { disableDisplay_ = value; }
  bool Mute() const { return shared_.Mute; }
  void SetMute(bool value) { shared_.Mute = value; }
  // The clockwise turn the open file's pictures were stood up with (their display matrix): the
  // display, the hook and the frame size of the open report show them upright.
  int VideoTurn() const { return videoTurn_; }
  int FrameWidth() const { return frameWidth_; }
  void SetFrameWidth(int value) { frameWidth_ = value; }
  int FrameHeight() const { return frameHeight_; }
  void SetFrameHeight(int value) { frameHeight_ = value; }
  bool Hook() const { return shared_.Hook; }
  void SetHook(bool value) { shared_.Hook = value; }
  int ScreenWidth() const { return shared_.ScreenWidth; }
  void SetScreenWidth(int value) { shared_.ScreenWidth = value; }
  int ScreenHeight() const { return shared_.ScreenHeight; }
  void SetScreenHeight(int value) { shared_.ScreenHeight = value; }
  bool TriggerEventInMainThread() const { return triggerInMainThread_; }
  void SetTriggerEventInMainThread(bool value) { triggerInMainThread_ = value; }

  void SetOnFileOpen(TFileOpenEvent handler);
  void SetOnHook(THookEvent handler);
  void SetOnPosition(TPositionEvent handler);
  void SetOnState(TStateEvent handler);

  TPlayState State() const { return currentState_; }

  // Attached to the open file from Open to Stop (main thread).
  TMediaProbe& Probe() { return probe_; }

  // Measurements: the audio clock in microseconds from the start of the file (kNoTimestamp
  // without audio) and the pictures dropped as late.
  int64_t AudioClockUs() const;
  int DroppedPictures() const;
  // Whether an event-delivery thread is still running.
  bool EventDeliveryRunning() const;

 private:
  // One event-delivery thread and its report ring per opened file.
  struct TEventSession {
    TReportRing Ring;
    TWorkerThread Thread;
  };

  std::shared_ptr<TPlayback> CurrentPlayback() const;
  void SetLastError(const std::string& text);
  void SetState(TPlayState state);
  void PostReport(const TReport& report);
  void DeliverReports(TEventSession& session);
  void Deliver(const TReport& report);
  void NotifyFileOpen(const TPlayback& playback, TPlayerDisplay* screen);
  void PlayThread();
  void EventLoop();
  void LeaveEventLoop();
  void TearDown();
  bool InitSdl(bool withVideo);
  void ShutdownSdl();
  bool LockPlayer(std::unique_lock<std::timed_mutex>& lock);
  void JoinFinishedSessions(bool all);

  void DisplayResized(int width, int height) override;
  void DisplayExposed() override;
  void DisplayCloseRequested() override;

  TPlayerShared shared_;

  // Main thread only.
  std::atomic<TAudioDriver> audioDriver_{adDefault};
  std::atomic<TVideoDriver> videoDriver_{vdDefault};
  bool disableAudio_ = false;
  bool disableVideo_ = false;
  bool disableDisplay_ = false;
  int frameWidth_ = 0;
  std::atomic<int> videoTurn_{0};  // set by the thread that opens a file
  int frameHeight_ = 0;
  TFileOpenEvent onFileOpen_;
  TPictureBitmap snapshot_;
  TMediaProbe probe_;
  // Keeps the file the probe reads open until the probe lets go of it.
  std::shared_ptr<TPlayback> probed_;
  std::unique_ptr<TPlayerDisplay> ownWindow_;

  std::atomic<bool> triggerInMainThread_{true};
  std::atomic<TPlayState> currentState_{psStop};
  std::atomic<unsigned> sdlSubsystems_{0};  // what this player initialised

  mutable std::mutex textMutex_;  // guards lastError_ and fileName_
  std::string lastError_;
  std::string fileName_;

  mutable std::mutex handlerMutex_;  // guards the three handlers below
  THookEvent onHook_;
  TPositionEvent onPosition_;
  TStateEvent onState_;

  // Held by the event loop while it handles one engine event; Stop takes it to force a
  // tear-down. Lock order: player lock, then playbackMutex_.
  std::timed_mutex playerLock_;
  mutable std::mutex playbackMutex_;  // guards playback_
  std::shared_ptr<TPlayback> playback_;
  // Set at Open before the play thread starts, cleared after it ended.
  TPlayerDisplay* display_ = nullptr;

  TEngineEventQueue engineEvents_;
  TWorkerThread playThread_;

  mutable std::mutex sessionMutex_;  // guards session_ and sessions_
  std::shared_ptr<TEventSession> session_;
  std::vector<std::shared_ptr<TEventSession>> sessions_;  // every one not yet joined

  // Position and state reports for the main thread; closed (main thread) when the player goes.
  TMainThreadPoster poster_;
};

}  // namespace marten
