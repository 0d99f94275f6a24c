// OpenOutput and the creation of output streams from the pending options.
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string_view>
#include <vector>

#include "codec/CodecLogger.h"
#include "codec/CodecUtils.h"
#include "codec/UnicodeProtocol.h"
#include "engine/CodecSubstitution.h"
#include "engine/JobState.h"
#include "engine/OptionValues.h"
#include "engine/OutsideFiles.h"
#include "engine/TranscodeJob.h"

namespace marten {
namespace {

// The sample aspect that gives a frame aspect on a picture (3/4 of it without a size).
AVRational SampleAspect(float frameAspect, int width, int height) {
  // Worked example: aspect 16/9 on 720x576 gives 1.7778 × 576 / 720 ≈ 1.4222, which av_d2q with
  // terms up to 255 turns into 64/45.
  const double sar = width * height != 0 ? frameAspect * height / width : frameAspect * 3.0 / 4.0;
  return av_d2q(sar, 255);
}

bool Listed(const int* list, int terminator, int value) {
  // A null list is empty, so nothing is listed.
  for (; list && *list != terminator; ++list) {
    if (*list == value) return true;
  }
  return false;
}

// The listed rate nearest to a rate (the first of equally near ones); the list ends with 0.
int ClosestSampleRate(const int* rates, int rate) {
  // rates must hold at least one entry before its 0. The strict < keeps the first of equally near
  // rates: {44100, 48000} with 46050 gives 44100.
  int best = rates[0];
  for (const int* r = rates; *r; ++r) {
    if (std::abs(*r - rate) < std::abs(best - rate)) best = *r;
  }
  return best;
}

// The pixel format of a new video stream: the one asked for when the encoder lists it, else the
// encoder's first. JPEG encoders list limited-range YUV but take it only with a strictness below
// normal, as they always did; otherwise they get the full-range twin.
AVPixelFormat EncoderPixelFormat(const AVCodec* codec, AVPixelFormat wanted, int strictness) {
  // Without a list the requested format is used as is.
  if (!codec || !codec->pix_fmts) return wanted;
  const bool jpeg = codec->id == AV_CODEC_ID_MJPEG || codec->id == AV_CODEC_ID_LJPEG;
  // A strictness at or above 0 turns limited-range 4:2:0, 4:2:2 and 4:4:4 into their full-range
  // YUVJ twins before the list check.
  if (jpeg && strictness >= 0) {
    static constexpr std::pair<AVPixelFormat, AVPixelFormat> kFullRange[] = {
        {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P},
        {AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUVJ422P},
        {AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUVJ444P}};
    for (const auto& [limited, full] : kFullRange) {
      if (wanted == limited) wanted = full;
    }
  }
  if (Listed(reinterpret_cast<const int*>(codec->pix_fmts), AV_PIX_FMT_NONE, wanted)) return wanted;
  // MJPEG below normal strictness keeps limited 4:2:0 or 4:2:2 even when it does not list them;
  // anything else unlisted falls back to the encoder's first format.
  const bool jpegKeeps = codec->id == AV_CODEC_ID_MJPEG && strictness < 0 &&
                         (wanted == AV_PIX_FMT_YUV420P || wanted == AV_PIX_FMT_YUV422P);
  return jpegKeeps ? wanted : codec->pix_fmts[0];
}

// The picture formats an encoder may take where the classic encoders offered fewer than today's
// (empty: what the encoder lists). x264 took 8-bit 4:2:0 only: its High 10, 4:2:2 and 4:4:4
// streams play on none of the devices the profiles are made for. Discs allow MPEG-1/2 in 4:2:0
// only.
std::vector<AVPixelFormat> ClassicPixelFormats(const AVCodec* codec, const AVOutputFormat* format) {
  if (!codec) return {};
  if (std::string_view(codec->name) == "libx264") return {AV_PIX_FMT_YUV420P};
  const bool disc = format && (std::string_view(format->name) == "vcd" ||
                               std::string_view(format->name) == "svcd" ||
                               std::string_view(format->name) == "dvd");
  if (disc && (codec->id == AV_CODEC_ID_MPEG1VIDEO || codec->id == AV_CODEC_ID_MPEG2VIDEO)) {
    return {AV_PIX_FMT_YUV420P};
  }
  return {};
}

// A format of the list: the one asked for, else the one that loses least of it.
AVPixelFormat LimitPixelFormat(AVPixelFormat chosen, std::vector<AVPixelFormat> allowed) {
  // An empty list means no limit, and a listed format stays as it is.
  if (allowed.empty() || std::find(allowed.begin(), allowed.end(), chosen) != allowed.end()) {
    return chosen;
  }
  // avcodec_find_best_pix_fmt_of_list reads up to AV_PIX_FMT_NONE, so the copy is terminated.
  allowed.push_back(AV_PIX_FMT_NONE);
  const AVPixelFormat best = avcodec_find_best_pix_fmt_of_list(allowed.data(), chosen, 0, nullptr);
  // When the library finds no candidate, the first allowed format is used.
  return best == AV_PIX_FMT_NONE ? allowed.front() : best;
}

std::string IsoDate(int64_t secondsSince1970) {
  const std::time_t t = static_cast<std::time_t>(secondsSince1970);
  std::tm utc{};
  // The time is written as UTC with a fixed zero fraction.
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000000Z", &utc);
  return text;
}

// The files of a tee output's name, "[options]file|[options]file...", without their options.
std::vector<std::string> TeeLegs(const std::string& name) {
  std::vector<std::string> legs;
  const char* p = name.c_str();
  while (*p) {
    // av_get_token reads up to an unescaped "|", honouring quotes and escapes, and leaves p on the
    // separator; av_free releases each token.
    std::unique_ptr<char, decltype(&av_free)> leg(av_get_token(&p, "|"), &av_free);
    std::string text = leg ? leg.get() : "";
    if (!text.empty() && text.front() == '[') {
      const size_t close = text.find(']');
      // An unclosed "[" drops the leg: "[f=mp4]a.mp4|b.ts" gives {"a.mp4", "b.ts"}.
      text = close == std::string::npos ? "" : text.substr(close + 1);
    }
    if (!text.empty()) legs.push_back(text);
    // Steps over the "|" that stopped the token.
    if (*p) ++p;
  }
  return legs;
}

}  // namespace

std::string TCustomTranscodeJob::OutsideFilesRefusal(TOutputFile& output,
                                                     const std::string& fileName) {
  TFilePlaces places;
  for (const auto& input : inputs_) places.InputFiles.push_back(FromLibraryName(input->fileName));
  const std::string name = FromLibraryName(fileName);
  const bool tee = std::string_view(output.ctx->oformat->name) == "tee";
  const std::vector<std::string> legs = tee ? TeeLegs(name) : std::vector<std::string>{name};
  // Without legs, the output folder comes from the whole name; otherwise it comes from the first
  // leg, which the muxer fence below also covers.
  places.OutputFolder = RealFolderOf(legs.empty() ? name : legs.front());
  places.WritesAnywhere = writesAnywhere_;
  // The fence holds a copy of the places and lives in the output, whose context reaches it through
  // opaque.
  output.fence.Refusal = [places](const std::string& url) {
    return WrittenFileRefusal(url, "the muxer", places);
  };
  output.ctx->opaque = &output.fence;
  // Checks run in order (filters, further tee legs, vstats file, pass log), and the first refusal
  // is returned.
  std::string refusal = FilterFilesRefusal(options_.videoFilters, places);
  for (size_t i = 1; refusal.empty() && i < legs.size(); ++i) {
    refusal = WrittenFileRefusal(legs[i], "the tee output", places);
  }
  if (refusal.empty()) refusal = WrittenFileRefusal(options_.vstatsFileName, "vstats_file", places);
  if (refusal.empty() && !options_.passLogFile.empty()) {
    // Checks the pass log with "-0.log" appended to its name.
    refusal = WrittenFileRefusal(options_.passLogFile + "-0.log", "passlogfile", places);
  }
  return refusal;
}

AVRational EncoderFrameRate(const AVCodec* codec, AVRational rate, bool forceFps) {
  // Snaps to the encoder's nearest supported rate unless fps forcing is on.
  if (codec && codec->supported_framerates && !forceFps) {
    rate = codec->supported_framerates[av_find_nearest_q_idx(rate, codec->supported_framerates)];
  }
  // The time base is 1/rate: MPEG-4 and others refuse terms above 16 bits (an average rate such
  // as 750000/71393 has them).
  av_reduce(&rate.num, &rate.den, rate.num, rate.den, 65535);
  return rate;
}

// A file is written under a name of its own and takes the output's name when it is complete, so
// that nothing under that name looks finished before it is. Devices, pipes and names of other
// protocols are written directly.
int TCustomTranscodeJob::OpenWritingFile(TOutputFile& output, const std::string& libraryName) {
  AVFormatContext* oc = output.ctx.get();
  const char* protocol = avio_find_protocol_name(libraryName.c_str());
  // Local means a Unicode URL or a plain path the file protocol handles; an explicit "file:"
  // prefix is written directly.
  const bool local =
      IsUnicodeUrl(libraryName) ||
      (protocol && std::string_view(protocol) == "file" && !StartsWith(libraryName, "file:"));
  const std::string path = FromLibraryName(libraryName);
  if (!local || !TWritingFile::Suits(path)) {
    return OpenOutputFile(oc, libraryName, nullptr, output.io);
  }
  // Any parked entry under this name is dropped before a new writing file is made.
  parkedWriting_.erase(libraryName);
  int error = 0;
  std::optional<TWritingFile> writing = TWritingFile::Create(path, &error);
  // Create's error code is turned into a library error for LibraryErrorText.
  if (!writing) return AVERROR(error);
  const int opened =
      OpenOutputDescriptor(oc, writing->TakeDescriptor(), writing->Path(), output.io);
  // The writing file is kept only when the descriptor was opened.
  if (opened >= 0) output.writing = std::move(writing);
  return opened;
}

// Returns the new output count, or -1 with lastErrorText_ set; the pending format, metadata and
// stream options are consumed on success.
int TCustomTranscodeJob::OpenOutput(const std::string& fileName, bool join) {
  // defaults_ is created by the reset, and all option copying below needs it.
  if (!defaults_) throw EngineException("The job has not been reset");
  TJobOptions& o = options_;
  // A joined output takes all inputs, so no second output may follow it.
  if (joinMode_) {
    lastErrorText_ = "Cannot join more than one output file.";
    return -1;
  }
  if (OutputCount() >= kMaxFiles) {
    lastErrorText_ = Format("max output files %d reached", kMaxFiles);
    return -1;
  }
  useFilterGraph_ = !o.videoFilters.empty();

  const AVOutputFormat* format = nullptr;
  if (!o.format.empty()) {
    format = av_guess_format(o.format.c_str(), nullptr, nullptr);
    if (!format) {
      lastErrorText_ =
          Format("Requested output format '%s' is not a suitable output format", o.format.c_str());
      // Feeds to a streaming server no longer exist in the codec libraries.
      if (o.format == "ffm") lastErrorText_ += ": ffm feeds are not supported";
      return -1;
    }
  } else {
    format = av_guess_format(nullptr, fileName.c_str(), nullptr);
    if (!format) {
      lastErrorText_ = Format("Unable to find a suitable output format for '%s'", fileName.c_str());
      return -1;
    }
  }
  // The format option applies to one output only.
  o.format.clear();

  auto output = std::make_unique<TOutputFile>();
  output->fileName = fileName;
  const std::string libraryName = ToLibraryName(fileName);
  AVFormatContext* oc = nullptr;
  if (avformat_alloc_output_context2(&oc, format, nullptr, libraryName.c_str()) < 0 || !oc) {
    throw EngineException("avformat_alloc_context failed");
  }
  // From here the output owns the context, so early returns release it.
  output->ctx.reset(oc);
  // Also for formats that open their files themselves: the fence below watches what they write.
  InstallUnicodeIOHooks(oc);
  // Refused before any stream is created or file opened.
  if (std::string refusal = OutsideFilesRefusal(*output, fileName); !refusal.empty()) {
    lastErrorText_ = std::move(refusal);
    return -1;
  }

  // Which kinds of streams: asked for or the format's own, and present in the inputs.
  bool want[skCount] = {
      o.codec[skVideo].copy || format->video_codec != AV_CODEC_ID_NONE ||
          !o.codec[skVideo].name.empty(),
      o.codec[skAudio].copy || format->audio_codec != AV_CODEC_ID_NONE ||
          !o.codec[skAudio].name.empty(),
      o.codec[skSubtitle].copy || format->subtitle_codec != AV_CODEC_ID_NONE ||
          !o.codec[skSubtitle].name.empty(),
  };
  // Without inputs the wanted kinds stay as the options and format give them.
  if (!inputs_.empty()) {
    bool present[skCount] = {};
    // A joined output looks only at the first input's streams.
    const size_t inputsToLook = join ? 1 : inputs_.size();
    for (size_t f = 0; f < inputsToLook; ++f) {
      const AVFormatContext* ic = inputs_[f]->ctx.get();
      for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const AVMediaType type = ic->streams[i]->codecpar->codec_type;
        // Codec types outside the enum's range stop the opening.
        if (type < AVMEDIA_TYPE_UNKNOWN || type >= AVMEDIA_TYPE_NB) {
          lastErrorText_ = "check_audio_video_sub_inputs fail: invalid codec_type of input file";
          return -1;
        }
        for (int k = 0; k < skCount; ++k) present[k] |= type == kKindMediaType[k];
      }
    }
    // A kind with no input stream of it gets no output stream.
    for (int k = 0; k < skCount; ++k) want[k] &= present[k];
  }
  for (int k = 0; k < skCount; ++k) want[k] &= !o.disabled[k];

