// The timing side of the engine and the drawing: clocks, refresh with late-picture dropping,
// redraw, the display, the waveform, pause, seek requests, position reports and snapshots.
#include <cmath>

#include "codec/CodecLogger.h"
#include "player/Playback.h"
#include "player/SubtitleBlend.h"

namespace marten {

// Caller holds pictureMutex_, under which videoCurrentPts_ and drift_ are written; startTime_ is
// kept in microseconds and is handed to VideoClock in seconds.
double TPlayback::VideoClockLocked(double now) const {
  return VideoClock(paused_, videoCurrentPts_, drift_, now, startTime_ / 1000000.0);
}

// Caller holds pictureMutex_.
void TPlayback::AdvanceReadIndexLocked(bool shown) {
  // Only a picture that was really shown becomes the one DrawDisplay and CurrentFrame fall back to
  // once the queue is empty; dropped or stale pictures leave lastShownIndex_ alone.
  if (shown) lastShownIndex_ = readIndex_;
  // With two slots the read index alternates 0, 1, 0, in the same order the writer fills them.
  readIndex_ = (readIndex_ + 1) % 2;
  --pictureCount_;
  // Wakes QueuePicture waiting for a free slot and FlushVideo waiting for the queue to empty.
  pictureCond_.notify_all();
}

void TPlayback::Refresh() {
  RefreshPictures(false);
}

void TPlayback::Redraw() {
  // Redraw shows the picture at the read index without taking it out of the queue.
  RefreshPictures(true);
}

void TPlayback::RefreshPictures(bool redraw) {
  if (HasVideo()) {
    bool dropped = false;
    // Slots carrying any other serial were queued before the latest seek and are discarded
    // unshown.
    const int serial = videoQueue_.Serial();
    std::unique_lock lock(pictureMutex_);
    while (pictureCount_ > 0) {
      TPictureSlot& slot = slots_[readIndex_];
      if (slot.Serial != serial) {  // queued before a seek
        AdvanceReadIndexLocked(false);
        dropped = true;
        continue;
      }
      const double now = NowSeconds();
      // With two pictures queued the next one's time is known; with one it is estimated from the
      // clock of the next expected picture, e.g. DisplayTime 10.00, Pts 5.00 and nextPictureClock_
      // 5.04 give 10.04.
      const double next = pictureCount_ == 2 ? slots_[(readIndex_ + 1) % 2].DisplayTime
                                             : slot.DisplayTime + (nextPictureClock_ - slot.Pts);
      // A seek's picture and the last picture of the input are shown however late.
      const bool last = pictureCount_ == 1 && videoEndedSerial_ == serial;
      const TRefreshDecision decision = DecideRefresh(now, slot.DisplayTime, next, pictureCount_,
                                                      captureDevice_, slot.Keep || last);
      // Nothing is reported on a wait; the picture stays queued for a later call.
      if (decision.Action == TRefreshAction::Wait) return;
      videoCurrentPts_ = slot.Pts;
      // The clock follows the picture even when it is dropped, so VideoClock extrapolates from now
      // on from this pts.
      drift_ = slot.Pts - now;
      if (decision.RaiseSkipRatio) skipRatio_ = RaiseSkipRatio(skipRatio_);
      if (decision.Action == TRefreshAction::Drop) {
        AdvanceReadIndexLocked(false);
        ++droppedPictures_;
        dropped = true;
        continue;
      }
      const double shownPts = videoCurrentPts_;
      // The mutex is released while drawing so the video thread is not held up; the slot cannot be
      // overwritten meanwhile because pictureCount_ still counts it.
      lock.unlock();
      UpdateSubtitles(shownPts);
      ShowSlot(slot, shownPts);
      lock.lock();
      if (!redraw) AdvanceReadIndexLocked(true);
      break;
    }
    const bool empty = pictureCount_ == 0;
    lock.unlock();
    // A redraw with nothing queued shows the last shown picture again through DrawDisplay.
    if (redraw && empty && !dropped) DrawDisplay();
    // After a drop no position is reported on this call.
    if (dropped) return;
  } else if (HasAudio()) {
    DrawWaveform();
  }
  ReportPositionAndEnd();
}

// Retires at most one subtitle per call: the first one once its end has passed, or once the second
// one's start has passed. Example: Pts 12.0 with end_display_time 3000 ends at 15.0, so a video
// pts of 15.1 pops it.
void TPlayback::UpdateSubtitles(double videoPts) {
  if (subtitleStream_ < 0) return;
  std::lock_guard lock(subtitleMutex_);
  if (subtitleStreamChanged_) {
    subtitles_.clear();
    subtitleStreamChanged_ = false;
    // Wakes SubtitleThread, which waits while kSubtitleSlots subtitles are queued.
    subtitleCond_.notify_all();
    return;
  }
  if (subtitles_.empty()) return;
  const TQueuedSubtitle& first = subtitles_[0];
  const bool ended = first.Pts + first.Subtitle->end_display_time / 1000.0 < videoPts;
  const bool overtaken =
      subtitles_.size() > 1 &&
      videoPts > subtitles_[1].Pts + subtitles_[1].Subtitle->start_display_time / 1000.0;
  if (ended || overtaken) {
    subtitles_.pop_front();
    subtitleCond_.notify_all();
  }
}

void TPlayback::ShowSlot(TPictureSlot& slot, double videoPts) {
  if (!display_) return;
  OpenDisplay(false);
  // The subtitle is blended into the slot's overlay itself, so it stays in that picture until the
  // slot is written again.
  std::lock_guard overlayLock(slot.OverlayLock);
  AVFrame* overlay = slot.Overlay.get();
  if (!overlay) return;
  if (subtitleStream_ >= 0) {
    std::lock_guard lock(subtitleMutex_);
    if (!subtitles_.empty()) {
      const TQueuedSubtitle& first = subtitles_[0];
      // Only the first queued subtitle is drawn, and only once its start time is reached;
      // non-bitmap rectangles are skipped.
      if (videoPts >= first.Pts + first.Subtitle->start_display_time / 1000.0) {
        for (unsigned i = 0; i < first.Subtitle->num_rects; ++i) {
          const AVSubtitleRect* rect = first.Subtitle->rects[i];
          if (rect->type == SUBTITLE_BITMAP) BlendSubtitleRect(*overlay, *rect);
        }
      }
    }
  }
  const double aspect = PictureAspect(shared_.AspectRatio, displaySize_, slot.SampleAspect,
                                      overlay->width, overlay->height);
  const TRect rect = PlacePicture(aspect, displaySize_);
  display_->ShowPicture(*overlay, rect);
  display_->Update(rect);
}

void TPlayback::DrawDisplay() {
  if (!display_) return;
  OpenDisplay(false);
  if (!HasVideo()) {
    if (HasAudio()) DrawWaveform();
    return;
  }
  int index;
  double pts;
  {
    std::lock_guard lock(pictureMutex_);
    // The queued picture when there is one, or when no picture has been shown yet; otherwise the
    // last shown one.
    index = pictureCount_ > 0 || lastShownIndex_ < 0 ? readIndex_ : lastShownIndex_;
    pts = slots_[index].Pts;
  }
  ShowSlot(slots_[index], pts);
}

void TPlayback::DrawWaveform() {
  if (!display_ || !waveform_) return;
  OpenDisplay(false);
  const int channels = audioChannels_;
  const TSize size = displaySize_;
  std::vector<TRect> lines;
  {
    std::lock_guard lock(ringMutex_);
    // While paused, waveformStart_ stays put so the same stretch of samples is drawn again;
    // otherwise the start trails the write position by what is still unplayed and the time since
    // the last callback.
    if (!paused_) {
      const int delay = WaveformDelay(unplayedBytes_, channels, NowSeconds() - callbackTime_,
                                      audioRate_, size.Width);
      waveformStart_ = WaveformStart(sampleRing_.data(), ringWrite_, channels, delay);
    }
    lines = WaveformLines(sampleRing_.data(), waveformStart_, channels, size);
  }
  const std::vector<TRect> separators = WaveformSeparators(channels, size);
  lines.insert(lines.end(), separators.begin(), separators.end());
  const TRect all{0, 0, size.Width, size.Height};
  display_->Fill(all, kBlack);
  display_->DrawLines(lines, kWhite);
  display_->Update(all);
}

void TPlayback::OpenDisplay(bool force) {
  if (!display_) return;
  const TSize size = DisplaySize(shared_.ScreenWidth, shared_.ScreenHeight, HasVideo(),
                                 pictureSize_.Width, pictureSize_.Height);
  // Without force the mode is set only when the wanted size differs from the current one.
  if (!force && size == displaySize_) return;
  TSize obtained;
  if (!display_->SetMode(size.Width, size.Height, obtained)) {
    CodecLog(this, llError, "SDL: could not set video mode.");
    return;
  }
  // The size the display reports, which may differ from the size asked for.
  displaySize_ = obtained;
}

void TPlayback::ResizeDisplay(int width, int height) {
  if (!display_) return;
  TSize obtained;
  if (!display_->SetMode(width, height, obtained)) {
    CodecLog(this, llError, "SDL: could not set video mode.");
    return;
  }
  shared_.ScreenWidth = width;
  shared_.ScreenHeight = height;
  displaySize_ = {width, height};
  // While paused the picture is drawn again at the new size; Redraw leaves the queue as it is.
  if (paused_) Redraw();
}

void TPlayback::AllocatePicture() {
  TPictureSlot* slot;
  {
    std::lock_guard lock(pictureMutex_);
    slot = &slots_[writeIndex_];
    // Already allocated at this size: QueuePicture clears Allocated whenever it needs a new
    // overlay.
    if (slot->Allocated) return;
    pictureSize_ = {slot->Width, slot->Height};
  }
  OpenDisplay(false);
  AVFramePtr overlay = MakeFrame();
  overlay->format = AV_PIX_FMT_YUV420P;
  overlay->width = pictureSize_.Width;
  overlay->height = pictureSize_.Height;
  if (av_frame_get_buffer(overlay.get(), 0) < 0) {
    CodecLog(this, llError, "Cannot allocate a picture for display");
    // Allocated is still set below, so QueuePicture stops waiting, finds no overlay and skips the
    // picture.
    overlay.reset();
  }
  {
    std::lock_guard overlayLock(slot->OverlayLock);
    slot->Overlay = std::move(overlay);
  }
  std::lock_guard lock(pictureMutex_);
  slot->Allocated = true;
  pictureCond_.notify_all();
}

// The end is reached when the input has ended, every picture has been shown and the sound has
// been heard to its end.
bool TPlayback::EndReached(double now) const {
  // A capture device never reaches an end.
  if (captureDevice_) return false;
  if (HasVideo()) {
    // The end must have been reached for the current serial; a seek after the end clears it.
    if (videoEndedSerial_ != videoQueue_.Serial()) return false;
    std::lock_guard lock(pictureMutex_);
    if (pictureCount_ > 0) return false;
  }
  return !HasAudio() || SoundPlayedOut(now);
}

void TPlayback::ReportPositionAndEnd() {
  if (imageSequence_) return;
  // Under the seek lock, so that a seek cannot come between the decision and the report: the
  // host that rewinds on psEnd gets it for the position it ends.
  std::lock_guard seekLock(seekMutex_);
  const double now = NowSeconds();
  const bool end = EndReached(now);
  int64_t position;
  if (HasVideo()) {
    std::lock_guard lock(pictureMutex_);
    // Positions are reported in microseconds from the start of the input.
    position = std::llrint(VideoClockLocked(now) * 1000000) - startTime_;
  } else {
    position = std::llrint(AudioClockSeconds() * 1000000) - startTime_;
    // Sound that is heard to its end before the total duration snaps to it, e.g. audio of 9.5 s in
    // a 10 s input at 9.6 s reports 10 s.
    if (audioDurationUs_ > 0 && position >= audioDurationUs_ && position < duration_) {
      position = duration_;
    }
  }
  if (end && duration_ > 0) position = std::max(position, duration_);
  int64_t report;
  {
    std::lock_guard lock(shared_.ReportMutex);
    report = NextPositionReport(position, duration_, shared_.LastReportedPosition);
  }
  // kNoTimestamp from NextPositionReport means there is nothing new to post.
  if (report != kNoTimestamp) shared_.PostPosition(report);
  if (end && !endReported_) {
    // Without video the mark stays clear: the end is reported again until a seek or a stop.
    endReported_ = HasVideo();
    shared_.SetState(psEnd);
  }
}

void TPlayback::TogglePause() {
  if (paused_) {
    // A seek still under way is given up to kPauseWait; on timeout the event is set so later waits
    // do not block.
    if (!shared_.SeekDone.Wait(kPauseWait)) shared_.SeekDone.Set();
    if (abort_) return;
    std::lock_guard lock(pictureMutex_);
    const double now = NowSeconds();
    // Before the first picture was shown there is no pause to make up for.
    if (drift_ != 0) timer_.FrameTimer += now + drift_ - videoCurrentPts_;
    // Unless pausing the input returned ENOSYS, the pts moves forward by the pause length and
    // drift_ stays the same; with ENOSYS the clock goes on from the paused pts.
    if (readPauseResult_ != AVERROR(ENOSYS)) videoCurrentPts_ = now + drift_;
    drift_ = videoCurrentPts_ - now;
    paused_ = false;
    return;
  }
  // Paused at once, even with a seek on its way: the video thread decodes a seek's picture while
  // paused, so a seek asked for just before shows its own picture and stops there. The wait
  // then lets the caller find that picture queued.
  paused_ = true;
  if (HasVideo() && !shared_.FrameAvailable.Wait(kPauseWait)) shared_.FrameAvailable.Set();
}

void TPlayback::RequestSeek(int64_t target, int64_t hint, int flags, bool wait) {
  {
    std::lock_guard lock(seekMutex_);
    // Only one seek can be pending; a request made while one is pending is ignored.
    if (seekRequested_) return;
    shared_.Seeking = true;
    seekTarget_ = target;
    seekHint_ = hint;
    seekFlags_ = flags & 0xf;
    shared_.SeekDone.Reset();
    seekRequested_ = true;
  }
  if (!wait) return;
  // The waits go in slices so that an abort ends them; with video the caller also waits for the
  // seek's first picture.
  while (!abort_ && !shared_.SeekDone.Wait(kSeekWaitSlice)) {
  }
  if (!HasVideo()) return;
  while (!abort_ && !shared_.FrameAvailable.Wait(kSeekWaitSlice)) {
  }
}

void TPlayback::CurrentFrame(TPictureBitmap& converter, int64_t& pts) {
  TBitmap24& bitmap = converter.Bitmap();
  if (!HasVideo()) {
    bitmap.SetSize(0, 0);
    pts = -1;
    return;
  }
  int index;
  {
    std::lock_guard lock(pictureMutex_);
    index = pictureCount_ > 0 || lastShownIndex_ < 0 ? readIndex_ : lastShownIndex_;
    // Microseconds from the start of the input, as in the position reports.
    pts = std::llrint(slots_[index].Pts * 1000000) - startTime_;
  }
  TPictureSlot& slot = slots_[index];
  std::lock_guard overlayLock(slot.OverlayLock);
  if (!slot.Overlay) {
    // A slot without an overlay gives a black bitmap at the video's size.
    bitmap.SetSize(videoSize_.Width, videoSize_.Height);
    bitmap.Fill(0, 0, 0);
    return;
  }
  if (!converter.ToBitmap(slot.Overlay.get())) {
    CodecLog(this, llError, "Cannot initialize the snapshot conversion context");
    bitmap.SetSize(0, 0);
  }
}

}  // namespace marten
