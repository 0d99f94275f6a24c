// The picture path of an encoded video output: frame-rate synchronisation by dropping and
// duplicating, cropping (a view), scaling with the output's own scaler or filtering through its
// filter graph, encoding, the preview hand-off and the statistics line.
#include <algorithm>
#include <cmath>

#include "codec/CodecLogger.h"
#include "codec/CodecUtils.h"
#include "engine/ConstantRate.h"
#include "engine/JobState.h"
#include "engine/PictureBuffers.h"
#include "engine/TranscodeJob.h"

namespace marten {
namespace {

// The scaler from a geometry to the encoder's size and format.
SwsContextPtr MakeScaler(const TPictureGeometry& from, const AVCodecContext* enc, int flags) {
  SwsContextPtr scaler(sws_getContext(from.width, from.height,
                                      static_cast<AVPixelFormat>(from.pixelFormat), enc->width,
                                      enc->height, enc->pix_fmt, flags, nullptr, nullptr, nullptr));
  if (!scaler) throw EngineException("Cannot get resampling context");
  return scaler;
}

}  // namespace

void TCustomTranscodeJob::PrepareVideoOutput(TOutputStreamState& ost,
                                             const TInputStreamState& ist) {
  AVCodecContext* enc = ost.out->enc.get();
  if (enc->pix_fmt == AV_PIX_FMT_NONE) {
    throw EngineException("Video pixel format is unknown, stream cannot be encoded");
  }
  const TJobOptions& o = options_;
  const AVCodecParameters* dec = ist.st->codecpar;
  TPictureState& pic = ost.picture;
  pic.bands = pic.firstBands = {o.cropTop, o.cropBottom, o.cropLeft, o.cropRight};
  pic.resampleGeometry = CroppedGeometry(dec->width, dec->height, dec->format, pic.bands);
  pic.firstFrameWidth = dec->width;
  pic.firstFrameHeight = dec->height;
  pic.resample = !(pic.resampleGeometry == TPictureGeometry{enc->width, enc->height, enc->pix_fmt});
  if (pic.resample) enc->bits_per_raw_sample = 0;
  ost.encodingNeeded = true;
  pic.sent = MakeFrame();
  pic.previous = MakeFrame();
  if (!pic.sent || !pic.previous) throw EngineException("Not enough memory");
  if (useFilterGraph_) {
    BuildFilterGraph(ost, nullptr);
    return;
  }
  if (!pic.resample) return;
  pic.scaled = MakeFrame();
  if (!pic.scaled ||
      !pic.scaledPool.Renew(pic.scaled.get(), enc->pix_fmt, enc->width, enc->height)) {
    throw EngineException("Cannot allocate temp picture, check pix fmt");
  }
  // A picture format the demuxer could not tell waits for the first picture.
  if (dec->format != AV_PIX_FMT_NONE) {
    pic.scaler = MakeScaler(pic.resampleGeometry, enc, defaults_->ScalerFlags());
  }
}

void TCustomTranscodeJob::BuildFilterGraph(TOutputStreamState& ost, const AVFrame* like) {
  AVCodecContext* enc = ost.out->enc.get();
  TPictureState& pic = ost.picture;
  const AVCodecParameters* dec = ost.source->st->codecpar;
  TFilterGraphSetup setup;
  setup.width = like ? like->width : dec->width;
  setup.height = like ? like->height : dec->height;
  setup.pixelFormat = static_cast<AVPixelFormat>(like ? like->format : dec->format);
  setup.sampleAspect = dec->sample_aspect_ratio;
  setup.frameRate =
      av_guess_frame_rate(inputs_[ost.source->fileIndex]->ctx.get(), ost.source->st, nullptr);
  setup.bands = pic.bands;
  setup.encoderWidth = ost.out->frameWidth;
  setup.encoderHeight = ost.out->frameHeight;
  if (like && ost.out->sizeFromInput) {
    // No size was asked for: the filter text sees the new pictures as they are (cropped), as the
    // first ones; only its end is scaled to the encoder's size.
    const TPictureGeometry cropped =
        CroppedGeometry(like->width, like->height, like->format, pic.bands);
    setup.encoderWidth = cropped.width;
    setup.encoderHeight = cropped.height;
  }
  setup.encoderFormat = enc->pix_fmt;
  setup.scalerFlags = defaults_->ScalerFlags();
  setup.text = options_.videoFilters;
  // The first graph decides the encoder's size; a later one (pictures of another size, a later
  // join segment) ends in it.
  const bool encoderSized = pic.filters || (joinMode_ && ost.fileIndex != 0);
  if (encoderSized) {
    setup.finalWidth = enc->width;
    setup.finalHeight = enc->height;
  }
  lastErrorText_.clear();
  auto graph = std::make_unique<TVideoFilterGraph>();
  if (!graph->Build(setup, lastErrorText_)) {
    throw EngineException(lastErrorText_.empty() ? "Error opening filters!"
                                                 : "Error opening filters: " + lastErrorText_);
  }
  if (!encoderSized) {
    enc->width = graph->OutputWidth();
    enc->height = graph->OutputHeight();
    // Without a rate asked for, the encoder takes the rate the filters make (fps=10, yadif=1).
    const AVRational made = graph->OutputFrameRate();
    if (ost.out->rateFromInput && made.num && av_cmp_q(made, setup.frameRate) != 0) {
      const AVCodec* codec =
          ost.out->forcedEncoder ? ost.out->forcedEncoder : avcodec_find_encoder(enc->codec_id);
      enc->framerate = EncoderFrameRate(codec, made, options_.forceFps);
      enc->time_base = av_inv_q(enc->framerate);
    }
  }
  pic.filters = std::move(graph);
  pic.filterSetup = setup;
  if (!pic.filtered) pic.filtered = MakeFrame();
}

void TCustomTranscodeJob::WriteFilteredFrames(TOutputStreamState& ost, TInputStreamState& ist,
                                              const AVFrame* frame) {
  TPictureState& pic = ost.picture;
  const TFilterGraphSetup& made = pic.filterSetup;
  if (frame && (frame->width != made.width || frame->height != made.height ||
                frame->format != made.pixelFormat)) {
    // The graph's filters are set up for one size: what it holds goes out first, then a graph
    // for the new size ends in the size the encoder has.
    LogSizeChange(ist, frame);
    WriteFilteredFrames(ost, ist, nullptr);
    pic.bands = RescaleCropBands(pic.firstBands, pic.firstFrameWidth, pic.firstFrameHeight,
                                 frame->width, frame->height);
    BuildFilterGraph(ost, frame);
  }
  if (!pic.filters->Push(frame, ist.timeUs, ist.st->codecpar->sample_aspect_ratio)) {
    CodecLogFmt(this, llError, "Cannot filter a picture of input stream #%d.%d", ist.fileIndex,
                ist.streamIndex);
    return;
  }
  while (!stopRequested_ && pic.filters->Pull(pic.filtered.get())) {
    if (pic.filtered->pts != AV_NOPTS_VALUE) ist.timeUs = pic.filtered->pts;
    const int bytes = WriteVideoFrame(ost, pic.filtered.get());
    if (!options_.vstatsFileName.empty() && bytes > 0) WriteStatisticsLine(ost, bytes);
  }
}

void TCustomTranscodeJob::LogSizeChange(const TInputStreamState& ist, const AVFrame* frame) {
  CodecLogFmt(this, llQuiet, "Input Stream #%d.%d frame size changed to %dx%d, %s", ist.fileIndex,
              ist.streamIndex, frame->width, frame->height,
              av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format)));
}

