// The state the player component shares with the engine of its open file (TPlayback).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "base/Bitmap24.h"
#include "base/ManualResetEvent.h"
#include "codec/CodecUtils.h"
#include "player/PlayerEvents.h"
#include "player/PlayerTypes.h"

namespace marten {

// The loudest volume, SDL's own scale (SDL_MIX_MAXVOLUME).
inline constexpr int kMaxAudioVolume = 128;

// What the engine shares with the player component that owns it. The component outlives every
// engine it creates.
struct TPlayerShared {
  // Properties: written by the host's main thread, read by the engine threads.
  std::atomic<int> AudioVolume{kMaxAudioVolume};
  std::atomic<bool> Mute{false};
  std::atomic<bool> Hook{false};
  std::atomic<float> AspectRatio{0};
  std::atomic<int> ScreenWidth{0};
  std::atomic<int> ScreenHeight{0};

  // Set by Step, cleared by Pause, Resume and Stop; the video thread pauses after one picture.
  std::atomic<bool> StepFlag{false};
  // Set by a seek request, cleared once the first picture after it is queued.
  std::atomic<bool> Seeking{false};
  TManualResetEvent FrameAvailable;
  TManualResetEvent SeekDone;

  // Upcalls into the component, set once before any engine exists; callable from any thread.
  std::function<void(const TEngineEvent&)> PostEngineEvent;
  std::function<void(TPlayState)> SetState;
  std::function<void(int64_t)> PostPosition;
  // Runs the host's hook on the bitmap; false when there is no handler to run.
  std::function<bool(TBitmap24&, int64_t)> RunHook;
  std::atomic<bool> HookAssigned{false};

  std::mutex ReportMutex;  // guards LastReportedPosition
  int64_t LastReportedPosition = kNoTimestamp;
};

}  // namespace marten
