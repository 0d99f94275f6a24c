// The read thread: opens the file, chooses and opens the streams, feeds the packet queues,
// carries out seeks and handles the end of the input.
#include <chrono>
#include <string_view>
#include <thread>

#include "base/MainThreadQueue.h"
#include "base/PictureTurn.h"
#include "codec/CodecLoader.h"
#include "codec/CodecLogger.h"
#include "codec/DisplayTurn.h"
#include "codec/SdlOwners.h"
#include "player/Playback.h"

namespace marten {
namespace {

using std::chrono::milliseconds;

void Sleep(int ms) {
  std::this_thread::sleep_for(milliseconds(ms));
}

// FFmpeg's blocking calls ask this whether to give up (read thread).
int InterruptCallback(void* opaque) {
  return static_cast<const TPlayback*>(opaque)->Aborting() ? 1 : 0;
}

bool IsCaptureDevice(const AVInputFormat* format) {
  return format->priv_class && format->priv_class->category == AV_CLASS_CATEGORY_DEVICE_VIDEO_INPUT;
}

// Picture files: a numbered sequence ("image2") and single pictures, which FFmpeg reads through
// one piped-image demuxer per format ("png_pipe", "jpeg_pipe", ...).
bool IsImageInput(const AVInputFormat* format) {
  const std::string_view name = format->name;
  return name == "image2" || name == "image2pipe" || name.ends_with("_pipe");
}

}  // namespace

TPlayback::TPlayback(TPlayerShared& shared, TPlaybackOptions options)
    : shared_(shared), options_(std::move(options)), display_(options_.Display) {
  if (options_.Paused) {
    paused_ = true;
    openPausedCounter_ = 1;
    shared_.StepFlag = false;
  }
}

TPlayback::~TPlayback() {
  Close();
  format_.reset();  // before its I/O
  io_.reset();
}

bool TPlayback::Open(std::string& error) {
  readThread_.Start([this] {
    TSdlThreadCleanup sdl;  // the read thread opens the sound device
    TLogOrigin origin("player");
    ReadThread();
  });
  WaitServingMainThread([this] { return verdict_.load() != 0; }, milliseconds(-1));
  if (verdict_ < 0) {
    readThread_.Join();
    error = openError_;
    return false;
  }
  waveform_ = !HasVideo() && display_;
  refreshThread_.Start([this] {
    while (!abort_) {
      if (!refreshPending_.exchange(true)) shared_.PostEngineEvent({TEngineEventKind::Refresh});
      Sleep(HasAudio() && waveform_ ? 20 : 5);
    }
  });
  return true;
}

void TPlayback::Close() {
  abort_ = true;
  {
    std::lock_guard lock(pictureMutex_);
    pictureCond_.notify_all();
  }
  {
    std::lock_guard lock(subtitleMutex_);
    subtitleCond_.notify_all();
  }
  readThread_.Join();
  refreshThread_.Join();
}

void TPlayback::ReadThread() {
  const int rc = OpenSource();
  if (rc >= 0) {
    verdict_ = 1;
    ReadLoop();
    while (!abort_) Sleep(100);
  }
  // The file itself stays open for the player's probe until this object goes.
  CloseComponents();
  if (rc < 0) verdict_ = -1;
}

int TPlayback::OpenSource() {
  const std::string& name = options_.FileName;
  AVFormatContext* ctx = avformat_alloc_context();
  if (!ctx) {
    openError_ = "av_mallocz() failed.";
    return AVERROR(ENOMEM);
  }
  ctx->interrupt_callback = {InterruptCallback, this};
  AVDictionaryOwner formatOptions;
  av_dict_set(&formatOptions, "framerate", "25", 0);
  if (options_.FrameWidth > 0 && options_.FrameHeight > 0) {
    av_dict_set(&formatOptions, "video_size",
                Format("%dx%d", options_.FrameWidth, options_.FrameHeight).c_str(), 0);
  }
  int rc = OpenInputFile(&ctx, ToLibraryName(name), nullptr, &formatOptions, io_);
  if (rc < 0) {
    openError_ = LibraryErrorText(name, rc);
    return rc;
  }
  format_.reset(ctx);
  {
    TCodecLockGuard lock;
    rc = avformat_find_stream_info(ctx, nullptr);
  }
  if (rc < 0) {
    openError_ = Format("%s: could not find codec parameters", name.c_str());
    return rc;
  }
  if (ctx->pb) ctx->pb->eof_reached = 0;
  imageSequence_ = IsImageInput(ctx->iformat);
  captureDevice_ = IsCaptureDevice(ctx->iformat);
  startTime_ = ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0;
  duration_ = ctx->duration != AV_NOPTS_VALUE ? ctx->duration : -1;
  flushClock_ = startTime_ / 1000000.0;

  int chosen[AVMEDIA_TYPE_NB];
  ChooseStreams(chosen);
  for (AVMediaType type : {AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_SUBTITLE}) {
    if (chosen[type] >= 0) OpenComponent(chosen[type]);
  }
  if (audioStream_ < 0 && videoStream_ < 0) {
    openError_ = Format("%s: could not open codecs, no stream to play.", name.c_str());
    return AVERROR_DECODER_NOT_FOUND;
  }
  return 0;
}

// The library's choice of the best stream of each kind. It ranks streams by their disposition
// (default, not for impaired listeners or viewers), then by the frames analysed while probing
// (counted up to a few), then by bit rate, then by all frames analysed; the first stream wins
// ties. A file whose default stream is not the one with the most analysed frames plays its
// default stream.
void TPlayback::ChooseStreams(int chosen[AVMEDIA_TYPE_NB]) {
  AVFormatContext* ctx = format_.get();
  for (unsigned i = 0; i < ctx->nb_streams; ++i) ctx->streams[i]->discard = AVDISCARD_ALL;
  for (int t = 0; t < AVMEDIA_TYPE_NB; ++t) chosen[t] = -1;
  auto choose = [&](AVMediaType type) {
    const int index = av_find_best_stream(ctx, type, -1, -1, nullptr, 0);
    chosen[type] = index >= 0 ? index : -1;
  };
  if (!options_.DisableAudio) choose(AVMEDIA_TYPE_AUDIO);
  if (!options_.DisableVideo) {
    choose(AVMEDIA_TYPE_VIDEO);
    choose(AVMEDIA_TYPE_SUBTITLE);
  }
}

bool TPlayback::OpenComponent(int streamIndex) {
  AVStream* stream = format_->streams[streamIndex];
  const AVCodecParameters* par = stream->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  AVCodecContextPtr decoder(codec ? avcodec_alloc_context3(codec) : nullptr);
  int rc = decoder ? avcodec_parameters_to_context(decoder.get(), par) : AVERROR_DECODER_NOT_FOUND;
  if (rc >= 0) {
    AVCodecContext* d = decoder.get();
    d->pkt_timebase = stream->time_base;
    d->workaround_bugs = FF_BUG_AUTODETECT;
    d->err_recognition = AV_EF_CAREFUL;
    d->error_concealment = FF_EC_GUESS_MVS | FF_EC_DEBLOCK;
    d->debug = 0;
    d->lowres = 0;
    d->idct_algo = FF_IDCT_AUTO;
    d->flags2 &= ~AV_CODEC_FLAG2_FAST;
    d->skip_frame = AVDISCARD_DEFAULT;
    d->skip_idct = AVDISCARD_DEFAULT;
    d->skip_loop_filter = AVDISCARD_DEFAULT;
    d->thread_count = 0;  // the libraries' own choice, as for every decoder of the program
    TCodecLockGuard lock;
    rc = avcodec_open2(d, codec, nullptr);
  }
  if (rc < 0) {
    CodecLog(this, llError, "avcodec_open() failed.");
    TCodecLockGuard lock;
    decoder.reset();
    return false;
  }

  switch (par->codec_type) {
    case AVMEDIA_TYPE_AUDIO: {
      const int channels = decoder->ch_layout.nb_channels;
      const int outChannels = channels < 1 || channels > 2 ? 2 : channels;
      if (!OpenAudioOutput(outChannels, decoder->sample_rate)) {
        TCodecLockGuard lock;
        decoder.reset();
        return false;
      }
      audioDecoder_ = std::move(decoder);
      audioStream_ = streamIndex;
      audioDurationUs_ = stream->duration != AV_NOPTS_VALUE
                             ? av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q)
                             : -1;
      audioQueue_.PutFlushMarker();
      SDL_PauseAudioDevice(audioDevice_, 0);
      break;
    }
    case AVMEDIA_TYPE_VIDEO: {
      videoDecoder_ = std::move(decoder);
      videoStream_ = streamIndex;
      turn_ = UprightRotation(stream);
      if (videoDecoder_->width > 0) {
        videoSize_ = SwapsSides(turn_) ? TSize{videoDecoder_->height, videoDecoder_->width}
                                       : TSize{videoDecoder_->width, videoDecoder_->height};
        pictureSize_ = {videoSize_.Width & ~1, videoSize_.Height & ~1};
      }
      const AVRational rate = av_guess_frame_rate(format_.get(), stream, nullptr);
      frameDuration_ = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 0.04;
      videoQueue_.PutFlushMarker();
      videoThread_.Start([this] {
        TLogOrigin origin("player");
        VideoThread();
      });
      break;
    }
    case AVMEDIA_TYPE_SUBTITLE:
      subtitleDecoder_ = std::move(decoder);
      subtitleStream_ = streamIndex;
      subtitleQueue_.PutFlushMarker();
      subtitleThread_.Start([this] {
        TLogOrigin origin("player");
        SubtitleThread();
      });
      break;
    default:
      TCodecLockGuard lock;
      decoder.reset();
      return false;
  }
  stream->discard = AVDISCARD_DEFAULT;
  return true;
}

