/*
 * Holds the timing arithmetic of playback as free functions. They work on caller-owned state
 * (TTimestampFaults, TFrameTimer, TAudioClockState) and in-out references, so they are pure apart
 * from those arguments and NowSeconds. The audio clock is a linear map from wall time to pts,
 * clamped between a floor and the end of written sound. Video display times accumulate in the
 * frame timer and are steered by the difference from that clock. DecideRefresh, the skip ratio and
 * PassFrame together drop late pictures. MayReadMore throttles reading. The seek helpers turn a
 * request into demuxer bounds and flags, and NextPositionReport throttles position reports.
 */
#include "player/PlayerClock.h"

#include <algorithm>
#include <cmath>

#include "codec/CodecUtils.h"
#include "codec/FFmpeg.h"
#include "player/PlayerTypes.h"

namespace marten {

double NowSeconds() {
  return av_gettime_relative() / 1000000.0;
}

// Counts timestamps that fail to increase. With reorder -1, 2 pts faults against 5 dts faults
// prefer pts. A missing pts always yields dts, which may itself be AV_NOPTS_VALUE.
int64_t ChooseFrameTimestamp(TTimestampFaults& faults, int64_t pts, int64_t dts, int reorder) {
  if (dts != AV_NOPTS_VALUE) {
    faults.DtsFaults += dts <= faults.LastDts;
    faults.LastDts = dts;
  }
  if (pts != AV_NOPTS_VALUE) {
    faults.PtsFaults += pts <= faults.LastPts;
    faults.LastPts = pts;
  }
  const bool preferPts = reorder == 1 || (reorder == -1 && faults.PtsFaults < faults.DtsFaults) ||
                         dts == AV_NOPTS_VALUE;
  if (preferPts && pts != AV_NOPTS_VALUE) return pts;
  return dts;
}

double CompletePictureTime(double& nextPictureClock, int64_t ts, double timeBase,
                           double frameDuration, int repeatPict) {
  const double pts = ts != AV_NOPTS_VALUE ? ts * timeBase : nextPictureClock;
  // A frame with repeatPict 1 lasts 1.5 durations: pts 2.0 and duration 0.04 predict 2.06 for the
  // next untimed picture.
  nextPictureClock = pts + frameDuration * (1 + 0.5 * repeatPict);
  return pts;
}

// With ratio 1.5 the calls give false, true, true and repeat, passing 2 of 3. A ratio below 1
// subtracts 1 each time, so every call passes.
bool PassFrame(double& counter, double ratio) {
  counter += 1;
  if (counter < ratio) return false;
  counter -= std::max(1.0, ratio);
  return true;
}

double ComputeDisplayTime(TFrameTimer& timer, double pts, bool hasAudio, double diff,
                          double steer) {
  // Non-positive or implausibly large steps reuse the last good delay instead of the current one.
  double delay = pts - timer.LastFramePts;
  if (delay <= 0 || delay >= kNoSyncThreshold)
    delay = timer.LastFrameDelay;
  else
    timer.LastFrameDelay = delay;
  timer.LastFramePts = pts;
  // Beyond kNoSyncThreshold the difference is ignored. At or below -threshold the picture gets no
  // delay, at or above threshold double delay, and otherwise the delay moves by steer * diff,
  // floored at 0.
  if (hasAudio && std::fabs(diff) < kNoSyncThreshold) {
    const double threshold = std::max(kSyncThreshold, delay);
    if (diff <= -threshold)
      delay = 0;
    else if (diff >= threshold)
      delay = 2 * delay;
    else
      delay = std::max(0.0, delay + steer * diff);
  }
  // Delays accumulate into FrameTimer, so display times form a running schedule rather than
  // offsets from now.
  timer.FrameTimer += delay;
  return timer.FrameTimer;
}

void CatchUpFrameTimer(TFrameTimer& timer, double now, bool soundLeads) {
  const double maxLag = soundLeads ? 0.1 : kLatePictureTolerance;
  // Keeps the schedule at most maxLag behind now, so delays added later start from there.
  timer.FrameTimer = std::max(timer.FrameTimer, now - maxLag);
}

// The ratio grows geometrically up to kMaxSkipRatio, and LowerSkipRatio shrinks it down to 1 -
// kFrameSkipFactor.
double RaiseSkipRatio(double ratio) {
  return std::min(kMaxSkipRatio, ratio * (1 + kFrameSkipFactor));
}

double LowerSkipRatio(double ratio) {
  return std::max(1 - kFrameSkipFactor, ratio * (1 - kFrameSkipFactor));
}

TAudioClockState AfterAudioCallback(const TAudioClockState& previous, double now,
                                    double deviceDelay, double offset, double firstPts,
                                    double endPts) {
  // Sound that continues what was written before keeps the clock where it stands now; after a
  // break (the start, a seek, a pause) the clock waits at the new sound until it is heard.
  constexpr double kGap = 0.005;
  const bool continues = previous.Valid && std::fabs(previous.EndPts - firstPts) < kGap;
  TAudioClockState next;
  next.Valid = true;
  next.BasePts = firstPts;
  next.BaseTime = now + deviceDelay + offset;
  // With firstPts 10.0, now 100 and device delay 0.2, BaseTime is 100.2 and the raw clock reads
  // 9.8 now. After a break the floor of 10.0 holds it there until 100.2. When continuing, the
  // floor is the previous clock, so the clock does not move back.
  next.FloorPts = continues ? std::min(AudioClockAt(previous, now), firstPts) : firstPts;
  next.EndPts = endPts;
  return next;
}

double AudioClockAt(const TAudioClockState& state, double now) {
  if (!state.Valid) return 0;
  // Reads 0 before the first callback.
  return std::clamp(state.BasePts + (now - state.BaseTime), state.FloorPts, state.EndPts);
}

double WhenWaitingSoundReaches(const TAudioClockState& state, double now, double pts) {
  // Below a millisecond a stand is rounding, not waiting.
  constexpr double kStand = 0.001;
  // Answers only while the clock is held at its floor by more than kStand. In the example above,
  // at 100 the raw 9.8 is below 10 - 0.001, so pts 10.0 maps to 100.2.
  if (!state.Valid || state.BasePts + (now - state.BaseTime) > state.FloorPts - kStand) {
    return -HUGE_VAL;
  }
  return state.BaseTime + (pts - state.BasePts);
}

double AudioHeardUntil(const TAudioClockState& state) {
  // The wall time at which EndPts is reached on the linear timeline.
  return state.BaseTime + (state.EndPts - state.BasePts);
}

double VideoClock(bool paused, double currentPts, double drift, double now, double startSeconds) {
  if (paused) return currentPts;
  // A drift of exactly 0 is taken as not set yet and gives startSeconds.
  if (drift == 0) return startSeconds;
  return now + drift;
}

TRefreshDecision DecideRefresh(double now, double displayTime, double nextDisplayTime, int queued,
                               bool captureSource, bool keep) {
  TRefreshDecision d;
  // Before its display time the picture gets the default decision.
  if (now < displayTime) return d;
  d.Action = TRefreshAction::Show;
  // Past the next picture's time the skip ratio rises, except for capture sources and kept
  // pictures. The picture is dropped only when both slots are full or it is later than
  // kLatePictureTolerance.
  d.RaiseSkipRatio = !captureSource && !keep && now > nextDisplayTime;
  if (d.RaiseSkipRatio && (queued == 2 || now > nextDisplayTime + kLatePictureTolerance)) {
    d.Action = TRefreshAction::Drop;
  }
  return d;
}

bool MayReadMore(int64_t audioBytes, int64_t videoBytes, int64_t subtitleBytes, int videoPackets,
                 int subtitlePackets, bool hasAudio, bool hasVideo, bool hasSubtitles) {
  // The total byte cap comes first. Otherwise reading continues while any present stream is at or
  // below its minimum, and stops when no stream is present.
  if (audioBytes + videoBytes + subtitleBytes > kMaxQueueBytes) return false;
  return (hasAudio && audioBytes <= kMinAudioQueueBytes) ||
         (hasVideo && videoPackets <= kMinQueuedPackets) ||
         (hasSubtitles && subtitlePackets <= kMinQueuedPackets);
}

// The player's seek flags equal FFmpeg's, so they pass to the demuxer unchanged.
static_assert(kSeekBackward == AVSEEK_FLAG_BACKWARD && kSeekByBytes == AVSEEK_FLAG_BYTE &&
              kSeekAnyFrame == AVSEEK_FLAG_ANY);

TSeekRequest MakeSeekRequest(int flags, int64_t position, int64_t duration, int64_t startTime) {
  flags &= 0xff;
  if (flags & AVSEEK_FLAG_BYTE) return {position, 0, flags};
  // Without a known duration (-1) there is nothing to clamp against.
  const int64_t target = duration > 0 ? std::min(position, duration) : position;
  return {target + startTime, position <= 0 ? 1 : 0, flags};
}

TSeekBounds SeekBounds(int64_t target, int64_t hint) {
  // A positive hint bounds only the minimum, a negative one only the maximum, and zero neither:
  // target 1000 and hint 200 give [802, INT64_MAX].
  return {hint > 0 ? target - hint + 2 : INT64_MIN, hint < 0 ? target - hint - 2 : INT64_MAX};
}

TDemuxSeek PlanDemuxSeek(int64_t target, int64_t hint, int flags) {
  TDemuxSeek seek{SeekBounds(target, hint), flags, false};
  // An any-frame time seek becomes a backward keyframe seek with the maximum capped at target,
  // marked Exact.
  if ((flags & AVSEEK_FLAG_ANY) && !(flags & AVSEEK_FLAG_BYTE)) {
    seek.Exact = true;
    seek.Flags = (flags & ~AVSEEK_FLAG_ANY) | AVSEEK_FLAG_BACKWARD;
    seek.Bounds.Max = std::min(seek.Bounds.Max, target);
  }
  return seek;
}

int64_t NextPositionReport(int64_t position, int64_t duration, int64_t& lastReported) {
  // Past the duration the position is pinned to it. Resetting lastReported to 0 makes the duration
  // get reported once, unless the duration is 10000 or less.
  if (duration > 0 && position >= duration) {
    position = duration;
    if (lastReported != duration) lastReported = 0;
  }
  // Changes of 10000 or less are suppressed: after 2000000, a position of 2008000 reports nothing.
  if (lastReported != kNoTimestamp && std::llabs(position - lastReported) <= 10000) {
    return kNoTimestamp;
  }
  lastReported = position;
  return position;
}

}  // namespace marten