// Crops and scales a decoded picture with the output's own scaler; the result is the picture
// to encode (the decoded one, cropped as a view, or the output's scaled picture).
const AVFrame* TCustomTranscodeJob::ScalePicture(TOutputStreamState& ost, AVFrame* frame) {
  TPictureState& pic = ost.picture;
  const AVCodecContext* enc = ost.out->enc.get();
  const TPictureGeometry now =
      CroppedGeometry(frame->width, frame->height, frame->format, pic.bands);
  if (!(now == pic.resampleGeometry)) {
    LogSizeChange(*ost.source, frame);
    // An output that did not scale so far starts to: a picture of another size cannot go to
    // the encoder as it is.
    pic.resample = true;
    pic.bands = RescaleCropBands(pic.firstBands, pic.firstFrameWidth, pic.firstFrameHeight,
                                 frame->width, frame->height);
    pic.resampleGeometry = CroppedGeometry(frame->width, frame->height, frame->format, pic.bands);
    pic.scaler.reset();
  }
  if (!CropPictureView(frame, pic.bands)) {
    if (options_.exitOnError) throw EngineException("error cropping picture");
    CodecLog(this, llError, "error cropping picture");
    return nullptr;
  }
  if (!pic.resample) return frame;
  if (!pic.scaler) pic.scaler = MakeScaler(pic.resampleGeometry, enc, defaults_->ScalerFlags());
  if (!pic.scaled) pic.scaled = MakeFrame();
  if (!pic.scaledPool.Renew(pic.scaled.get(), enc->pix_fmt, enc->width, enc->height)) {
    throw EngineException("Cannot allocate temp picture, check pix fmt");
  }
  sws_scale(pic.scaler.get(), frame->data, frame->linesize, 0, frame->height, pic.scaled->data,
            pic.scaled->linesize);
  CopyPictureProps(pic.scaled.get(), frame);
  return pic.scaled.get();
}