void TPlayback::CloseComponents() {
  if (audioDevice_) {
    audioQueue_.Abort();
    SDL_CloseAudioDevice(audioDevice_);
    audioDevice_ = 0;
    resampler_.reset();
  }
  if (videoThread_.Running()) {
    videoQueue_.Abort();
    {
      std::lock_guard lock(pictureMutex_);
      pictureCond_.notify_all();
    }
    videoThread_.Join();
  }
  if (subtitleThread_.Running()) {
    subtitleQueue_.Abort();
    {
      std::lock_guard lock(subtitleMutex_);
      subtitleStreamChanged_ = true;
      subtitleCond_.notify_all();
    }
    subtitleThread_.Join();
  }
  TCodecLockGuard lock;
  audioDecoder_.reset();
  videoDecoder_.reset();
  subtitleDecoder_.reset();
}

void TPlayback::ReadLoop() {
  AVFormatContext* ctx = format_.get();
  AVPacketPtr packet = MakePacket();
  bool lastPaused = false;
  bool endPacketsPut = false;  // since the input last ended
  while (!abort_) {
    const bool paused = paused_;
    if (paused != lastPaused) {
      lastPaused = paused;
      if (paused)
        readPauseResult_ = av_read_pause(ctx);
      else
        av_read_play(ctx);
    }
    bool seek;
    {
      std::lock_guard lock(seekMutex_);
      seek = seekRequested_;
    }
    if (seek) {
      DoSeek();
      endPacketsPut = false;
    }

    if (!MayReadMore(audioQueue_.Bytes(), videoQueue_.Bytes(), subtitleQueue_.Bytes(),
                     videoQueue_.Count(), subtitleQueue_.Count(), HasAudio(), HasVideo(),
                     subtitleStream_ >= 0)) {
      Sleep(10);
      continue;
    }
    if (endOfInput_) {
      // The decoders return what they hold back and then tell that their input has ended.
      if (!endPacketsPut) {
        if (HasVideo()) videoQueue_.PutEmpty();
        if (HasAudio()) audioQueue_.PutEmpty();
        endPacketsPut = true;
      }
      Sleep(10);
      continue;
    }

    reading_ = true;
    const int rc = av_read_frame(ctx, packet.get());
    reading_ = false;
    if (abort_) break;
    if (rc < 0) {
      HandleReadError(rc);
      continue;
    }
    const int index = packet->stream_index;
    if (index == audioStream_)
      audioQueue_.Put(*packet);
    else if (index == videoStream_)
      videoQueue_.Put(*packet);
    else if (index == subtitleStream_)
      subtitleQueue_.Put(*packet);
    av_packet_unref(packet.get());
  }
}

