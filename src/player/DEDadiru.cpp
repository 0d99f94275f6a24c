/*
 * Runs one media file at a time. Open stops the previous file, sets up SDL and the display, resets
 * shared state, creates a TPlayback and starts two threads: one delivering reports for a new
 * session, and the play thread. The play thread's EventLoop takes engine events, posted by host
 * calls, by display callbacks and by the engine through shared_, and handles each one under
 * playerLock_. State and position go through PostReport into the current session's ring, and
 * DeliverReports hands them to the host's handlers directly or through poster_. Stop posts Quit
 * and, when asked to wait, escalates to TearDown.
 */
#include "player/DEDadiru.h"

#include <SDL2/SDL.h>

#include <cstdlib>

#include "base/MainThreadQueue.h"
#include "codec/CodecLoader.h"
#include "codec/CodecLogger.h"
#include "codec/CodecUtils.h"
#include "codec/SdlOwners.h"
#include "player/Playback.h"
#include "player/SdlWindowDisplay.h"

namespace marten {
namespace {

using std::chrono::milliseconds;

// The playback state keeps the name in a buffer of 1024 wide characters.
constexpr size_t kMaxFileNameChars = 1023;

// Counts code points by skipping UTF-8 continuation bytes (10xxxxxx): "é", bytes C3 A9, counts as
// 1.
size_t CharacterCount(const std::string& utf8) {
  size_t count = 0;
  for (unsigned char c : utf8) count += (c & 0xC0) != 0x80;
  return count;
}

void SetDriverVariable(const char* variable, const char* name) {
  // A null name leaves the variable as it is; an existing value is overwritten.
  if (name) setenv(variable, name, 1);
}

}  // namespace

TDEDadiru::TDEDadiru() {
  // These callbacks are how the engine's threads reach the player.
  shared_.PostEngineEvent = [this](const TEngineEvent& event) { engineEvents_.Post(event); };
  shared_.SetState = [this](TPlayState state) { SetState(state); };
  // A position report is queued only while a handler is set; Deliver reads the handler again when
  // the report arrives.
  shared_.PostPosition = [this](int64_t position) {
    bool assigned;
    {
      std::lock_guard lock(handlerMutex_);
      assigned = static_cast<bool>(onPosition_);
    }
    if (assigned) PostReport({TReportKind::Position, psPlay, position});
  };
  shared_.RunHook = [this](TBitmap24& bitmap, int64_t pts) {
    // The handler is copied under the lock and called outside it, so a hook that sets handlers
    // does not deadlock; false tells the caller that no hook ran.
    THookEvent handler;
    {
      std::lock_guard lock(handlerMutex_);
      handler = onHook_;
    }
    if (!handler) return false;
    handler(this, bitmap, pts);
    return true;
  };
}

TDEDadiru::~TDEDadiru() {
  // No handler may run for a player that is going: a host's handler may touch the host, which
  // is often going too.
  SetOnFileOpen(nullptr);
  SetOnHook(nullptr);
  SetOnPosition(nullptr);
  SetOnState(nullptr);
  poster_.Close();
  Stop(true);
  playThread_.Join();
  // Joins every delivery thread, not only finished ones; each ends on the psStop or Finish report
  // that PlayThread posts as it ends.
  JoinFinishedSessions(true);
}

bool TDEDadiru::LoadLibraries(const std::string& folder) {
  CodecLoader::SetLibraryFolder(folder);
  if (CodecLoader::LoadSet(PlayerLibraries())) return true;
  // The loader's error text becomes LastError.
  SetLastError(CodecLoader::LastErrorText());
  return false;
}

bool TDEDadiru::LibrariesLoaded() const {
  return CodecLoader::Loaded(PlayerLibraries());
}

std::string TDEDadiru::LastError() const {
  std::lock_guard lock(textMutex_);
  return lastError_;
}

std::string TDEDadiru::FileName() const {
  std::lock_guard lock(textMutex_);
  return fileName_;
}

void TDEDadiru::SetLastError(const std::string& text) {
  std::lock_guard lock(textMutex_);
  lastError_ = text;
}

std::shared_ptr<TPlayback> TDEDadiru::CurrentPlayback() const {
  std::lock_guard lock(playbackMutex_);
  return playback_;
}

void TDEDadiru::SetAspectRatio(float value) {
  if (shared_.AspectRatio.exchange(value) == value) return;
  if (CurrentPlayback()) engineEvents_.Post({TEngineEventKind::DisplayChanged});
}

void TDEDadiru::SetAudioVolume(int value) {
  shared_.AudioVolume = std::clamp(value, 0, kMaxAudioVolume);
}

void TDEDadiru::SetOnFileOpen(TFileOpenEvent handler) {
  onFileOpen_ = std::move(handler);
}

void TDEDadiru::SetOnHook(THookEvent handler) {
  std::lock_guard lock(handlerMutex_);
  shared_.HookAssigned = static_cast<bool>(handler);
  onHook_ = std::move(handler);
}

void TDEDadiru::SetOnPosition(TPositionEvent handler) {
  std::lock_guard lock(handlerMutex_);
  onPosition_ = std::move(handler);
}

void TDEDadiru::SetOnState(TStateEvent handler) {
  std::lock_guard lock(handlerMutex_);
  onState_ = std::move(handler);
}

bool TDEDadiru::InitSdl(bool withVideo) {
  const Uint32 flags = SDL_INIT_TIMER | SDL_INIT_AUDIO | (withVideo ? SDL_INIT_VIDEO : 0);
  // The host decides what SIGINT and SIGTERM do; SDL would turn them into quit events that
  // nobody reads, and the program would no longer end when the desktop asks it to.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(flags) != 0) return false;
  // Records exactly what was initialised; ShutdownSdl's exchange with 0 makes a second shutdown,
  // from Stop after LeaveEventLoop, do nothing.
  sdlSubsystems_ = flags;
  return true;
}

void TDEDadiru::ShutdownSdl() {
  const Uint32 flags = sdlSubsystems_.exchange(0);
  if (flags) SDL_QuitSubSystem(flags);
}

bool TDEDadiru::Open(const std::string& fileName, TPlayerDisplay* screen, bool paused) {
  if (!LibrariesLoaded()) {
    SetLastError("libav or libsdl not loaded.");
    return false;
  }
  Stop(true);
  // Delivery threads of earlier files that have ended are joined here; ones still running stay
  // listed.
  JoinFinishedSessions(false);
  // Checked after Stop, so an over-long name still stops the current file.
  if (CharacterCount(fileName) > kMaxFileNameChars) {
    SetLastError(Format("%s: file name too long", fileName.c_str()));
    return false;
  }

  // Set before InitSdl so that SDL picks up the drivers.
  SetDriverVariable("SDL_AUDIODRIVER", AudioDriverName(audioDriver_));
  SetDriverVariable("SDL_VIDEODRIVER", VideoDriverName(videoDriver_));
  // The video subsystem is initialised only when the player opens its own window.
  const bool ownWindow = !screen && !disableDisplay_;
  if (!InitSdl(ownWindow)) {
    SetLastError(Format("Could not initialize SDL with ScreenHandle(%u): %s",
                        static_cast<unsigned>(reinterpret_cast<uintptr_t>(screen)),
                        SDL_GetError()));
    return false;
  }
  if (disableDisplay_) {
    // Disabling the display also disables video, and this setting stays in effect for later opens.
    disableVideo_ = true;
  } else if (ownWindow && SDL_GetNumVideoDisplays() < 1) {
    SetLastError("SDL_GetVideoInfo() failed");
    ShutdownSdl();
    return false;
  }
  if (ownWindow) ownWindow_ = std::make_unique<TSdlWindowDisplay>();
  display_ = disableDisplay_ ? nullptr : screen ? screen : ownWindow_.get();

  // Seek state starts clear: no seek pending, no frame available and the seek-done event
  // signalled; the last reported position is forgotten so the previous file's value does not carry
  // over.
  shared_.Seeking = false;
  shared_.FrameAvailable.Reset();
  shared_.SeekDone.Set();
  {
    std::lock_guard lock(shared_.ReportMutex);
    shared_.LastReportedPosition = kNoTimestamp;
  }
  // Drops events left from the previous file, such as a Quit its loop never took, which would
  // otherwise end the new loop at once.
  engineEvents_.Clear();
  {
    std::lock_guard lock(sessionMutex_);
    // The session exists before playback opens, so reports the engine posts while opening reach
    // this session's ring.
    session_ = std::make_shared<TEventSession>();
  }

  TPlaybackOptions options;
  options.FileName = fileName;
  options.Paused = paused;
  options.DisableAudio = disableAudio_;
  options.DisableVideo = disableVideo_;
  options.FrameWidth = frameWidth_;
  options.FrameHeight = frameHeight_;
  options.Display = display_;
  auto playback = std::make_shared<TPlayback>(shared_, std::move(options));
  std::string error;
  // On failure everything set up above is undone; the session is not yet in sessions_, so there is
  // no thread to join.
  if (!playback->Open(error)) {
    SetLastError(error);
    ShutdownSdl();
    display_ = nullptr;
    ownWindow_.reset();
    std::lock_guard lock(sessionMutex_);
    session_.reset();
    return false;
  }
  {
    std::lock_guard lock(playbackMutex_);
    playback_ = playback;
  }
  {
    std::lock_guard lock(textMutex_);
    fileName_ = fileName;
  }
  probe_.AttachFormatContext(playback->FormatContext());
  probed_ = playback;
  // Registers the player as listener, so resize, expose and close requests become engine events.
  if (display_) display_->Attach(this);
  NotifyFileOpen(*playback, screen);

  std::shared_ptr<TEventSession> session;
  {
    std::lock_guard lock(sessionMutex_);
    session = session_;
    // Listed so it can be joined later, even after session_ has been replaced or reset.
    sessions_.push_back(session);
  }
  // The thread holds its own shared_ptr, so the session outlives session_ being reset by
  // PlayThread.
  session->Thread.Start([this, session] { DeliverReports(*session); });
  playThread_.Start([this] {
    TSdlThreadCleanup sdl;  // the event loop draws and handles the window
    TLogOrigin origin("player");
    PlayThread();
  });
  return true;
}

void TDEDadiru::NotifyFileOpen(const TPlayback& playback, TPlayerDisplay* screen) {
  auto notify = [&] {
    snapshot_ = TPictureBitmap();
    videoTurn_ = playback.HasVideo() ? playback.Turn() : 0;
    if (onFileOpen_) {
      // Image sequences report duration 0, and the frame size is -1 x -1 when there is no video or
      // its width is unknown.
      const int64_t duration = playback.ImageSequence() ? 0 : playback.Duration();
      const TSize video = playback.VideoSize();
      const bool known = playback.HasVideo() && video.Width > 0;
      // The screen size is passed in and out; the handler's values are written back even when it
      // throws.
      int32_t screenWidth = shared_.ScreenWidth;
      int32_t screenHeight = shared_.ScreenHeight;
      try {
        onFileOpen_(this, duration, known ? video.Width : -1, known ? video.Height : -1,
                    screenWidth, screenHeight);
      } catch (const std::exception& e) {
        CodecLog(this, llError, std::string("Error occurs OnFileOpen: ") + e.what());
      }
      shared_.ScreenWidth = screenWidth;
      shared_.ScreenHeight = screenHeight;
    }
    // With a host display and no size set by the handler, the host's client size is used; a 0 x
    // 480 setting becomes the full client size.
    if (screen && (shared_.ScreenWidth == 0 || shared_.ScreenHeight == 0)) {
      const TSize client = screen->ClientSize();
      shared_.ScreenWidth = client.Width;
      shared_.ScreenHeight = client.Height;
    }
  };
  if (triggerInMainThread_)
    InvokeInMainThread(notify);
  else
    notify();
}

void TDEDadiru::Stop(bool wait) {
  // The probe releases the file first, and probed_ stops keeping the playback alive.
  probe_.Close();
  probed_.reset();
  if (std::shared_ptr<TPlayback> playback = CurrentPlayback()) {
    // Unpaused before Quit is posted, and any step is cancelled.
    if (playback->Paused()) playback->TogglePause();
    shared_.StepFlag = false;
    engineEvents_.Post({TEngineEventKind::Quit});
  }
  if (!wait) return;
  // The first quit counts as attempt 1; later ones repeat it, and a loop that still does not
  // react gets its file torn down here: after 10 attempts when the read thread is stuck in a
  // read, else after 20.
  int attempt = 1;
  while (playThread_.Running() && !playThread_.WaitFinished(milliseconds(100))) {
    std::shared_ptr<TPlayback> playback = CurrentPlayback();
    // Neither this nor a failed lock counts as an attempt; attempts 2 to 10 repost Quit, 11 to 20
    // repost only while the read thread is reading, and later ones call TearDown, after which the
    // loop finds no playback and leaves.
    if (!playback) continue;  // the loop is on its way out
    std::unique_lock<std::timed_mutex> lock(playerLock_, std::defer_lock);
    if (!LockPlayer(lock)) continue;
    ++attempt;
    if (attempt <= 10 || (attempt <= 20 && !playback->Reading())) {
      engineEvents_.Post({TEngineEventKind::Quit});
      continue;
    }
    TearDown();
  }
  // Cleanup runs only after the play thread has ended, so the loop never uses a freed window or a
  // cleared display.
  playThread_.Join();
  ShutdownSdl();
  ownWindow_.reset();
  display_ = nullptr;
}

// Tries the player lock for up to 100 ms, serving main-thread calls meanwhile.
bool TDEDadiru::LockPlayer(std::unique_lock<std::timed_mutex>& lock) {
  if (!IsMainThread()) return lock.try_lock_for(milliseconds(100));
  return WaitServingMainThread([&] { return lock.try_lock(); }, milliseconds(100), milliseconds(5));
}

void TDEDadiru::TearDown() {
  std::shared_ptr<TPlayback> playback;
  {
    std::lock_guard lock(playbackMutex_);
    // Moving the pointer out makes CurrentPlayback return null, which ends EventLoop on its next
    // turn; a second TearDown finds nothing and returns.
    playback = std::move(playback_);
  }
  if (!playback) return;
  playback->Close();
  if (display_) display_->Attach(nullptr);
  shared_.StepFlag = false;
  shared_.Seeking = false;
}

void TDEDadiru::Pause() {
  std::shared_ptr<TPlayback> playback = CurrentPlayback();
  if (!playback || playback->Paused()) return;
  playback->TogglePause();
  shared_.StepFlag = false;
  SetState(psPause);
}

void TDEDadiru::Resume() {
  std::shared_ptr<TPlayback> playback = CurrentPlayback();
  if (!playback || !playback->Paused()) return;
  playback->TogglePause();
  shared_.StepFlag = false;
  SetState(psResume);
}

void TDEDadiru::Step() {
  std::shared_ptr<TPlayback> playback = CurrentPlayback();
  if (!playback) return;
  if (playback->Paused()) playback->TogglePause();
  // psStep is reported only for the first step after a pause, resume or stop clears StepFlag.
  if (!shared_.StepFlag.exchange(true)) SetState(psStep);
}

bool TDEDadiru::Paused() const {
  std::shared_ptr<TPlayback> playback = CurrentPlayback();
  // With no file open the player counts as paused.
  return !playback || playback->Paused();
}

void TDEDadiru::Seek(int flags, bool wait, int64_t position) {
  std::shared_ptr<TPlayback> playback = CurrentPlayback();
  if (!playback) return;
  const TSeekRequest request =
      MakeSeekRequest(flags, position, playback->Duration(), playback->StartTime());
  playback->RequestSeek(request.Target, request.Hint, request.Flags, wait);
}

const TBitmap24& TDEDadiru::CurrentFrame(int64_t& pts) {
  std::shared_ptr<TPlayback> playback = CurrentPlayback();
  if (!playback) {
    // With no file the snapshot becomes 0 x 0 and pts -1; the returned reference is snapshot_
    // itself.
    snapshot_.Bitmap().SetSize(0, 0);
    pts = -1;
  } else {
    playback->CurrentFrame(snapshot_, pts);
  }
  return snapshot_.Bitmap();
}

const TBitmap24& TDEDadiru::CurrentFrame() {
  int64_t pts;
  return CurrentFrame(pts);
}

int64_t TDEDadiru::AudioClockUs() const {
  std::shared_ptr<TPlayback> playback = CurrentPlayback();
  return playback ? playback->AudioClockUs() : kNoTimestamp;
}

int TDEDadiru::DroppedPictures() const {
  std::shared_ptr<TPlayback> playback = CurrentPlayback();
  return playback ? playback->DroppedPictures() : 0;
}

bool TDEDadiru::EventDeliveryRunning() const {
  std::lock_guard lock(sessionMutex_);
  for (const auto& session : sessions_) {
    // A session counts as running once its thread has started and until it has finished.
    if (session->Thread.Running() && !session->Thread.Finished()) return true;
  }
  return false;
}

void TDEDadiru::JoinFinishedSessions(bool all) {
  std::vector<std::shared_ptr<TEventSession>> done;
  {
    std::lock_guard lock(sessionMutex_);
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      if (all || (*it)->Thread.Finished()) {
        done.push_back(std::move(*it));
        it = sessions_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Joined after the lock is released, so the lock is not held while waiting.
  for (auto& session : done) session->Thread.Join();
}

// Any thread.
void TDEDadiru::SetState(TPlayState state) {
  currentState_ = state;
  bool assigned;
  {
    std::lock_guard lock(handlerMutex_);
    assigned = static_cast<bool>(onState_);
  }
  // Without a state handler only psStop is queued, as Finish, which just ends the delivery thread.
  if (assigned)
    PostReport({TReportKind::State, state, 0});
  else if (state == psStop)
    PostReport({TReportKind::Finish, state, 0});
}

void TDEDadiru::PostReport(const TReport& report) {
  std::shared_ptr<TEventSession> session;
  {
    std::lock_guard lock(sessionMutex_);
    session = session_;
  }
  // With no session (before Open, or after the play thread ended) the report is dropped.
  if (session) session->Ring.Post(report);
}

// Event-delivery thread.
void TDEDadiru::DeliverReports(TEventSession& session) {
  for (;;) {
    TReport report;
    // Polls the ring, waiting up to 100 ms whenever it is empty.
    if (!session.Ring.Take(report)) {
      session.Ring.WaitNotEmpty(milliseconds(100));
      continue;
    }
    // Finish ends the thread without reaching Deliver.
    if (report.Kind == TReportKind::Finish) return;
    // Posted: this thread never waits for the host, and reports keep their order.
    if (triggerInMainThread_ && HasMainThread())
      poster_.Post([this, report] { Deliver(report); });
    else
      Deliver(report);
    // psStop is delivered (or posted) and then ends the thread.
    if (report.Kind == TReportKind::State && report.State == psStop) return;
  }
}

// The main thread or the event-delivery thread.
void TDEDadiru::Deliver(const TReport& report) {
  // A handler's exception is logged and goes no further.
  try {
    if (report.Kind == TReportKind::Position) {
      TPositionEvent handler;
      {
        std::lock_guard lock(handlerMutex_);
        handler = onPosition_;
      }
      if (handler) handler(this, report.Position);
    } else if (report.Kind == TReportKind::State) {
      TStateEvent handler;
      {
        std::lock_guard lock(handlerMutex_);
        handler = onState_;
      }
      if (handler) handler(this, report.State);
    }
  } catch (const std::exception& e) {
    CodecLog(this, llError, std::string("Error occurs in an event handler: ") + e.what());
  }
}

// Play thread.
void TDEDadiru::PlayThread() {
  SetState(psPlay);
  try {
    EventLoop();
  } catch (const std::exception& e) {
    CodecLog(this, llFatal, std::string("PlayThread Exception: ") + e.what());
    // The loop left through the exception, so its teardown and SDL shutdown are done here under
    // the player lock.
    std::lock_guard lock(playerLock_);
    TearDown();
    LeaveEventLoop();
  }
  // Reported before session_ is reset, so psStop still reaches this session's ring; reports after
  // the reset are dropped.
  SetState(psStop);
  {
    std::lock_guard lock(sessionMutex_);
    session_.reset();
  }
}

void TDEDadiru::EventLoop() {
  for (;;) {
    TEngineEvent event;
    // Wakes at least every 100 ms, so the display is pumped and a missing playback is noticed even
    // without events.
    const bool got = engineEvents_.Wait(event, milliseconds(100));
    if (display_) display_->Pump();
    // Held for one event at a time, which lets Stop take it between events.
    std::lock_guard lock(playerLock_);
    std::shared_ptr<TPlayback> playback = CurrentPlayback();
    if (!playback) {
      LeaveEventLoop();
      return;
    }
    if (!got) continue;
    switch (event.Kind) {
      case TEngineEventKind::Quit:
        TearDown();
        LeaveEventLoop();
        return;
      case TEngineEventKind::DisplayResized:
        playback->ResizeDisplay(event.Width, event.Height);
        break;
      case TEngineEventKind::Exposed:
        // A paused picture is redrawn; otherwise the current display is drawn.
        if (playback->Paused())
          playback->Redraw();
        else
          playback->DrawDisplay();
        break;
      case TEngineEventKind::AllocatePicture:
        playback->AllocatePicture();
        break;
      case TEngineEventKind::Refresh:
        playback->Refresh();
        playback->RefreshDone();
        break;
      case TEngineEventKind::DisplayChanged:
        // Posted by SetAspectRatio; the display is reopened and then drawn.
        playback->OpenDisplay(true);
        playback->DrawDisplay();
        break;
    }
  }
}

// Play thread, with the player lock held.
void TDEDadiru::LeaveEventLoop() {
  // Lets the host display know the player has let go, as with TBufferedDisplay's closed flag.
  if (display_) display_->Close();
  ShutdownSdl();
}

void TDEDadiru::DisplayResized(int width, int height) {
  engineEvents_.Post({TEngineEventKind::DisplayResized, width, height});
}

void TDEDadiru::DisplayExposed() {
  engineEvents_.Post({TEngineEventKind::Exposed});
}

void TDEDadiru::DisplayCloseRequested() {
  // A close request from the display stops the file just as Stop does.
  engineEvents_.Post({TEngineEventKind::Quit});
}

}  // namespace marten