  static constexpr const char* kFailure[skCount] = {
      "new_video_stream fail: %s", "new_audio_stream fail: %s", "new_subtitle_stream fail: %s"};
  // Streams are added in the order video, audio, subtitle, so their indexes follow it.
  for (int k = 0; k < skCount; ++k) {
    if (!want[k]) continue;
    try {
      if (k == skVideo) AddVideoStream(*output);
      if (k == skAudio) AddAudioStream(*output);
      if (k == skSubtitle) AddSubtitleStream(*output);
    } catch (const EngineException& e) {
      lastErrorText_ = Format(kFailure[k], e.what());
      return -1;
    }
  }

  if (o.recordingTimestamp) {
    av_dict_set(&oc->metadata, "creation_time", IsoDate(o.recordingTimestamp).c_str(), 0);
  }
  // Iterating backwards with overwriting writes makes earlier entries win: with "title=A" before
  // "title=B", the file's title is "A".
  for (auto it = o.metadata.rbegin(); it != o.metadata.rend(); ++it) {
    av_dict_set(&oc->metadata, it->first.c_str(), it->second.c_str(), 0);
  }
  o.metadata.clear();

  // Image-sequence formats need a frame number pattern in the name; otherwise the error is built
  // from EDOM.
  if ((format->flags & AVFMT_NEEDNUMBER) && !av_filename_number_test(libraryName.c_str())) {
    lastErrorText_ = LibraryErrorText(fileName, AVERROR(EDOM));
    return -1;
  }
  // Formats that open their own files get only a stamp of the name; the others are opened here.
  if (format->flags & AVFMT_NOFILE) output->nameStamp = FileStamp(FromLibraryName(fileName));
  if (!(format->flags & AVFMT_NOFILE)) {
    const int opened = OpenWritingFile(*output, libraryName);
    if (opened < 0) {
      lastErrorText_ = LibraryErrorText(fileName, opened);
      return -1;
    }
    output->fileOpened = true;
  }

