// What happens to pictures besides encoding: the pre-processing step of every decoded picture
// (deinterlacing, the host's hook, frame hook modules) and the preview of encoded pictures.
// All of it runs on the job's worker thread.
#include <functional>
#include <mutex>

#include "codec/CodecLogger.h"
#include "codec/CodecUtils.h"
#include "engine/Deinterlace.h"
#include "engine/JobState.h"
#include "engine/PictureBuffers.h"
#include "engine/TranscodeJob.h"

namespace marten {

AVFrame* TCustomTranscodeJob::PreprocessPicture(TInputStreamState& ist, AVFrame* picture) {
  TJobPictureState& state = *pictureState_;
  state.hookTimeUs = ist.timeUs;
  const bool hostHook = OnCustomHook && !state.hooksStopped;
  const bool modules = !hooks_.Empty() && !state.hooksStopped;
  if (!options_.deinterlace && !hostHook && !modules) return picture;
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
  if (!buffered && (hostHook || modules) && av_frame_make_writable(picture) < 0) return picture;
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
  const bool update = RunHostHook(picture, [&]() -> AVFrame* {
    if (!buffer ||
        !pictureState_->hookPool.Renew(buffer, static_cast<AVPixelFormat>(picture->format),
                                       picture->width, picture->height)) {
      CodecLog(this, llError, "hook buf malloc error.");
      return nullptr;
    }
    return buffer;
  });
  if (!update) return picture;
  CopyPictureProps(buffer, picture);
  return buffer;
}

void TCustomTranscodeJob::RunHostHook(AVFrame* picture) {
  RunHostHook(picture, [picture] { return picture; });
}

bool TCustomTranscodeJob::RunHostHook(const AVFrame* picture,
                                      const std::function<AVFrame*()>& target) {
  TJobPictureState& state = *pictureState_;
  TPictureBitmap& converter = state.hookConverter;
  bool stopHook = true;
  bool written = false;
  if (!converter.ToBitmap(picture)) {
    CodecLog(this, llError, "Cannot initialize the toRGB conversion context");
  } else {
    bool update = true;
    stopHook = false;
    try {
      OnCustomHook(this, converter.Bitmap(), frameCounter_, state.hookTimeUs, update, stopHook);
    } catch (const std::exception& e) {
      CodecLog(this, llError, std::string("Error occurs OnCustomHook: ") + e.what());
      update = false;
    } catch (...) {
      CodecLog(this, llError, "Error occurs OnCustomHook: unknown exception");
      update = false;
    }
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
    clear = toHost ? 2 : 1;
  } else if (toHost) {
    OnPreviewBitmap(this, converter.Bitmap(), frameCounter_, ptsUs);
  } else {
    if (!state.previewer) state.previewer = std::make_unique<TPreviewer>(PreviewWindowFactory);
    if (!state.previewer->ShowPicture(converter.Bitmap(), frameCounter_, ptsUs)) {
      state.previewWindowClosed = true;
      clear = 1;
    }
  }
  if (!clear) return;
  {
    std::lock_guard lock(PreviewLock());
    previewFlags_ &= static_cast<uint8_t>(~clear);
  }
  if (clear & 1) FreePreviewer();
}

void TCustomTranscodeJob::FreePreviewer() {
  if (pictureState_) pictureState_->previewer.reset();
}

}  // namespace marten
