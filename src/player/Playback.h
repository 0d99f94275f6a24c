// The engine of one open file: the read thread, the decoders, the picture and subtitle queues,
// the audio output, the clocks, the refresh and the drawing. Created by the player component
// when a file opens and closed when it stops.
//
// Threads: the read thread, the video thread, the subtitle thread, the refresh thread and SDL's
// audio thread belong to this object; the player's event-loop thread runs the refresh, the
// drawing and the picture allocation (one at a time, under the player lock); the host's main
// thread requests pauses and seeks and takes snapshots.
#pragma once

#include <SDL2/SDL.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/Bitmap24.h"
#include "base/ManualResetEvent.h"
#include "base/WorkerThread.h"
#include "codec/CodecUtils.h"
#include "codec/FFmpeg.h"
#include "codec/PictureBitmap.h"
#include "codec/UnicodeProtocol.h"
#include "player/PacketQueue.h"
#include "player/PictureLayout.h"
#include "player/PlayerClock.h"
#include "player/PlayerDisplay.h"
#include "player/PlayerEvents.h"
#include "player/PlayerShared.h"

namespace marten {

inline constexpr size_t kSubtitleSlots = 4;
inline constexpr std::chrono::milliseconds kPauseWait{250};
inline constexpr std::chrono::milliseconds kSeekWaitSlice{100};

struct TPlaybackOptions {
  std::string FileName;
  bool Paused = false;
  bool DisableAudio = false;
  bool DisableVideo = false;
  int FrameWidth = 0;
  int FrameHeight = 0;
  TPlayerDisplay* Display = nullptr;  // null: nothing is drawn
};

class TPlayback {
 public:
  TPlayback(TPlayerShared& shared, TPlaybackOptions options);
  ~TPlayback();
  TPlayback(const TPlayback&) = delete;
  TPlayback& operator=(const TPlayback&) = delete;

  // Opener's thread: starts the read thread and waits for its verdict; on failure error says why
  // and every thread has ended.
  bool Open(std::string& error);
  // Sets abort and joins every thread of the file. Never from those threads themselves.
  void Close();

  // Facts of the open file, fixed once Open succeeded.
  int64_t StartTime() const { return startTime_; }
  int64_t Duration() const { return duration_; }
  bool ImageSequence() const { return imageSequence_; }
  bool HasVideo() const { return videoStream_ >= 0; }
  bool HasAudio() const { return audioStream_ >= 0; }
  TSize VideoSize() const { return videoSize_; }  // upright
  int Turn() const { return turn_; }
  AVFormatContext* FormatContext() const { return format_.get(); }

  bool Paused() const { return paused_.load(); }
  bool Aborting() const { return abort_.load(); }
  // True while the read thread is inside a demuxer read.
  bool Reading() const { return reading_.load(); }

  // Host thread or video thread (stepping); bounded waits.
  void TogglePause();
  // Host thread; with wait it returns once the seek is done and, with video, a picture is there.
  void RequestSeek(int64_t target, int64_t hint, int flags, bool wait);

  // Event-loop thread, under the player lock.
  void Refresh();
  void Redraw();
  void DrawDisplay();
  void OpenDisplay(bool force);
  void AllocatePicture();
  void ResizeDisplay(int width, int height);
  void RefreshDone() { refreshPending_ = false; }

  // Main thread: the picture at the head of the queue (the one shown last when the queue is
  // empty) into the converter's bitmap; pts in microseconds from the start of the file.
  void CurrentFrame(TPictureBitmap& converter, int64_t& pts);

  // The position and end report; refresh and video thread.
  void ReportPositionAndEnd();

  // Audio clock in microseconds from the start of the file (kNoTimestamp without audio), and the
  // pictures dropped at display so far; for measurements.
  int64_t AudioClockUs() const;
  int DroppedPictures() const { return droppedPictures_.load(); }

 private:
  struct TPictureSlot {
    double Pts = 0;
    double DisplayTime = 0;
    int Serial = 0;     // of the video queue when the picture's packet was read
    bool Keep = false;  // the first picture after a seek or the opening: never dropped as late
    AVRational SampleAspect{0, 1};
    int Width = 0;  // the size the overlay was asked for
    int Height = 0;
    bool Allocated = false;
    std::mutex OverlayLock;  // guards Overlay's pixels and its replacement
    AVFramePtr Overlay;      // YUV 4:2:0, Width x Height
  };