  // Mux delay is in seconds and max_delay in microseconds: 0.7 gives 700000.
  oc->max_delay = static_cast<int>(o.muxDelay * 1000000);
  defaults_->CopyContainerOptions(AV_OPT_FLAG_ENCODING_PARAM, oc);
  // Settings the classic muxer context held, now private options of the muxers that use them.
  AVDictionaryOwner muxerOptions;
  defaults_->MuxerPrivateOptions(format, &muxerOptions);
  auto privateOption = [&](const char* name, int64_t value) {
    const AVClass* cls = format->priv_class;
    if (cls && av_opt_find(&cls, name, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ)) {
      // AV_DICT_DONT_OVERWRITE lets a muxer private option set by name win over preload and loop.
      av_dict_set_int(&muxerOptions, name, value, AV_DICT_DONT_OVERWRITE);
    }
  };
  privateOption("preload", static_cast<int64_t>(o.muxPreload * 1000000));
  privateOption("loop", o.loopOutput);
  output->muxerOptions = DictionaryEntries(muxerOptions.get());
  // The stream ids apply to this output only.
  o.streamIds = {};

  TOutputFile* entry = output.get();
  outputs_.push_back(std::move(output));
  outputList_.push_back(entry);
  // Each input after the first is mapped to this output, and the expected duration sums the known
  // positive input durations, or is -1 when none is known.
  if (join && InputCount() > 1) {
    joinMode_ = true;
    int64_t total = 0;
    for (const auto& in : inputs_) {
      if (in->ctx->duration != AV_NOPTS_VALUE && in->ctx->duration > 0) total += in->ctx->duration;
    }
    expectedTotalDurationUs_ = total > 0 ? total : -1;
    while (OutputCount() < InputCount()) outputList_.push_back(entry);
  }
  return OutputCount();
}