void TPlayback::HandleReadError(int code) {
  if (code == AVERROR(EAGAIN)) {
    Sleep(10);
    return;
  }
  if (!imageSequence_ && !eofNoted_) {
    eofNoted_ = true;
    if (code == AVERROR_EOF) {
      CodecLogFmt(this, llInfo, "reach end of file: %s", options_.FileName.c_str());
    } else {
      CodecLogFmt(this, llError, "error #%d while reading file: %s", code,
                  options_.FileName.c_str());
    }
  }
  if (code == AVERROR_EOF) endOfInput_ = true;
  // A broken input ends reading; what is queued still plays and the end is reported as usual.
  if (format_->pb && format_->pb->error) {
    endOfInput_ = true;
    return;
  }
  Sleep(100);
}

void TPlayback::DoSeek() {
  int64_t target;
  int64_t hint;
  int flags;
  {
    std::lock_guard lock(seekMutex_);
    target = seekTarget_;
    hint = seekHint_;
    flags = seekFlags_;
  }
  AVFormatContext* ctx = format_.get();
  const TDemuxSeek plan = PlanDemuxSeek(target, hint, flags);
  int rc = avformat_seek_file(ctx, -1, plan.Bounds.Min, target, plan.Bounds.Max, plan.Flags);
  if (rc < 0) rc = av_seek_frame(ctx, -1, target, plan.Flags);
  if (rc < 0) rc = av_seek_frame(ctx, -1, target, plan.Flags ^ AVSEEK_FLAG_BACKWARD);
  {
    std::lock_guard lock(seekMutex_);
    if (rc < 0) {
      CodecLogFmt(this, llError, "%s: error while seeking", options_.FileName.c_str());
      if (HasVideo()) shared_.FrameAvailable.Set();
      shared_.Seeking = false;
    } else {
      const bool timed = !(flags & AVSEEK_FLAG_BYTE);
      flushClock_ = (timed ? target : startTime_) / 1000000.0;
      playFrom_ = plan.Exact ? target / 1000000.0 : -HUGE_VAL;
      if (HasAudio()) {
        audioQueue_.Flush();
        audioQueue_.PutFlushMarker();
      }
      if (subtitleStream_ >= 0) {
        subtitleQueue_.Flush();
        subtitleQueue_.PutFlushMarker();
      }
      if (HasVideo()) {
        videoQueue_.Flush();
        videoQueue_.PutFlushMarker();
        shared_.FrameAvailable.Reset();
        // Paused or not, the video thread decodes until the seek's picture is queued.
        seekPictureDue_ = true;
      }
      endReported_ = false;
    }
    seekRequested_ = false;
    shared_.SeekDone.Set();
    if (!HasVideo()) shared_.Seeking = false;
  }
  eofNoted_ = false;
  endOfInput_ = false;
}

}  // namespace marten
