// The video thread: decodes pictures, completes their timestamps, puts them into the two-slot
// picture queue (running the host's hook on each) and computes when each is due.
#include <chrono>
#include <cmath>
#include <thread>

#include "base/PictureTurn.h"
#include "codec/CodecLogger.h"
#include "player/Playback.h"
#include "player/SubtitleBlend.h"

namespace marten {

// One picture is pulled from the decoder at a time, and the pause is checked before each.
void TPlayback::VideoThread() {
  AVCodecContext* decoder = videoDecoder_.get();
  AVPacketPtr packet = MakePacket();
  AVFramePtr frame = MakeFrame();
  int serial = 0;        // of the packets sent to the decoder
  int endedSerial = -1;  // the decoder's end was handled for this serial
  for (;;) {
    while (paused_ && !abort_ && !seekPictureDue_ && openPausedCounter_ == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (abort_) break;
    const int rc = avcodec_receive_frame(decoder, frame.get());
    if (rc >= 0) {
      if (!HandleDecodedPicture(frame, serial)) break;
      continue;
    }
    if (rc == AVERROR_EOF && endedSerial != serial) {
      endedSerial = serial;
      VideoDecoderEnded(serial);
      continue;
    }
    bool isFlush = false;
    if (videoQueue_.Get(*packet, isFlush, true, &serial) < 0) break;
    if (isFlush) {
      FlushVideo(serial);
      continue;
    }
    const bool endOfInput = !packet->data && packet->size == 0;
    // Refused packets (broken data) are skipped; decoding goes on.
    avcodec_send_packet(decoder, endOfInput ? nullptr : packet.get());
    av_packet_unref(packet.get());
  }
}

void TPlayback::FlushVideo(int serial) {
  avcodec_flush_buffers(videoDecoder_.get());
  heldPicture_.reset();
  videoPlayFrom_ = playFrom_;
  {
    // The refresh drops the pictures queued before the seek; the new ones follow them.
    std::unique_lock lock(pictureMutex_);
    for (TPictureSlot& slot : slots_) slot.DisplayTime = 0;
    pictureCond_.wait(lock,
                      [this] { return pictureCount_ == 0 || abort_ || videoQueue_.Aborted(); });
    timer_.LastFramePts = static_cast<double>(kNoTimestamp);
    timer_.LastFrameDelay = 0;
    timer_.FrameTimer = NowSeconds();
    nextPictureClock_ = flushClock_;
    skipRatio_ = 1;
  }
  faults_.LastPts = INT64_MIN;
  faults_.LastDts = INT64_MIN;
  skipCounter_ = 0;
  firstSerialPicture_ = serial;
}

// False when the thread has to end. A picture that is not shown counts as handled.
bool TPlayback::HandleDecodedPicture(AVFramePtr& frame, int serial) {
  if (serial != videoQueue_.Serial()) {  // decoded from before a seek
    av_frame_unref(frame.get());
    return true;
  }
  const int64_t ts = ChooseFrameTimestamp(faults_, frame->pts, frame->pkt_dts);
  double pts;
  {
    std::lock_guard lock(pictureMutex_);
    pts = CompletePictureTime(nextPictureClock_, ts, av_q2d(videoDecoder_->pkt_timebase),
                              frameDuration_, frame->repeat_pict);
  }
  if (pts < videoPlayFrom_ - kExactSeekTolerance) {
    // Before an exact seek's target: decoded for the pictures that follow, not shown.
    HoldPicture(frame, pts);
    return true;
  }
  videoPlayFrom_ = -HUGE_VAL;
  return PassPicture(frame, pts, serial, false);
}

// Keeps the newest picture that was decoded but not queued: should it be the last one of the
// input (an exact seek beyond the last picture, frame skipping at the end), it is shown after all.
void TPlayback::HoldPicture(AVFramePtr& frame, double pts) {
  if (!heldPicture_) heldPicture_ = MakeFrame();
  av_frame_unref(heldPicture_.get());
  av_frame_move_ref(heldPicture_.get(), frame.get());
  heldPts_ = pts;
}

// Frame skipping (unless forced), then the picture queue. False when the thread has to end.
bool TPlayback::PassPicture(AVFramePtr& frame, double pts, int serial, bool force) {
  double ratio;
  {
    std::lock_guard lock(pictureMutex_);
    ratio = skipRatio_;
  }
  // The pictures a seek or a paused opening waits for are never skipped.
  const bool awaited = force || seekPictureDue_ || openPausedCounter_ != 0;
  if (!PassFrame(skipCounter_, ratio) && !awaited) {
    HoldPicture(frame, pts);
    return true;
  }
  heldPicture_.reset();
  const int rc = QueuePicture(*frame, pts, serial);
  av_frame_unref(frame.get());
  if (rc < 0) return false;
  if (rc == 0) AfterPictureQueued(serial);
  return true;
}

// Every picture of the input is out of the decoder.
void TPlayback::VideoDecoderEnded(int serial) {
  if (serial != videoQueue_.Serial()) return;
  if (heldPicture_) {
    videoPlayFrom_ = -HUGE_VAL;
    AVFramePtr held = std::move(heldPicture_);
    if (!PassPicture(held, heldPts_, serial, true)) return;
  }
  videoEndedSerial_ = serial;
  {
    // A seek that found no picture at all ends its wait here.
    std::lock_guard lock(seekMutex_);
    if (serial == videoQueue_.Serial() && seekPictureDue_) {
      seekPictureDue_ = false;
      shared_.FrameAvailable.Set();
      if (!seekRequested_) shared_.Seeking = false;
    }
  }
  FinishOpeningPaused();
}

// 0 when queued, 1 when the picture is not shown (a seek came meanwhile, or it cannot be shown),
// -1 on abort.
int TPlayback::QueuePicture(const AVFrame& frame, double pts, int serial) {
  // The overlay holds the picture upright.
  const bool swap = SwapsSides(turn_);
  const int width = (swap ? frame.height : frame.width) & ~1;
  const int height = (swap ? frame.width : frame.height) & ~1;
  if (width <= 0 || height <= 0) return 1;
  auto aborted = [this] { return abort_ || videoQueue_.Aborted(); };
  TPictureSlot* slot;
  {
    std::unique_lock lock(pictureMutex_);
    if (pictureCount_ >= 2 && !refreshPending_) skipRatio_ = LowerSkipRatio(skipRatio_);
    pictureCond_.wait(lock, [&] { return pictureCount_ < 2 || aborted(); });
    if (aborted()) return -1;
    if (serial != videoQueue_.Serial()) return 1;
    slot = &slots_[writeIndex_];
    if (!slot->Overlay || slot->Width != width || slot->Height != height) {
      slot->Allocated = false;
      slot->Width = width;
      slot->Height = height;
      shared_.PostEngineEvent({TEngineEventKind::AllocatePicture});
      pictureCond_.wait(lock, [&] { return slot->Allocated || aborted(); });
      if (aborted()) return -1;
    }
  }
  {
    std::lock_guard overlayLock(slot->OverlayLock);
    if (!slot->Overlay) return 1;  // the picture could not be allocated
    CopyIntoOverlay(frame, *slot->Overlay);
    slot->Overlay->pts = std::llrint(pts * 1000000) - startTime_;
    RunHook(*slot->Overlay, pts);
  }
  std::lock_guard lock(pictureMutex_);
  slot->Pts = pts;
  slot->Serial = serial;
  slot->Keep = firstSerialPicture_ == serial;
  firstSerialPicture_ = -1;
  slot->SampleAspect = swap && frame.sample_aspect_ratio.num > 0
                           ? av_inv_q(frame.sample_aspect_ratio)
                           : frame.sample_aspect_ratio;
  writeIndex_ = (writeIndex_ + 1) % 2;
  const double now = NowSeconds();
  // The first picture after a seek is due when it is there, however long it took to decode.
  if (slot->Keep) timer_.FrameTimer = now;
  // Until the sound has been heard to its end it sets the pace; then the system clock does.
  const bool soundLeads = HasAudio() && !SoundPlayedOut(now);
  CatchUpFrameTimer(timer_, now, soundLeads);
  slot->DisplayTime = ComputeDisplayTime(timer_, pts, soundLeads,
                                         VideoClockLocked(now) - AudioClockSeconds(), kSteerShare);
  // While the sound clock stands waiting for its sound to be heard, the difference to it says
  // nothing, but when it will reach this picture is known.
  if (soundLeads && !slot->Keep) {
    const double heard = WhenWaitingSoundReaches(now, pts);
    if (std::isfinite(heard)) timer_.FrameTimer = slot->DisplayTime = heard;
  }
  // Pictures that arrive before they are due: decoding keeps up, skip less.
  if (slot->DisplayTime > now) skipRatio_ = LowerSkipRatio(skipRatio_);
  ++pictureCount_;
  return 0;
}

void TPlayback::CopyIntoOverlay(const AVFrame& frame, AVFrame& overlay) {
  if (turn_ == 0) {
    CopyAs420(frame, overlay);
    return;
  }
  // Made 4:2:0 at the stored size first, then each plane turned into the overlay.
  const bool swap = SwapsSides(turn_);
  const int width = swap ? overlay.height : overlay.width;
  const int height = swap ? overlay.width : overlay.height;
  if (!lyingPicture_ || lyingPicture_->width != width || lyingPicture_->height != height) {
    lyingPicture_ = MakeFrame();
    lyingPicture_->format = AV_PIX_FMT_YUV420P;
    lyingPicture_->width = width;
    lyingPicture_->height = height;
    if (av_frame_get_buffer(lyingPicture_.get(), 0) < 0) {
      lyingPicture_.reset();
      CodecLog(this, llError, "Cannot allocate a picture for display");
      return;
    }
  }
  CopyAs420(frame, *lyingPicture_);
  for (int plane = 0; plane < 3; ++plane) {
    const int shift = plane == 0 ? 0 : 1;
    TurnPixels(lyingPicture_->data[plane], lyingPicture_->linesize[plane], width >> shift,
               height >> shift, 1, turn_, overlay.data[plane], overlay.linesize[plane]);
  }
}

void TPlayback::CopyAs420(const AVFrame& frame, AVFrame& overlay) {
  if (frame.format == AV_PIX_FMT_YUV420P) {
    av_image_copy(overlay.data, overlay.linesize,
                  const_cast<const uint8_t**>(reinterpret_cast<uint8_t* const*>(frame.data)),
                  frame.linesize, AV_PIX_FMT_YUV420P, overlay.width, overlay.height);
    return;
  }
  overlayScaler_.reset(sws_getCachedContext(
      overlayScaler_.release(), overlay.width, overlay.height,
      static_cast<AVPixelFormat>(frame.format), overlay.width, overlay.height, AV_PIX_FMT_YUV420P,
      TPictureBitmap::kScalerFlags, nullptr, nullptr, nullptr));
  if (!overlayScaler_) {
    CodecLogFmt(this, llError, "Cannot convert %s pictures for display",
                av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame.format)));
    return;
  }
  sws_scale(overlayScaler_.get(), frame.data, frame.linesize, 0, overlay.height, overlay.data,
            overlay.linesize);
}