  struct TQueuedSubtitle {
    double Pts = 0;
    AVSubtitleOwner Subtitle;
  };

  // Read thread (ReadThread.cpp).
  void ReadThread();
  int OpenSource();
  void ChooseStreams(int chosen[AVMEDIA_TYPE_NB]);
  bool OpenComponent(int streamIndex);
  void CloseComponents();
  void ReadLoop();
  void HandleReadError(int code);
  void DoSeek();

  // Video and subtitle threads (VideoThread.cpp).
  void VideoThread();
  void FlushVideo(int serial);
  bool HandleDecodedPicture(AVFramePtr& frame, int serial);
  void HoldPicture(AVFramePtr& frame, double pts);
  bool PassPicture(AVFramePtr& frame, double pts, int serial, bool force);
  void VideoDecoderEnded(int serial);
  int QueuePicture(const AVFrame& frame, double pts, int serial);
  void CopyIntoOverlay(const AVFrame& frame, AVFrame& overlay);
  void CopyAs420(const AVFrame& frame, AVFrame& overlay);
  void RunHook(AVFrame& overlay, double pts);
  void AfterPictureQueued(int serial);
  void FinishOpeningPaused();
  void SubtitleThread();

  // Audio thread (AudioOutput.cpp).
  bool OpenAudioOutput(int channels, int sampleRate);
  void AudioCallback(uint8_t* stream, int length);
  int DecodeAudioChunk();
  int ConvertAudioFrame(const AVFrame& frame);
  int TrimBeforeSeekTarget(int size, double startPts);
  void FeedSampleRing();
  double AudioClockSeconds() const;
  double WhenWaitingSoundReaches(double now, double pts) const;
  // Whether the sound has ended and been heard to its end (any thread).
  bool SoundPlayedOut(double now) const;

  // Event-loop side (Refresh.cpp).
  double VideoClockLocked(double now) const;
  void AdvanceReadIndexLocked(bool shown);
  bool EndReached(double now) const;
  void RefreshPictures(bool redraw);
  void UpdateSubtitles(double videoPts);
  void ShowSlot(TPictureSlot& slot, double videoPts);
  void DrawWaveform();

  TPlayerShared& shared_;
  const TPlaybackOptions options_;
  TPlayerDisplay* const display_;

  // Written by the read thread before its verdict, read-only afterwards.
  AVFormatInputPtr format_;
  std::unique_ptr<TUnicodeFile> io_;
  int64_t startTime_ = 0;
  int64_t duration_ = -1;
  int64_t audioDurationUs_ = -1;
  std::string openError_;
  bool imageSequence_ = false;
  bool captureDevice_ = false;
  int videoStream_ = -1;
  int audioStream_ = -1;
  int subtitleStream_ = -1;
  TSize videoSize_{-1, -1};
  int audioChannels_ = 0;  // of the output
  int audioRate_ = 0;
  double frameDuration_ = 0.04;
  std::atomic<bool> waveform_{false};

  // Decoders: each used by its own thread only; opened and closed by the read thread.
  AVCodecContextPtr videoDecoder_;
  AVCodecContextPtr audioDecoder_;
  AVCodecContextPtr subtitleDecoder_;
  TPacketQueue videoQueue_;
  TPacketQueue audioQueue_;
  TPacketQueue subtitleQueue_;

  // Control flags.
  std::atomic<bool> abort_{false};
  std::atomic<bool> paused_{false};
  std::atomic<int> openPausedCounter_{0};
  std::atomic<bool> endOfInput_{false};
  std::atomic<bool> eofNoted_{false};
  std::atomic<bool> reading_{false};
  std::atomic<bool> refreshPending_{false};
  std::atomic<int> readPauseResult_{0};
  std::atomic<int> verdict_{0};
  std::atomic<int> droppedPictures_{0};
  // The serial of the video (audio) queue whose end-of-input packet the decoder has finished:
  // every picture (sound) of the input is out. The end counts only for the queue's serial.
  std::atomic<int> videoEndedSerial_{-1};
  std::atomic<int> audioEndedSerial_{-1};