int TCustomTranscodeJob::WriteVideoFrame(TOutputStreamState& ost, AVFrame* frame) {
  AVCodecContext* enc = ost.out->enc.get();
  const TJobOptions& o = options_;
  const double syncSeconds = (ost.syncInput->timeUs - o.startTimeUs) / 1000000.0;
  const double syncFrames = syncSeconds / av_q2d(enc->time_base);
  const bool variableRate =
      o.videoSync == 2 || (o.videoSync < 0 && (ost.file->ctx->oformat->flags & AVFMT_VARIABLE_FPS));
  TPictureState& pic = ost.picture;
  const bool constantRate = o.videoSync != 0 && !variableRate;
  int64_t n = 1;
  int64_t held = 0;  // of the n, frames that keep showing the picture before
  if (o.videoSync == 0) {
    ost.syncPosition = std::llround(syncFrames);
  } else if (variableRate) {
    const double delta = syncFrames - ost.syncPosition;
    if (delta <= -0.6)
      n = 0;
    else if (delta > 0.6)
      ost.syncPosition = std::llround(syncFrames);
  } else {
    // Repeating this picture into the frames before its time would show it early.
    const TConstantRateFrames frames =
        ConstantRateFrames(syncFrames, PictureFrames(ost, frame), ost.syncPosition);
    held = pic.previous->buf[0] ? frames.held : 0;
    n = frames.own + frames.held;
  }
  const int64_t repeated = n - (n > held ? 1 : 0);
  if (n == held) {
    ++droppedFrames_;
    syncChanged_ = true;
    if (o.verbosity > 2) CodecLog(this, llVerbose, "*** drop!");
  }
  if (repeated > 0) {
    duplicatedFrames_ += static_cast<int>(repeated);
    syncChanged_ = true;
    if (o.verbosity > 2) CodecLogFmt(this, llVerbose, "*** %d dup!", static_cast<int>(repeated));
  }
  const int64_t left = int64_t(o.maxFrames[AVMEDIA_TYPE_VIDEO]) - ost.frameNumber;
  n = std::min(n, left);
  // At a constant rate a picture not written is still the one to hold on to.
  if (left <= 0 || (n == 0 && !constantRate)) return 0;

  // A reference of our own: cropping moves its plane pointers, encoding stamps it.
  AVFrame* picture = pic.sent.get();
  av_frame_unref(picture);
  if (av_frame_ref(picture, frame) < 0) throw EngineException("Not enough memory");
  if (!pic.filters) {
    const AVFrame* scaled = ScalePicture(ost, picture);
    if (!scaled) return 0;
    if (scaled != picture) {
      av_frame_unref(picture);
      if (av_frame_ref(picture, scaled) < 0) throw EngineException("Not enough memory");
    }
  }
  picture->interlaced_frame = frame->interlaced_frame;
  if (enc->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME)) {
    picture->top_field_first = o.topFieldFirst != -1 ? o.topFieldFirst : frame->top_field_first;
  }
  picture->quality = 0;
  if (enc->flags & AV_CODEC_FLAG_QSCALE) {
    picture->quality = o.sameQuality && frame->quality > 0 ? frame->quality : enc->global_quality;
  }
  if (!o.meThreshold) picture->pict_type = AV_PICTURE_TYPE_NONE;
  picture->sample_aspect_ratio = enc->sample_aspect_ratio;

  int frameBytes = 0;
  for (int64_t i = 0; i < n && !stopRequested_; ++i) {
    AVFrame* shown = i < held ? pic.previous.get() : picture;
    shown->pts = ost.syncPosition;
    frameBytes = EncodeFrame(ost, shown);
    if (frameBytes > 0) PreviewStep(shown, ost.encoder->Stats().lastPacketPtsUs);
    ++ost.syncPosition;
    ++ost.frameNumber;
  }
  if (constantRate) {
    av_frame_unref(pic.previous.get());
    av_frame_move_ref(pic.previous.get(), picture);
  }
  av_frame_unref(picture);
  return frameBytes;
}