// Video thread, with the overlay locked. The host draws on a bitmap copy of the picture.
void TPlayback::RunHook(AVFrame& overlay, double pts) {
  if (!shared_.Hook || !shared_.HookAssigned) return;
  if (!hookConverter_.ToBitmap(&overlay)) {
    CodecLog(this, llError, "Cannot initialize the toRGB conversion context");
    return;
  }
  try {
    if (!shared_.RunHook(hookConverter_.Bitmap(), std::llrint(pts * 1000000) - startTime_)) return;
  } catch (const std::exception& e) {
    CodecLog(this, llError, std::string("Error occurs OnHook: ") + e.what());
    return;
  } catch (...) {
    CodecLog(this, llError, "Error occurs OnHook: unknown exception");
    return;
  }
  if (!hookConverter_.FromBitmap(&overlay)) {
    CodecLog(this, llError, "Cannot initialize the fromRGB conversion context");
  }
}

void TPlayback::AfterPictureQueued(int serial) {
  {
    std::lock_guard lock(seekMutex_);
    // A picture that a seek overtook neither ends the seek's wait nor counts as its picture.
    if (serial == videoQueue_.Serial()) {
      shared_.FrameAvailable.Set();
      if (seekPictureDue_) {
        seekPictureDue_ = false;
        if (!seekRequested_) shared_.Seeking = false;
      }
    }
  }
  const int counter = openPausedCounter_;
  if (counter == 1) {
    openPausedCounter_ = 2;
  } else if (counter == 2) {
    FinishOpeningPaused();
  }
  // Stepping shows one picture and pauses again; a picture queued while paused (a seek's) is
  // no step.
  if (shared_.StepFlag && !paused_) TogglePause();
}