void TCustomTranscodeJob::AddStreamToLastOutput(TStreamKind kind) {
  // Streams always go to the most recently listed output.
  if (outputList_.empty()) throw EngineException("At least one output file must be specified");
  TOutputFile& output = *outputList_.back();
  if (kind == skVideo) AddVideoStream(output);
  if (kind == skAudio) AddAudioStream(output);
  if (kind == skSubtitle) AddSubtitleStream(output);
}

TOutputStream& TCustomTranscodeJob::NewOutputStream(TOutputFile& output, TStreamKind kind) {
  TJobOptions& o = options_;
  AVFormatContext* oc = output.ctx.get();
  // Checked before avformat_new_stream, since the index below also indexes o.streamIds.
  if (oc->nb_streams >= kMaxStreams) {
    throw EngineException(Format("An output file holds at most %d streams", kMaxStreams));
  }
  const int index = static_cast<int>(oc->nb_streams);
  AVStream* st = avformat_new_stream(oc, nullptr);
  if (!st) throw EngineException("Could not alloc stream");
  st->id = o.streamIds[index];
  st->codecpar->codec_type = kKindMediaType[kind];
  auto created = std::make_unique<TOutputStream>();
  TOutputStream& stream = *created;
  output.streams.push_back(std::move(created));
  stream.st = st;
  stream.type = kKindMediaType[kind];
  // The filters move to the stream; the clear gives the moved-from vector a defined empty state
  // for the next stream.
  stream.bitstreamFilters = std::move(o.bitstreamFilters[kind]);
  o.bitstreamFilters[kind].clear();
  // The tag goes to the stream parameters for copying and to the encoder context once one exists.
  if (o.codecTag[kind]) st->codecpar->codec_tag = o.codecTag[kind];
  stream.copy = o.codec[kind].copy;
  if (!stream.copy) {
    ChooseEncoder(output, stream, kind);
    if (o.codecTag[kind]) stream.enc->codec_tag = o.codecTag[kind];
  }
  return stream;
}

