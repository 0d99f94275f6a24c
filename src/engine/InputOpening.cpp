// OpenInput, the codec look-up by name, and the input side of the job's start.
#include <cmath>

#include "codec/CodecLoader.h"
#include "codec/CodecLogger.h"
#include "codec/CodecUtils.h"
#include "codec/UnicodeProtocol.h"
#include "engine/JobState.h"
#include "engine/TranscodeJob.h"

namespace marten {
namespace {

// The rate pictures really come at: the container's tick (1000 for FLV, 90000 for some MP4) is
// no picture rate, so the average rate comes first when the tick is implausible, as the library
// guesses it for players.
AVRational RealFrameRate(AVFormatContext* ic, AVStream* st) {
  const AVRational guessed = av_guess_frame_rate(ic, st, nullptr);
  return guessed.num > 0 && guessed.den > 0 ? guessed : st->r_frame_rate;
}

// What a video stream tells about the job's picture defaults.
void TakeVideoDefaults(TJobOptions& o, AVFormatContext* ic, AVStream* st, int lowres) {
  const AVCodecParameters* par = st->codecpar;
  o.frameWidth = par->width;
  o.frameHeight = par->height;
  o.frameSizeFromInput = true;
  const AVRational sar =
      st->sample_aspect_ratio.num ? st->sample_aspect_ratio : par->sample_aspect_ratio;
  double aspect = sar.num ? av_q2d(sar) : 0.0;
  if (par->width * par->height != 0) {
    aspect = aspect != 0 ? aspect * par->width / par->height
                         : static_cast<double>(par->width) / par->height;
  } else if (aspect == 0) {
    aspect = 4.0 / 3.0;
  }
  o.frameAspect = static_cast<float>(aspect);
  o.pixelFormat = par->format < 0 ? 0 : par->format;
  if (lowres > 0) {
    o.frameWidth >>= lowres;
    o.frameHeight >>= lowres;
  }
  const AVRational rate = RealFrameRate(ic, st);
  o.frameRateNum = rate.num;
  o.frameRateDen = rate.den;
  o.frameRateFromInput = true;
}

void TakeAudioDefaults(TJobOptions& o, const AVCodecParameters* par) {
  o.channelLayout = par->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? par->ch_layout.u.mask : 0;
  o.channels = par->ch_layout.nb_channels;
  o.sampleRate = par->sample_rate;
  o.sampleFormat = par->format;
}

}  // namespace

const AVCodec* TCustomTranscodeJob::FindCodec(const std::string& name, AVMediaType type,
                                              bool encoder, int strictness) {
  const char* kind = encoder ? "encoder" : "decoder";
  const AVCodec* codec = encoder ? avcodec_find_encoder_by_name(name.c_str())
                                 : avcodec_find_decoder_by_name(name.c_str());
  if (!codec) {
    lastErrorText_ = Format("Unknown %s '%s'", kind, name.c_str());
    return nullptr;
  }
  if (codec->type != type) {
    lastErrorText_ = Format("Invalid %s type '%s'", kind, name.c_str());
    return nullptr;
  }
  if ((codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL) &&
      strictness > FF_COMPLIANCE_EXPERIMENTAL) {
    lastErrorText_ = Format(
        "%s '%s' is experimental and might produce bad results.\r\nAdd '-strict experimental' if "
        "you want to use it.",
        kind, codec->name);
    const AVCodec* other =
        encoder ? avcodec_find_encoder(codec->id) : avcodec_find_decoder(codec->id);
    if (other && !(other->capabilities & AV_CODEC_CAP_EXPERIMENTAL)) {
      lastErrorText_ += Format("\r\nOr use the non experimental %s '%s'.", kind, other->name);
    }
    return nullptr;
  }
  return codec;
}

void TCustomTranscodeJob::ConsumeInputOptions() {
  options_.captureChannel = 0;
  for (TCodecChoice& c : options_.codec) c.name.clear();
}

bool TCustomTranscodeJob::FailInput(const std::string& text) {
  if (!text.empty()) lastErrorText_ = text;
  ConsumeInputOptions();
  return false;
}

bool TCustomTranscodeJob::OpenInput(const std::string& fileName) {
  if (!defaults_) throw EngineException("The job has not been reset");
  if (InputCount() >= kMaxFiles) return FailInput(Format("max input files %d reached", kMaxFiles));
  TJobOptions& o = options_;

  const AVInputFormat* format = nullptr;
  if (!o.format.empty()) {
    format = av_find_input_format(o.format.c_str());
    if (!format) throw EngineException(Format("Unknown input format: \"%s\"", o.format.c_str()));
    o.format.clear();
  }

  auto input = std::make_unique<TInputFile>();
  input->fileName = fileName;
  AVFormatContext* ic = avformat_alloc_context();
  if (!ic) throw EngineException("avformat_alloc_context failed");

  // Opening parameters; only demuxers that know an entry take it.
  AVDictionaryOwner params;
  av_dict_set_int(&params, "sample_rate", o.sampleRate, 0);
  const AVChannelLayoutOwner layout(o.channels);
  char layoutName[64] = {};
  av_channel_layout_describe(layout.get(), layoutName, sizeof layoutName);
  av_dict_set(&params, "ch_layout", layoutName, 0);
  if (o.frameRateDen)
    av_dict_set(&params, "framerate", Format("%d/%d", o.frameRateNum, o.frameRateDen).c_str(), 0);
  if (o.frameWidth && o.frameHeight) {
    av_dict_set(&params, "video_size", Format("%dx%d", o.frameWidth, o.frameHeight).c_str(), 0);
  }
  if (o.pixelFormat >= 0) {
    av_dict_set(&params, "pixel_format",
                av_get_pix_fmt_name(static_cast<AVPixelFormat>(o.pixelFormat)), 0);
  }
  if (o.captureChannel) av_dict_set_int(&params, "channel", o.captureChannel, 0);
  if (!o.tvStandard.empty()) av_dict_set(&params, "standard", o.tvStandard.c_str(), 0);
  if (o.loopInput) av_dict_set(&params, "loop", "1", 0);
  defaults_->CopyContainerOptions(AV_OPT_FLAG_DECODING_PARAM, ic);

  // Forced decoders.
  const AVCodec* forced[skCount] = {};
  for (int k = 0; k < skCount; ++k) {
    if (o.codec[k].name.empty()) continue;
    forced[k] = FindCodec(o.codec[k].name, kKindMediaType[k], false,
                          defaults_->CodecSet(kKindMediaType[k])->strict_std_compliance);
    if (!forced[k]) {
      avformat_free_context(ic);
      return FailInput("");
    }
  }
  if (forced[skVideo]) {
    ic->video_codec_id = forced[skVideo]->id;
    ic->video_codec = forced[skVideo];
  }
  if (forced[skAudio]) {
    ic->audio_codec_id = forced[skAudio]->id;
    ic->audio_codec = forced[skAudio];
  }
  if (forced[skSubtitle]) {
    ic->subtitle_codec_id = forced[skSubtitle]->id;
    ic->subtitle_codec = forced[skSubtitle];
  }
  ic->flags |= AVFMT_FLAG_NONBLOCK;
  if (o.pgmyuvCompat) ic->video_codec_id = AV_CODEC_ID_PGMYUV;

  const int opened = OpenInputFile(&ic, ToLibraryName(fileName), format, &params, input->io);
  if (opened < 0) return FailInput(LibraryErrorText(fileName, opened));
  input->ctx.reset(ic);

  if (o.programId) {
    bool found = false;
    for (unsigned i = 0; i < ic->nb_streams; ++i) ic->streams[i]->discard = AVDISCARD_ALL;
    for (unsigned p = 0; p < ic->nb_programs; ++p) {
      AVProgram* program = ic->programs[p];
      if (program->id == o.programId) {
        found = true;
        for (unsigned i = 0; i < program->nb_stream_indexes; ++i) {
          ic->streams[program->stream_index[i]]->discard = AVDISCARD_DEFAULT;
        }
      } else {
        program->discard = AVDISCARD_ALL;
      }
    }
    if (!found) return FailInput("Specified program id not found");
    o.programId = 0;
  }

  int infoResult = 0;
  {
    TCodecLockGuard lock;
    infoResult = avformat_find_stream_info(ic, nullptr);
  }
  if (infoResult < 0 && o.verbosity >= 0) {
    const std::string text = Format("%s: could not find codec parameters", fileName.c_str());
    CodecLog(this, llVerbose, text);
    return FailInput(text);
  }

  int64_t timestamp = o.startTimeUs;
  if (ic->start_time != AV_NOPTS_VALUE) timestamp += ic->start_time;
  const bool sought = o.startTimeUs != 0;
  if (sought) {
    if (av_seek_frame(ic, -1, timestamp, AVSEEK_FLAG_BACKWARD) < 0 && o.verbosity > 0) {
      CodecLogFmt(this, llVerbose, "%s: could not seek to position %0.3f", fileName.c_str(),
                  timestamp / 1000000.0);
    }
    o.startTimeUs = 0;
  }

  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    AVStream* st = ic->streams[i];
    const AVMediaType type = st->codecpar->codec_type;
    if (type < AVMEDIA_TYPE_UNKNOWN || type >= AVMEDIA_TYPE_NB) {
      throw EngineException("invalid codec_type");
    }
    TInputStreamSettings settings;
    const int kind = KindOfMediaType(type);
    if (kind >= 0) {
      settings.forcedDecoder = forced[kind];
      const AVCodec* decoder =
          forced[kind] ? forced[kind] : avcodec_find_decoder(st->codecpar->codec_id);
      settings.dec.reset(avcodec_alloc_context3(decoder));
      if (!settings.dec) throw EngineException("Not enough memory");
      avcodec_parameters_to_context(settings.dec.get(), st->codecpar);
      settings.dec->thread_count = o.threadCount;
      if (decoder && type != AVMEDIA_TYPE_SUBTITLE) {
        AVDictionaryOwner privateOptions;
        defaults_->ApplyToDecoder(type, decoder, settings.dec.get(), &privateOptions);
        settings.decoderOptions = DictionaryEntries(privateOptions.get());
      }
    }
    switch (type) {
      case AVMEDIA_TYPE_VIDEO: {
        TakeVideoDefaults(o, ic, st, settings.dec->lowres);
        if (o.meThreshold) settings.dec->export_side_data |= AV_CODEC_EXPORT_DATA_MVS;
        const AVRational codecRate = st->avg_frame_rate;
        if (codecRate.num && av_cmp_q(codecRate, st->r_frame_rate) != 0 && o.verbosity >= 0) {
          CodecLogFmt(this, llInfo,
                      "Seems stream %d codec frame rate differs from container frame rate: "
                      "%2.2f (%d/%d) -> %2.2f (%d/%d)",
                      i, av_q2d(codecRate), codecRate.num, codecRate.den, av_q2d(st->r_frame_rate),
                      st->r_frame_rate.num, st->r_frame_rate.den);
        }
        if (o.disabled[skVideo])
          st->discard = AVDISCARD_ALL;
        else if (o.videoDiscard)
          st->discard = static_cast<AVDiscard>(o.videoDiscard);
        break;
      }
      case AVMEDIA_TYPE_AUDIO:
        TakeAudioDefaults(o, st->codecpar);
        if (o.disabled[skAudio]) st->discard = AVDISCARD_ALL;
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        if (o.disabled[skSubtitle]) st->discard = AVDISCARD_ALL;
        break;
      default:
        break;
    }
    input->streams.push_back(std::move(settings));
  }