// A paused opening has its pictures (two, or all the file has).
void TPlayback::FinishOpeningPaused() {
  if (openPausedCounter_.exchange(0) != 0) shared_.SetState(psPause);
}

void TPlayback::SubtitleThread() {
  AVPacketPtr packet = MakePacket();
  const double timeBase = av_q2d(format_->streams[subtitleStream_]->time_base);
  for (;;) {
    while (paused_ && !abort_ && !seekPictureDue_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    bool isFlush = false;
    if (subtitleQueue_.Get(*packet, isFlush, true) < 0) break;
    if (isFlush) {
      avcodec_flush_buffers(subtitleDecoder_.get());
      continue;
    }
    {
      std::unique_lock lock(subtitleMutex_);
      subtitleCond_.wait(lock, [this] {
        return subtitles_.size() < kSubtitleSlots || abort_ || subtitleQueue_.Aborted();
      });
      if (abort_ || subtitleQueue_.Aborted()) break;
    }
    TQueuedSubtitle queued;
    int got = 0;
    const int rc =
        avcodec_decode_subtitle2(subtitleDecoder_.get(), queued.Subtitle.get(), &got, packet.get());
    // Only bitmap subtitles are shown; anything else goes with `queued`.
    if (rc >= 0 && got && queued.Subtitle->format == 0) {
      queued.Pts = packet->pts != AV_NOPTS_VALUE ? packet->pts * timeBase : 0;
      for (unsigned i = 0; i < queued.Subtitle->num_rects; ++i) {
        if (queued.Subtitle->rects[i]->type == SUBTITLE_BITMAP) {
          ConvertSubtitlePalette(*queued.Subtitle->rects[i]);
        }
      }
      std::lock_guard lock(subtitleMutex_);
      subtitles_.push_back(std::move(queued));
    }
    av_packet_unref(packet.get());
  }
}

}  // namespace marten