// The stream's language, and the pending settings of its kind back to their defaults.
void TCustomTranscodeJob::FinishNewStream(TOutputStream& stream, TStreamKind kind) {
  // Language is applied, then the kind's pending disable, codec and language settings revert so
  // the next stream of that kind starts fresh.
  TJobOptions& o = options_;
  if (!o.language[kind].empty()) {
    av_dict_set(&stream.st->metadata, "language", o.language[kind].c_str(), 0);
  }
  o.disabled[kind] = false;
  o.codec[kind] = {};
  o.language[kind].clear();
}

// The encoder of a new stream: the one named by the codec option, or the format's guess.
// Allocates and fills the stream's encoder context with the job's options.
void TCustomTranscodeJob::ChooseEncoder(TOutputFile& output, TOutputStream& stream,
                                        TStreamKind kind) {
  const AVMediaType type = kKindMediaType[kind];
  const std::string& name = options_.codec[kind].name;
  const AVCodec* encoder = nullptr;
  AVCodecID id = AV_CODEC_ID_NONE;
  // Only named audio codecs are tried as external encoders.
  if (!name.empty() && type == AVMEDIA_TYPE_AUDIO) stream.external = MakeExternalAudioEncoder(name);
  if (stream.external) {
    // The codec libraries lack this encoder: the stream keeps only parameters in its context.
    stream.enc.reset(avcodec_alloc_context3(nullptr));
    if (!stream.enc) throw EngineException("Not enough memory");
    stream.enc->codec_id = stream.external->CodecId();
    stream.enc->codec_type = type;
    // The external encoder's context gets only remembered audio encoding options; no private
    // options or ApplyToEncoder.
    defaults_->CopyCodecOptions(type, AV_OPT_FLAG_ENCODING_PARAM | AV_OPT_FLAG_AUDIO_PARAM,
                                stream.enc.get());
    return;
  }
  if (!name.empty()) {
    // A substituted name is logged, and the encoder found is kept as forcedEncoder so later steps
    // use it over the codec id.
    const std::string used = SubstituteEncoderName(name);
    if (used != name) {
      CodecLogFmt(this, llInfo, "Encoder %s is not available, using %s", name.c_str(),
                  used.c_str());
    }
    // The video, audio or subtitle set's strictness decides whether experimental encoders are
    // accepted.
    encoder = FindCodec(used, type, true, defaults_->CodecSet(type)->strict_std_compliance);
    if (!encoder) throw EngineException(lastErrorText_);
    stream.forcedEncoder = encoder;
    id = encoder->id;
  } else {
    // Subtitles too take the format's own codec: without one the stream could not be encoded.
    const AVOutputFormat* format = output.ctx->oformat;
    // Subtitles use the format's codec; the other kinds let av_guess_codec use the file name too.
    id = kind == skSubtitle
             ? format->subtitle_codec
             : av_guess_codec(format, nullptr, output.fileName.c_str(), nullptr, type);
    // With no encoder for the id, the context is allocated generically and ApplyToEncoder is
    // skipped below.
    encoder = avcodec_find_encoder(id);
  }
  stream.enc.reset(avcodec_alloc_context3(encoder));
  if (!stream.enc) throw EngineException("Not enough memory");
  stream.enc->codec_id = id;
  stream.enc->codec_type = type;
  stream.enc->thread_count = options_.threadCount;
  if (encoder) {
    AVDictionaryOwner privateOptions;
    defaults_->ApplyToEncoder(type, encoder, stream.enc.get(), &privateOptions);
    stream.encoderOptions = DictionaryEntries(privateOptions.get());
  }
}