  if (ic->duration != AV_NOPTS_VALUE && ic->duration > expectedTotalDurationUs_) {
    expectedTotalDurationUs_ = ic->duration;
  }
  input->tsOffsetUs = o.copyTimestamps ? o.inputTsOffsetUs : o.inputTsOffsetUs - timestamp;
  if (sought) input->seekTargetUs = timestamp + input->tsOffsetUs;
  input->tsScale = o.inputTsScale;
  o.inputTsScale = {};
  if (o.verbosity >= 0) {
    av_dump_format(ic, InputCount(), ToLibraryName(fileName).c_str(), 0);
  }
  inputs_.push_back(std::move(input));
  ConsumeInputOptions();
  return true;
}

AVFormatContext* TCustomTranscodeJob::InputContext(int index) const {
  return index >= 0 && index < InputCount() ? inputs_[index]->ctx.get() : nullptr;
}

void TCustomTranscodeJob::BuildInputStates(TTranscodeState& run) {
  const int64_t now = av_gettime();
  for (int f = 0; f < InputCount(); ++f) {
    TInputFile& in = *inputs_[f];
    TInputFileState file;
    file.firstStream = static_cast<int>(run.inputStreams.size());
    file.streamCount = static_cast<int>(in.streams.size());
    run.inputFiles.push_back(file);
    for (int s = 0; s < file.streamCount; ++s) {
      TInputStreamState ist;
      ist.fileIndex = f;
      ist.streamIndex = s;
      ist.st = in.ctx->streams[s];
      ist.settings = &in.streams[s];
      if (options_.nativeRate) ist.startUs = now;
      run.inputStreams.push_back(ist);
    }
  }
}

