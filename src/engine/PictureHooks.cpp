// What happens to pictures besides encoding: the pre-processing step of every decoded picture
// (deinterlacing, the host's hook, frame hook modules) and the preview of encoded pictures.
// All of it runs on the job's worker thread.
#include <functional>
#include <mutex>
#include <utility>

#include "codec/CodecLogger.h"
#include "codec/CodecUtils.h"
#include "engine/Deinterlace.h"
#include "engine/JobState.h"
#include "engine/PictureBuffers.h"
#include "engine/TranscodeJob.h"

namespace marten {

// Returns either the decoded picture itself or the hook buffer carrying its properties; with only
// the host hook and no deinterlacing, HostHookOnly takes over and skips the copy.
AVFrame* TCustomTranscodeJob::PreprocessPicture(TInputStreamState& ist, AVFrame* picture) {
  TJobPictureState& state = *pictureState_;
  state.hookTimeUs = ist.timeUs;
  const bool hostHook = OnCustomHook && !state.hooksStopped;
  const bool modules = !hooks_.Empty() && !state.hooksStopped;
  if (!options_.deinterlace && !hostHook && !modules) return picture;
  // The buffer frame is made once; if MakeFrame fails it stays empty, and the checks below log an
  // error and pass the picture through unhooked.
  if (!state.hookBuffer) state.hookBuffer = MakeFrame();
  if (!options_.deinterlace && hostHook) return HostHookOnly(picture);
  if (!state.hookBuffer ||
      !state.hookPool.Renew(state.hookBuffer.get(), static_cast<AVPixelFormat>(picture->format),
                            picture->width, picture->height)) {
    CodecLog(this, llError, "hook buf malloc error.");
    return picture;
  }
  AVFrame* buffer = state.hookBuffer.get();
  bool buffered = true;
  if (options_.deinterlace) {
    if (!DeinterlacePicture(buffer, picture)) {
      CodecLog(this, llError, "Deinterlacing failed.");
      buffered = false;
    }
  } else if (av_frame_copy(buffer, picture) < 0) {
    CodecLog(this, llError, "hook buf malloc error.");
    return picture;
  }
  // Without the buffer the hooks draw on the decoded picture itself, made ours first.
  AVFrame* target = buffered ? buffer : picture;
  // If making it writable fails, the hooks are skipped for this picture.
  if (!buffered && (hostHook || modules) && av_frame_make_writable(picture) < 0) return picture;
  // When a host hook is set the modules do not run.
  if (hostHook) {
    RunHostHook(target);
  } else if (modules) {
    MartenHookPicture planes{};
    for (int i = 0; i < 4; ++i) {
      planes.data[i] = target->data[i];
      planes.linesize[i] = target->linesize[i];
    }
    hooks_.Process(&planes, static_cast<AVPixelFormat>(target->format), target->width,
                   target->height, state.hookTimeUs);
  }
  if (!buffered) return picture;
  CopyPictureProps(buffer, picture);
  return buffer;
}

AVFrame* TCustomTranscodeJob::HostHookOnly(AVFrame* picture) {
  // The bitmap is made from the decoded picture and written back into the buffer, so a picture
  // the hook leaves alone costs one conversion and no copy.
  AVFrame* buffer = pictureState_->hookBuffer.get();
  const bool update = RunHostHook(
      picture, [&]() -> AVFrame* { return RenewHookBuffer(picture) ? buffer : nullptr; });
  // The buffer is renewed only once the host asks for a write-back, so a hook that changes nothing
  // allocates nothing.
  if (!update) return picture;
  CopyPictureProps(buffer, picture);
  return buffer;
}

bool TCustomTranscodeJob::RenewHookBuffer(const AVFrame* picture) {
  TJobPictureState& state = *pictureState_;
  if (!state.hookBuffer ||
      !state.hookPool.Renew(state.hookBuffer.get(), static_cast<AVPixelFormat>(picture->format),
                            picture->width, picture->height)) {
    CodecLog(this, llError, "hook buf malloc error.");
    return false;
  }
  return true;
}

void TCustomTranscodeJob::RunHostHook(AVFrame* picture) {
  RunHostHook(picture, [picture] { return picture; });
}

// Converts the picture to the bitmap, calls the host and writes the bitmap into whatever target()
// returns; true only when that write happened. A conversion failure or the host asking to stop
// sets hooksStopped, while a null target only drops this picture's update.
bool TCustomTranscodeJob::RunHostHook(const AVFrame* picture,
                                      const std::function<AVFrame*()>& target) {
  TJobPictureState& state = *pictureState_;
  TPictureBitmap& converter = state.hookConverter;
  bool stopHook = true;
  bool written = false;
  if (!converter.ToBitmap(picture)) {
    CodecLog(this, llError, "Cannot initialize the toRGB conversion context");
  } else {
    bool update = CallHostHook(converter.Bitmap(), stopHook);
    if (update) {
      AVFrame* out = target();
      if (!out) {
        update = false;
      } else if (!converter.FromBitmap(out)) {
        CodecLog(this, llError, "Cannot initialize the fromRGB conversion context");
        stopHook = true;
        update = false;
      }
    }
    written = update;
  }
  if (stopHook) state.hooksStopped = true;
  return written;
}

// update starts true, so a host that leaves it alone gets its bitmap written back; an exception
// from the host is logged and drops only this picture's update, with stopHook as the host last set
// it.
bool TCustomTranscodeJob::CallHostHook(TBitmap24& bitmap, bool& stopHook) {
  bool update = true;
  stopHook = false;
  try {
    OnCustomHook(this, bitmap, frameCounter_, pictureState_->hookTimeUs, update, stopHook);
  } catch (const std::exception& e) {
    CodecLog(this, llError, std::string("Error occurs OnCustomHook: ") + e.what());
    update = false;
  } catch (...) {
    CodecLog(this, llError, "Error occurs OnCustomHook: unknown exception");
    update = false;
  }
  return update;
}

// The ahead path overlaps work with a helper thread: it converts the picture to the bitmap while
// the worker sends the held previous picture, then the host hook runs, and the bitmap is converted
// back into the hook buffer on the helper while the worker returns; that picture goes out at the
// next call or a flush.
void TCustomTranscodeJob::PassPicture(TTranscodeState& run, TInputStreamState& ist,
                                      AVFrame* picture, bool send) {
  if (!HookAheadFits(run, ist)) {
    // Leaving the ahead path, the held picture goes out first, so pictures keep their order.
    FlushPendingPicture(run);
    AVFrame* decoded = PreprocessPicture(ist, picture);
    if (send) SendDecodedFrame(run, ist, decoded);
    return;
  }
  TJobPictureState& state = *pictureState_;
  THookAhead& ahead = state.ahead;
  TPictureBitmap& converter = state.hookConverter;
  // The helper must finish the last write-back before the shared converter and hook buffer are
  // used again.
  FinishWayBack();
  const bool hook = !state.hooksStopped;
  bool toBitmap = false;
  if (hook) {
    av_frame_unref(ahead.next.get());
    if (av_frame_ref(ahead.next.get(), picture) < 0) throw EngineException("Not enough memory");
    ahead.helper->Start([&converter, &toBitmap, next = ahead.next.get()] {
      try {
        toBitmap = converter.ToBitmap(next);
      } catch (...) {  // out of memory: reported as a conversion that cannot be made
      }
    });
  }
  try {
    SendPendingPicture(run);
  } catch (...) {
    ahead.helper->Wait();  // it works on what unwinding frees
    throw;
  }
  if (!hook) {
    if (send) SendDecodedFrame(run, ist, picture);
    return;
  }
  ahead.helper->Wait();
  state.hookTimeUs = ist.timeUs;
  bool update = false;
  if (!toBitmap) {
    CodecLog(this, llError, "Cannot initialize the toRGB conversion context");
    state.hooksStopped = true;
  } else {
    bool stopHook = false;
    update = CallHostHook(converter.Bitmap(), stopHook);
    if (stopHook) state.hooksStopped = true;
  }
  // When the host declines the update or the buffer cannot be renewed, nothing is held back and
  // the picture is sent at once.
  if (!update || !RenewHookBuffer(picture)) {
    av_frame_unref(ahead.next.get());
    if (send) SendDecodedFrame(run, ist, picture);
    return;
  }
  AVFrame* out = state.hookBuffer.get();
  CopyPictureProps(out, picture);
  // After the swap pending holds this picture, used if the write-back fails, and next is the frame
  // emptied by SendPendingPicture.
  std::swap(ahead.pending, ahead.next);
  ahead.ist = &ist;
  ahead.timeUs = ist.timeUs;
  ahead.frameCounter = frameCounter_;
  ahead.send = send;
  ahead.converted = false;
  // converted stays false if FromBitmap throws, which FinishWayBack then reports as a failed
  // conversion.
  ahead.helper->Start([&converter, &ahead, out] {
    try {
      ahead.converted = converter.FromBitmap(out);
    } catch (...) {
    }
  });
}

bool TCustomTranscodeJob::HookAheadFits(const TTranscodeState& run,
                                        const TInputStreamState& ist) {
  TJobPictureState& state = *pictureState_;
  // Only the host hook alone, without deinterlacing or modules, can run ahead.
  if (!OnCustomHook || state.hooksStopped || options_.deinterlace || !hooks_.Empty()) return false;
  THookAhead& ahead = state.ahead;
  if (!state.hookBuffer) state.hookBuffer = MakeFrame();
  if (!ahead.next || !ahead.pending || !state.hookBuffer) return false;
  // The pictures' outputs keep to their own stream's time, which a picture sent later gets
  // back; one following another stream would see that stream's later packets.
  for (const TOutputStreamState& ost : run.outputStreams) {
    if (ost.source == &ist && ost.syncInput != &ist) return false;
  }
  if (!ahead.helper) ahead.helper = MakeBandHelper();
  return ahead.helper != nullptr;  // without a thread the hook converts in the worker
}

void TCustomTranscodeJob::FinishWayBack() {
  TJobPictureState& state = *pictureState_;
  THookAhead& ahead = state.ahead;
  if (!ahead.helper) return;
  ahead.helper->Wait();
  // ahead.ist is set only while a picture is held, so only a real pending picture reports a failed
  // write-back; it is still sent later from pending.
  if (ahead.ist && !ahead.converted) {
    CodecLog(this, llError, "Cannot initialize the fromRGB conversion context");
    state.hooksStopped = true;
  }
}

void TCustomTranscodeJob::SendPendingPicture(TTranscodeState& run) {
  THookAhead& ahead = pictureState_->ahead;
  if (!ahead.ist) return;
  // ist is cleared before sending, so a throwing SendDecodedFrame cannot lead to the same picture
  // being sent twice.
  TInputStreamState& ist = *std::exchange(ahead.ist, nullptr);
  if (ahead.send) {
    AVFrame* picture = ahead.converted ? pictureState_->hookBuffer.get() : ahead.pending.get();
    // The outputs see the stream's time and the frame count as they were at the picture.
    struct TRestore {
      int64_t& time;
      int& counter;
      int64_t timeWas;
      int counterWas;
      ~TRestore() {
        time = timeWas;
        counter = counterWas;
      }
    } restore{ist.timeUs, frameCounter_, std::exchange(ist.timeUs, ahead.timeUs),
              std::exchange(frameCounter_, ahead.frameCounter)};
    SendDecodedFrame(run, ist, picture);
  }
  // pending is emptied even when send is false, ready for the next swap.
  av_frame_unref(ahead.pending.get());
}

void TCustomTranscodeJob::FlushPendingPicture(TTranscodeState& run) {
  FinishWayBack();
  SendPendingPicture(run);
}

// Bit 0 of previewFlags_ turns the window on and bit 1 sends pictures to the host instead; at most
// one picture per PreviewInterval is converted.
void TCustomTranscodeJob::PreviewStep(const AVFrame* picture, int64_t ptsUs) {
  TJobPictureState& state = *pictureState_;
  bool toHost = false;
  bool due = false;
  bool windowOff = false;
  {
    // Read and decide under the lock; the pictures are handed over without it, as the main
    // thread may change the flags meanwhile.
    std::lock_guard lock(PreviewLock());
    const uint8_t flags = previewFlags_;
    windowOff = !(flags & 1);
    toHost = (flags & 2) && OnPreviewBitmap;
    const bool toWindow = !toHost && !windowOff && !state.previewWindowClosed;
    const int64_t now = av_gettime_relative();
    // Example: with lastPreviewUs at 1000000, a picture at exactly 1000000 + PreviewInterval is
    // not due; one microsecond later it is.
    due = (toHost || toWindow) && now - state.lastPreviewUs > PreviewInterval;
    if (due) state.lastPreviewUs = now;
  }
  // The host turned the window off: an open window closes at the next picture.
  if (windowOff) FreePreviewer();
  if (!due) return;
  uint8_t clear = 0;
  TPictureBitmap& converter = state.previewConverter;
  if (!converter.ToBitmap(picture)) {
    CodecLog(this, llError, "Cannot initialize the toRGB conversion context");
    // A failed conversion clears the flag of the target in use: bit 1 for the host, bit 0 for the
    // window.
    clear = toHost ? 2 : 1;
  } else if (toHost) {
    OnPreviewBitmap(this, converter.Bitmap(), frameCounter_, ptsUs);
  } else {
    if (!state.previewer) state.previewer = std::make_unique<TPreviewer>(PreviewWindowFactory);
    if (!state.previewer->ShowPicture(converter.Bitmap(), frameCounter_, ptsUs)) {
      // A closed window is remembered, so it gets no more pictures even if bit 0 is set again.
      state.previewWindowClosed = true;
      clear = 1;
    }
  }
  if (!clear) return;
  {
    std::lock_guard lock(PreviewLock());
    previewFlags_ &= static_cast<uint8_t>(~clear);
  }
  // The window is freed outside the lock, after its flag is cleared.
  if (clear & 1) FreePreviewer();
}

void TCustomTranscodeJob::FreePreviewer() {
  if (pictureState_) pictureState_->previewer.reset();
}

}  // namespace marten