  // Lock order: seekMutex_, then pictureMutex_, then audioClockMutex_ or a packet queue's lock.
  mutable std::mutex seekMutex_;  // guards the seek request and the fields up to the next blank
  bool seekRequested_ = false;
  int64_t seekTarget_ = 0;
  int64_t seekHint_ = 0;
  int seekFlags_ = 0;
  // The picture a seek goes to is not queued yet: the video thread decodes even while paused.
  // Written under seekMutex_, read by the video thread's pause loop without it.
  std::atomic<bool> seekPictureDue_{false};
  bool endReported_ = false;  // psEnd was set for the present serials

  // Where the decoders start after a flush: the next-picture clock for pictures without a
  // timestamp, and, for exact seeks, the time before which nothing is played (-inf: from the
  // first). Written by the read thread before it puts the flush marker; read by the decoders
  // when they take the marker.
  std::atomic<double> flushClock_{0};
  std::atomic<double> playFrom_{-HUGE_VAL};

  // Picture queue and the clocks that go with it; guarded by pictureMutex_.
  mutable std::mutex pictureMutex_;
  std::condition_variable pictureCond_;
  std::array<TPictureSlot, 2> slots_;
  int readIndex_ = 0;
  int writeIndex_ = 0;
  int pictureCount_ = 0;
  int lastShownIndex_ = -1;  // the slot shown last, -1 before the first
  TFrameTimer timer_;
  double nextPictureClock_ = 0;
  double videoCurrentPts_ = 0;
  double drift_ = 0;
  double skipRatio_ = 1;

  // Video thread only.
  TTimestampFaults faults_;
  double skipCounter_ = 0;
  double videoPlayFrom_ = -HUGE_VAL;
  AVFramePtr heldPicture_;  // the newest picture decoded but not queued
  double heldPts_ = 0;
  int firstSerialPicture_ = -1;  // the next picture queued is the first of this serial
  SwsContextPtr overlayScaler_;
  // The clockwise turn that shows the video upright (its display matrix); pictures are turned
  // as they are queued, so that the display, the hook and snapshots all see them upright. Set
  // when the stream opens, before the video thread starts.
  int turn_ = 0;
  AVFramePtr lyingPicture_;  // video thread: a 4:2:0 copy of a picture before it is turned
  TPictureBitmap hookConverter_;

  // Subtitle queue; guarded by subtitleMutex_.
  std::mutex subtitleMutex_;
  std::condition_variable subtitleCond_;
  std::deque<TQueuedSubtitle> subtitles_;
  bool subtitleStreamChanged_ = false;

  // Audio callback only (after the device opened).
  SDL_AudioDeviceID audioDevice_ = 0;
  SwrContextPtr resampler_;
  AVSampleFormat resamplerFormat_ = AV_SAMPLE_FMT_S16;
  AVChannelLayoutOwner resamplerLayout_;
  int resamplerRate_ = 0;
  std::vector<uint8_t> audioBuffer_;
  const uint8_t* audioData_ = nullptr;
  int audioSize_ = 0;
  int audioIndex_ = 0;
  bool audioIsSilence_ = false;
  double audioRunningClock_ = 0;
  double audioPlayFrom_ = -HUGE_VAL;
  int audioSerial_ = 0;  // of the packet being decoded
  AVFramePtr audioFrame_;
  AVPacketPtr audioPacket_;
  double audioDeviceDelay_ = 0;  // seconds of sound the device holds ahead of what it plays
  // Published by the audio callback for the clocks and the waveform.
  mutable std::mutex audioClockMutex_;  // guards audioClockState_
  TAudioClockState audioClockState_;
  std::atomic<int> unplayedBytes_{0};
  std::atomic<double> callbackTime_{0};

  std::mutex ringMutex_;  // guards the sample ring
  std::vector<int16_t> sampleRing_;
  int ringWrite_ = 0;

  // Event-loop thread only.
  TSize displaySize_;
  TSize pictureSize_;  // of the last allocated picture
  int waveformStart_ = 0;

  TWorkerThread readThread_;
  TWorkerThread videoThread_;
  TWorkerThread subtitleThread_;
  TWorkerThread refreshThread_;
};

}  // namespace marten