void TCustomTranscodeJob::OpenDecoders(TTranscodeState& run) {
  for (TInputStreamState& ist : run.inputStreams) {
    if (ist.decodingNeeded) OpenDecoder(run, ist);
  }
}

const AVCodecContext* TCustomTranscodeJob::OpenDecoder(TTranscodeState& run,
                                                       TInputStreamState& ist) {
  AVCodecContext* dec = ist.settings->dec.get();
  if (avcodec_is_open(dec)) return dec;
  const AVCodecParameters* par = ist.st->codecpar;
  const AVCodec* decoder = ist.settings->forcedDecoder ? ist.settings->forcedDecoder
                                                       : avcodec_find_decoder(par->codec_id);
  const char* typeName = MediaTypeName(par->codec_type);
  if (!decoder) {
    LogStreamMapping(run);
    throw EngineException(Format("Decoder (codec id %d) not found for input stream #%d.%d (%s)",
                                 par->codec_id, ist.fileIndex, ist.streamIndex, typeName));
  }
  dec->pkt_timebase = ist.st->time_base;
  // Frame threads abort the process (a failed assertion in libavcodec 5.1) when a decoder
  // that stops at the first error meets a damaged picture; slice threads do not.
  if (dec->err_recognition & AV_EF_EXPLODE) dec->thread_type &= ~FF_THREAD_FRAME;
  AVDictionaryOwner privateOptions;
  FillDictionary(&privateOptions, ist.settings->decoderOptions);
  int opened = 0;
  {
    TCodecLockGuard lock;
    opened = avcodec_open2(dec, decoder, &privateOptions);
  }
  if (opened < 0) {
    LogStreamMapping(run);
    throw EngineException(Format("Error while opening decoder for input stream #%d.%d (%s)",
                                 ist.fileIndex, ist.streamIndex, typeName));
  }
  openDecoders_.push_back(&ist.settings->dec);
  return dec;
}

void TCustomTranscodeJob::SetInitialTimes(TTranscodeState& run) {
  for (TInputStreamState& ist : run.inputStreams) {
    const AVRational rate = ist.st->avg_frame_rate;
    ist.timeUs =
        rate.num ? -std::llround(ist.st->codecpar->video_delay * 1000000.0 / av_q2d(rate)) : 0;
    ist.nextTimeUs = kNoTimestamp;
    ist.atStart = true;
  }
}

}  // namespace marten