void TCustomTranscodeJob::AddVideoStream(TOutputFile& output) {
  TJobOptions& o = options_;
  // Bit 1 of videoGlobalHeader forces the global header, 0 follows the format, and bit 2 asks for
  // local headers.
  const bool globalHeader =
      (o.videoGlobalHeader & 1) ||
      (o.videoGlobalHeader == 0 && (output.ctx->oformat->flags & AVFMT_GLOBALHEADER));
  const bool localHeader = o.videoGlobalHeader & 2;
  // The flag is added to the video set and, after the stream is created, directly to the encoder
  // context as well.
  if (globalHeader)
    defaults_->AddCodecFlags(AVMEDIA_TYPE_VIDEO, "flags", AV_CODEC_FLAG_GLOBAL_HEADER);
  if (localHeader)
    defaults_->AddCodecFlags(AVMEDIA_TYPE_VIDEO, "flags2", AV_CODEC_FLAG2_LOCAL_HEADER);

  TOutputStream& stream = NewOutputStream(output, skVideo);
  const AVRational sampleAspect = SampleAspect(o.frameAspect, o.frameWidth, o.frameHeight);
  if (stream.copy) {
    // A copied stream takes only the aspect; its encoder settings are skipped.
    stream.copySampleAspect = sampleAspect;
    // Headers in front of every key frame, as the classic copy did with the local header flag.
    if (localHeader) stream.bitstreamFilters.push_back("dump_extra=freq=keyframe");
  } else {
    AVCodecContext* enc = stream.enc.get();
    const AVCodec* codec =
        stream.forcedEncoder ? stream.forcedEncoder : avcodec_find_encoder(enc->codec_id);
    // Without a rate denominator 25/1 is used, then snapped and reduced by EncoderFrameRate.
    const AVRational rate = EncoderFrameRate(
        codec, o.frameRateDen ? AVRational{o.frameRateNum, o.frameRateDen} : AVRational{25, 1},
        o.forceFps);
    stream.rateFromInput = o.frameRateFromInput;
    stream.sizeFromInput = o.frameSizeFromInput;
    enc->framerate = rate;
    enc->time_base = av_inv_q(rate);
    enc->width = stream.frameWidth = o.frameWidth;
    enc->height = stream.frameHeight = o.frameHeight;
    enc->sample_aspect_ratio = sampleAspect;
    stream.st->sample_aspect_ratio = sampleAspect;
    // The encoder's list picks first, then the classic limit: libx264 asked for yuv444p ends as
    // yuv420p.
    enc->pix_fmt =
        LimitPixelFormat(EncoderPixelFormat(codec, static_cast<AVPixelFormat>(o.pixelFormat),
                                            enc->strict_std_compliance),
                         ClassicPixelFormats(codec, output.ctx->oformat));
    if (globalHeader) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (localHeader) enc->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
    if (o.intraOnly) enc->gop_size = 0;
    if (o.qscale > 0 || o.sameQuality) {
      enc->flags |= AV_CODEC_FLAG_QSCALE;
      // Quantizer scale becomes a lambda: qscale 4 gives 4 × FF_QP2LAMBDA.
      enc->global_quality = static_cast<int>(FF_QP2LAMBDA * o.qscale);
    }
    for (auto [matrix, target] : {std::pair{&o.intraMatrix, &enc->intra_matrix},
                                  std::pair{&o.interMatrix, &enc->inter_matrix}}) {
      // Only matrices that were given are copied into buffers allocated for the encoder context.
      if (!matrix->has_value()) continue;
      *target = static_cast<uint16_t*>(av_malloc(sizeof(TQuantMatrix)));
      if (!*target) throw EngineException("Not enough memory");
      std::copy((*matrix)->begin(), (*matrix)->end(), *target);
    }
    if (!o.rcOverride.empty()) {
      // A malformed override throws; OpenOutput reports it as a new_video_stream failure.
      const std::vector<RcOverride> entries = ParseRcOverride(o.rcOverride);
      enc->rc_override =
          static_cast<RcOverride*>(av_malloc_array(entries.size(), sizeof(RcOverride)));
      if (!enc->rc_override) throw EngineException("Not enough memory");
      std::copy(entries.begin(), entries.end(), enc->rc_override);
      enc->rc_override_count = static_cast<int>(entries.size());
    }
    if (enc->rc_initial_buffer_occupancy == 0) {
      // Defaults to three quarters of the buffer: 1835008 gives 1376256.
      enc->rc_initial_buffer_occupancy = enc->rc_buffer_size * 3 / 4;
    }
    // Stored relative to 8 bits: a precision of 10 gives 2.
    enc->intra_dc_precision = o.intraDcPrecision - 8;
    if (o.psnr) enc->flags |= AV_CODEC_FLAG_PSNR;
    if (o.pass == 1) enc->flags |= AV_CODEC_FLAG_PASS1;
    if (o.pass == 2) enc->flags |= AV_CODEC_FLAG_PASS2;
  }
  FinishNewStream(stream, skVideo);
  // The pixel format resets to -1 for the next video stream.
  o.pixelFormat = -1;
}