// A picture's duration in output frames: one picture of the filters' rate, else its packet's,
// else one of the source's rate; one output frame when none is known.
double TCustomTranscodeJob::PictureFrames(const TOutputStreamState& ost,
                                          const AVFrame* frame) const {
  const double outputFrame = av_q2d(ost.out->enc->time_base);
  const TPictureState& pic = ost.picture;
  AVRational rate = pic.filters ? pic.filters->OutputFrameRate() : AVRational{0, 1};
  if (!pic.filters && frame->pkt_duration > 0) {
    return frame->pkt_duration * av_q2d(ost.source->st->time_base) / outputFrame;
  }
  if (rate.num <= 0) {
    rate = av_guess_frame_rate(inputs_[ost.source->fileIndex]->ctx.get(), ost.source->st, nullptr);
  }
  if (rate.num <= 0 || rate.den <= 0) return 1;
  return 1 / (av_q2d(rate) * outputFrame);
}

void TCustomTranscodeJob::WriteStatisticsLine(const TOutputStreamState& ost, int frameBytes) {
  const AVCodecContext* enc = ost.out->enc.get();
  if (ost.out->type != AVMEDIA_TYPE_VIDEO) return;
  auto& file = pictureState_->statisticsFile;
  if (!file) {
    file.reset(std::fopen(options_.vstatsFileName.c_str(), "w"));
    if (!file) throw EngineException("fopen fail: " + options_.vstatsFileName);
  }
  const TEncoderStats& stats = ost.EncoderStats();
  std::string line = Format("frame= %5d q= %2.1f ", ost.frameNumber, stats.quality);
  if (enc->flags & AV_CODEC_FLAG_PSNR) {
    line += Format("PSNR= %6.2f ",
                   Psnr(stats.lastError[0] / (double(enc->width) * enc->height * 255.0 * 255.0)));
  }
  line += Format("f_size= %6d ", frameBytes);
  const double timeBase = av_q2d(enc->time_base);
  const double time = std::max(ost.syncPosition * timeBase, 0.01);
  line += Format("s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s avg_br= %7.1fkbits/s ",
                 videoBytes_ / 1024.0, time, frameBytes * 8 / timeBase / 1000.0,
                 videoBytes_ * 8 / time / 1000.0);
  line += Format("type= %c\n",
                 av_get_picture_type_char(static_cast<AVPictureType>(stats.lastPictureType)));
  std::fputs(line.c_str(), file.get());
}

}  // namespace marten
