// The video thread: decodes pictures, completes their timestamps, puts them into the two-slot
// picture queue (running the host's hook on each) and computes when each is due.
#include <chrono>
#include <cmath>
#include <thread>

#include "codec/CodecLogger.h"
#include "player/Playback.h"
#include "player/SubtitleBlend.h"

namespace marten {

// One picture is pulled from the decoder at a time, and the pause is checked before each.
void TPlayback::VideoThread() {
  AVCodecContext* decoder = videoDecoder_.get();
  const double timeBase = av_q2d(format_->streams[videoStream_]->time_base);
  AVPacketPtr packet = MakePacket();
  AVFramePtr frame = MakeFrame();
  bool endMarkerSent = false;  // the last packet sent was the end-of-input packet
  int passed = 0;              // pictures passed on since the last packet
  for (;;) {
    while (paused_ && !abort_ && !seekWhilePaused_ && openPausedCounter_ == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (abort_) break;
    if (avcodec_receive_frame(decoder, frame.get()) >= 0) {
      if (!HandleDecodedPicture(*frame, timeBase)) break;
      ++passed;
      continue;
    }
    if (endMarkerSent && passed == 0 && !endReported_) ReportPositionAndEnd();
    bool isFlush = false;
    if (videoQueue_.Get(*packet, isFlush, true) < 0) break;
    if (isFlush) {
      FlushVideo();
      endMarkerSent = false;
      continue;
    }
    endMarkerSent = !packet->data && packet->size == 0;
    passed = 0;
    // Refused packets (broken data, a repeated end marker) are skipped; decoding goes on.
    avcodec_send_packet(decoder, endMarkerSent ? nullptr : packet.get());
    av_packet_unref(packet.get());
  }
}

void TPlayback::FlushVideo() {
  avcodec_flush_buffers(videoDecoder_.get());
  {
    std::unique_lock lock(pictureMutex_);
    for (TPictureSlot& slot : slots_) slot.DisplayTime = 0;
    pictureCond_.wait(lock,
                      [this] { return pictureCount_ == 0 || abort_ || videoQueue_.Aborted(); });
    timer_.LastFramePts = static_cast<double>(kNoTimestamp);
    timer_.LastFrameDelay = 0;
    timer_.FrameTimer = NowSeconds();
    skipRatio_ = 1;
  }
  faults_.LastPts = INT64_MIN;
  faults_.LastDts = INT64_MIN;
  skipCounter_ = 0;
  flushed_ = true;
}

// False when the thread has to end. A skipped picture counts as handled.
bool TPlayback::HandleDecodedPicture(AVFrame& frame, double timeBase) {
  const int64_t ts = ChooseFrameTimestamp(faults_, frame.pts, frame.pkt_dts);
  double ratio;
  {
    std::lock_guard lock(pictureMutex_);
    ratio = skipRatio_;
  }
  if (!PassFrame(skipCounter_, ratio)) {
    av_frame_unref(&frame);
    return true;
  }
  if (skipQueuedFrames_ && flushed_) {
    skipQueuedFrames_ = false;
    seekWhilePaused_ = false;
  }
  const int rc = QueuePicture(frame, ts * timeBase);
  av_frame_unref(&frame);
  if (rc < 0) return false;
  AfterPictureQueued();
  return true;
}

int TPlayback::QueuePicture(const AVFrame& frame, double pts) {
  const int width = frame.width & ~1;
  const int height = frame.height & ~1;
  if (width <= 0 || height <= 0) return 0;
  auto aborted = [this] { return abort_ || videoQueue_.Aborted(); };
  TPictureSlot* slot;
  {
    std::unique_lock lock(pictureMutex_);
    if (pictureCount_ >= 2 && !refreshPending_) skipRatio_ = std::max(0.95, skipRatio_ * 0.95);
    pictureCond_.wait(lock, [&] { return pictureCount_ < 2 || aborted(); });
    if (aborted()) return -1;
    slot = &slots_[writeIndex_];
    if (!slot->Overlay || slot->Width != width || slot->Height != height) {
      slot->Allocated = false;
      slot->Width = width;
      slot->Height = height;
      shared_.PostEngineEvent({TEngineEventKind::AllocatePicture});
      pictureCond_.wait(lock, [&] { return slot->Allocated || aborted(); });
      if (aborted()) return -1;
    }
    // A missing timestamp (0) continues from the previous picture.
    if (pts == 0)
      pts = nextPictureClock_;
    else
      nextPictureClock_ = pts;
    nextPictureClock_ += frameDuration_ * (1 + 0.5 * frame.repeat_pict);
  }
  {
    std::lock_guard overlayLock(slot->OverlayLock);
    if (!slot->Overlay) return 0;  // the picture could not be allocated
    CopyIntoOverlay(frame, *slot->Overlay);
    slot->Overlay->pts = std::llrint(pts * 1000000) - startTime_;
    RunHook(*slot->Overlay, pts);
  }
  std::lock_guard lock(pictureMutex_);
  slot->Pts = pts;
  slot->SampleAspect = frame.sample_aspect_ratio;
  writeIndex_ = (writeIndex_ + 1) % 2;
  const double now = NowSeconds();
  slot->DisplayTime =
      ComputeDisplayTime(timer_, pts, HasAudio(), VideoClockLocked(now) - AudioClockSeconds());
  ++pictureCount_;
  return 0;
}

void TPlayback::CopyIntoOverlay(const AVFrame& frame, AVFrame& overlay) {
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

void TPlayback::AfterPictureQueued() {
  shared_.FrameAvailable.Set();
  endReported_ = false;
  if (shared_.Seeking) {
    std::lock_guard lock(seekMutex_);
    if (!seekRequested_) shared_.Seeking = false;
  }
  const int counter = openPausedCounter_;
  if (counter == 1) {
    openPausedCounter_ = 2;
  } else if (counter == 2) {
    openPausedCounter_ = 0;
    shared_.SetState(psPause);
  }
  if (shared_.StepFlag) TogglePause();
}

void TPlayback::SubtitleThread() {
  AVPacketPtr packet = MakePacket();
  const double timeBase = av_q2d(format_->streams[subtitleStream_]->time_base);
  for (;;) {
    while (paused_ && !abort_ && !seekWhilePaused_) {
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
