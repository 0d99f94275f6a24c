// The player's timing rules as plain calculations: timestamps, clocks, display times, frame
// skipping and dropping, reading limits, seek bounds and position reports. Times in seconds
// unless the name says otherwise.
#pragma once

#include <cstdint>

namespace marten {

inline constexpr double kSyncThreshold = 0.01;
inline constexpr double kNoSyncThreshold = 10.0;
inline constexpr double kLatePictureTolerance = 0.5;
inline constexpr double kFrameSkipFactor = 0.05;
// Pictures are skipped after decoding, which saves copying and drawing but not the decoding:
// beyond this ratio skipping more only hides pictures.
inline constexpr double kMaxSkipRatio = 4;
// A picture this close before an exact seek's target counts as at the target.
inline constexpr double kExactSeekTolerance = 0.001;

inline constexpr int64_t kMaxQueueBytes = 15 * 1024 * 1024;
inline constexpr int64_t kMinAudioQueueBytes = 327680;
inline constexpr int kMinQueuedPackets = 5;

// Wall clock for every player timer.
double NowSeconds();

// Counts of out-of-order timestamps that decide between a frame's PTS and its packet's DTS.
struct TTimestampFaults {
  int PtsFaults = 0;
  int DtsFaults = 0;
  int64_t LastPts = INT64_MIN;
  int64_t LastDts = INT64_MIN;
};

// The timestamp of a decoded frame (AV_NOPTS_VALUE for "none", on input and when neither exists).
// reorder: 1 always the PTS, 0 never, -1 whichever has had fewer faults.
int64_t ChooseFrameTimestamp(TTimestampFaults& faults, int64_t pts, int64_t dts, int reorder = -1);

// The time of a decoded picture: its timestamp (ts in timeBase units), or the next-picture clock
// when it has none (AV_NOPTS_VALUE). Either way the clock then moves on past the picture.
double CompletePictureTime(double& nextPictureClock, int64_t ts, double timeBase,
                           double frameDuration, int repeatPict);

// Decoder-side skipping: counts the frame and says whether it is passed on.
bool PassFrame(double& counter, double ratio);

// The display timing state of the video thread.
struct TFrameTimer {
  double FrameTimer = 0;      // wall clock at which the last queued picture is due
  double LastFramePts = 0;    // kNoTimestamp (as a double) after a flush
  double LastFrameDelay = 0;  // last accepted picture-to-picture delay
};

// Advances the timer by the delay of a picture with the given PTS and returns its display time.
// diff is video clock minus audio clock; ignored without audio. A difference of a whole delay
// is made up at once; steer is the share of a smaller one made up by this delay (0: none).
double ComputeDisplayTime(TFrameTimer& timer, double pts, bool hasAudio, double diff,
                          double steer = 0);

// Left to the whole-delay rule alone, pictures drift against the sound until they are a delay
// off (a device 0.3 % fast makes a 33 ms saw-tooth at 30 fps); this share of the difference,
// made up by every delay, keeps them on it. It is small because the difference is measured on a
// picture shown one or two before the one being timed, so a larger one would overshoot.
inline constexpr double kSteerShare = 0.1;

// Keeps the frame timer from falling ever further behind the wall clock when decoding is too
// slow, so that late pictures are shown rather than all dropped. Following the sound (which
// keeps the pace) a picture may fall 0.1 s behind; timed by the system clock alone, as far as a
// picture may be late before it is dropped, so that a short stall keeps the pace.
void CatchUpFrameTimer(TFrameTimer& timer, double now, bool soundLeads);

// The frame skipping ratio one step up (a late picture) or down (pictures in time).
double RaiseSkipRatio(double ratio);
double LowerSkipRatio(double ratio);

// The sound clock follows what is heard rather than what was handed to the device: each audio
// callback fixes a line through (first sample written, the time it will be heard), and between
// callbacks the clock runs along it with the wall clock, up to the end of what was written.
struct TAudioClockState {
  bool Valid = false;   // sound was written at least once
  double BasePts = 0;   // the first sample written by the newest callback that wrote sound...
  double BaseTime = 0;  // ...and the wall clock when it is heard
  double FloorPts = 0;  // the clock never goes below this (where it stood at that callback)
  double EndPts = 0;    // the end of the sound written; the clock stops there
};

// A callback at `now` wrote sound from firstPts to endPts, starting `offset` seconds into its
// buffer (after silence); deviceDelay is how long the device takes to play what it already holds.
TAudioClockState AfterAudioCallback(const TAudioClockState& previous, double now,
                                    double deviceDelay, double offset, double firstPts,
                                    double endPts);
// The PTS being heard at `now` (0 before any sound).
double AudioClockAt(const TAudioClockState& state, double now);
// While the clock stands waiting for sound to be heard (after the opening, a seek, a pause or a
// late callback), the wall clock at which it will reach pts; -HUGE_VAL while it runs or before
// any sound was written.
double WhenWaitingSoundReaches(const TAudioClockState& state, double now, double pts);
// The wall clock at which the last sound written has been heard.
double AudioHeardUntil(const TAudioClockState& state);

double VideoClock(bool paused, double currentPts, double drift, double now, double startSeconds);

// What the refresh does with the picture at the head of the queue. A picture to keep (the first
// one after a seek or the opening) is shown however late it is.
enum class TRefreshAction { Wait, Show, Drop };
struct TRefreshDecision {
  TRefreshAction Action = TRefreshAction::Wait;
  bool RaiseSkipRatio = false;
};
TRefreshDecision DecideRefresh(double now, double displayTime, double nextDisplayTime, int queued,
                               bool captureSource, bool keep);

// Whether the read thread may read another packet.
bool MayReadMore(int64_t audioBytes, int64_t videoBytes, int64_t subtitleBytes, int videoPackets,
                 int subtitlePackets, bool hasAudio, bool hasVideo, bool hasSubtitles);

// What a host's Seek asks of the read thread: positions are clamped to a known duration and
// moved by the start time; bytes (flag 2) are taken as they are.
struct TSeekRequest {
  int64_t Target = 0;
  int64_t Hint = 0;
  int Flags = 0;
};
TSeekRequest MakeSeekRequest(int flags, int64_t position, int64_t duration, int64_t startTime);

struct TSeekBounds {
  int64_t Min = 0;
  int64_t Max = 0;
};
TSeekBounds SeekBounds(int64_t target, int64_t hint);

// How the demuxer is asked to seek. Any-frame seeks (flag 4) are exact: the demuxer goes to the
// key frame at or before the target (a picture between key frames cannot be decoded on its own)
// and the pictures and sound before the target are decoded but not played.
struct TDemuxSeek {
  TSeekBounds Bounds;
  int Flags = 0;
  bool Exact = false;
};
TDemuxSeek PlanDemuxSeek(int64_t target, int64_t hint, int flags);

// Applies the end rule to a position (microseconds) and decides whether it is reported. Returns
// the position to report, or kNoTimestamp when it is too close to the last one; lastReported is
// updated when a report is due.
int64_t NextPositionReport(int64_t position, int64_t duration, int64_t& lastReported);

}  // namespace marten