void TCustomTranscodeJob::AddAudioStream(TOutputFile& output) {
  TJobOptions& o = options_;
  // Audio takes the global header only from the format's flags.
  const bool globalHeader = output.ctx->oformat->flags & AVFMT_GLOBALHEADER;
  if (globalHeader)
    defaults_->AddCodecFlags(AVMEDIA_TYPE_AUDIO, "flags", AV_CODEC_FLAG_GLOBAL_HEADER);
  TOutputStream& stream = NewOutputStream(output, skAudio);
  if (!stream.copy) {
    AVCodecContext* enc = stream.enc.get();
    const AVCodec* codec =
        stream.forcedEncoder ? stream.forcedEncoder : avcodec_find_encoder(enc->codec_id);
    if (globalHeader) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Quality applies only above -99999.
    if (o.audioQuality > -99999) {
      enc->flags |= AV_CODEC_FLAG_QSCALE;
      enc->global_quality = static_cast<int>(FF_QP2LAMBDA * o.audioQuality);
    }
    // The layout is cleared before being set.
    av_channel_layout_uninit(&enc->ch_layout);
    // The mask is used only when its bit count equals the channel count; a stereo mask with 6
    // channels gives the default 6-channel layout.
    if (o.channelLayout && av_popcount64(o.channelLayout) == o.channels) {
      av_channel_layout_from_mask(&enc->ch_layout, o.channelLayout);
    } else {
      av_channel_layout_default(&enc->ch_layout, o.channels);
    }
    int sampleFormat = o.sampleFormat;
    if (stream.external) sampleFormat = stream.external->SampleFormat();
    // A format the encoder does not list falls back to its first.
    if (codec && codec->sample_fmts &&
        !Listed(reinterpret_cast<const int*>(codec->sample_fmts), AV_SAMPLE_FMT_NONE,
                sampleFormat)) {
      sampleFormat = codec->sample_fmts[0];
    }
    enc->sample_fmt = static_cast<AVSampleFormat>(sampleFormat);
    int rate = o.sampleRate;
    // An external encoder offers a one-rate list, so any other request becomes its rate.
    const int externalRates[] = {stream.external ? stream.external->SampleRate() : 0, 0};
    const int* rates = stream.external ? externalRates
                       : codec         ? codec->supported_samplerates
                                       : nullptr;
    // An unlisted rate becomes the nearest listed one, with a warning.
    if (rates && !Listed(rates, 0, rate)) {
      rate = ClosestSampleRate(rates, rate);
      CodecLogFmt(this, llWarning,
                  "Requested sampling rate unsupported using closest supported (%d)", rate);
    }
    enc->sample_rate = rate;
    // Time base is one sample: 48000 Hz gives 1/48000.
    enc->time_base = {1, rate};
  }
  FinishNewStream(stream, skAudio);
}

void TCustomTranscodeJob::AddSubtitleStream(TOutputFile& output) {
  // Subtitle streams take only the common settings of NewOutputStream and FinishNewStream.
  FinishNewStream(NewOutputStream(output, skSubtitle), skSubtitle);
}

}  // namespace marten
