// The output side of the job's start after mapping: codec parameters of stream copies, encoding
// set-up and two-pass logs, encoders, metadata and chapters, bitstream filters and headers.
#include <algorithm>
#include <climits>
#include <fstream>
#include <sstream>

#include "codec/CodecLoader.h"
#include "codec/CodecLogger.h"
#include "codec/CodecUtils.h"
#include "engine/JobState.h"
#include "engine/TranscodeJob.h"

namespace marten {
namespace {

// Copied pictures keep the turn a player shows them with (a phone clip stays upright).
void CopyDisplayMatrix(const AVStream* from, AVStream* to) {
  size_t size = 0;
  const uint8_t* matrix = av_stream_get_side_data(from, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (!matrix) return;
  // A null result means the side data could not be allocated.
  uint8_t* copy = av_stream_new_side_data(to, AV_PKT_DATA_DISPLAYMATRIX, size);
  if (!copy) throw EngineException("Not enough memory");
  std::copy(matrix, matrix + size, copy);
}

// Tags a listener or viewer knows a file by, each with the name outputs take it under; the
// container's technical tags (brands, the muxer that wrote it) belong to the file they came with.
constexpr std::pair<const char*, const char*> kUserTags[] = {
    {"title", "title"},         {"artist", "artist"},
    {"author", "artist"},       {"album_artist", "album_artist"},
    {"album", "album"},         {"date", "date"},
    {"year", "date"},           {"track", "track"},
    {"disc", "disc"},           {"genre", "genre"},
    {"comment", "comment"},     {"composer", "composer"},
    {"copyright", "copyright"}, {"performer", "performer"},
    {"publisher", "publisher"}, {"description", "description"},
    {"lyrics", "lyrics"},       {"creation_time", "creation_time"},
};

// Entries already there (the job's own) win.
void CopyUserTags(const AVDictionary* from, AVDictionary** to) {
  // Names are mapped on the way: "author" becomes "artist" and "year" becomes "date". Empty values
  // are skipped. Because existing entries are not overwritten, a file with both "artist" and
  // "author" keeps its "artist" value, since "artist" comes first in the table.
  for (const auto& [key, name] : kUserTags) {
    const AVDictionaryEntry* e = av_dict_get(from, key, nullptr, 0);
    if (e && *e->value) av_dict_set(to, name, e->value, AV_DICT_DONT_OVERWRITE);
  }
}

// The muxers that keep a cover picture: ID3 (APIC), MP4 and M4A (covr), FLAC (PICTURE). Others
// would write it as a one-picture video track, or not at all.
bool HoldsCover(const AVOutputFormat* format) {
  // Compares the muxer's short name exactly; "ipod" is the muxer that writes M4A.
  for (const char* name : {"mp3", "mp4", "ipod", "flac"}) {
    if (std::string(format->name) == name) return true;
  }
  return false;
}

// Returns the first attached-picture stream that has a non-empty packet in JPEG, PNG or BMP, or
// nullptr if there is none.
const AVStream* CoverOf(const AVFormatContext* ic) {
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    const AVStream* st = ic->streams[i];
    const AVCodecID id = st->codecpar->codec_id;
    if ((st->disposition & AV_DISPOSITION_ATTACHED_PIC) && st->attached_pic.size > 0 &&
        (id == AV_CODEC_ID_MJPEG || id == AV_CODEC_ID_PNG || id == AV_CODEC_ID_BMP)) {
      return st;
    }
  }
  return nullptr;
}

// A sound file's cover goes along into an output of sound that can hold it.
void AddCover(TOutputFile& output, const AVFormatContext* ic) {
  AVFormatContext* oc = output.ctx.get();
  // A cover is added only to an output with mapped streams, a muxer that holds covers, and no
  // video stream already.
  if (output.streams.empty() || !HoldsCover(oc->oformat)) return;
  for (unsigned i = 0; i < oc->nb_streams; ++i) {
    if (oc->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) return;
  }
  const AVStream* picture = CoverOf(ic);
  if (!picture) return;
  AVStream* st = avformat_new_stream(oc, nullptr);
  if (!st || avcodec_parameters_copy(st->codecpar, picture->codecpar) < 0) {
    throw EngineException("Not enough memory");
  }
  // A zero tag lets the muxer choose its own tag for the picture.
  st->codecpar->codec_tag = 0;
  st->disposition = AV_DISPOSITION_ATTACHED_PIC;
  st->time_base = picture->time_base;
  av_dict_copy(&st->metadata, picture->metadata, 0);
  // The clone stays on the output until WriteHeaders writes it just after the header. It points at
  // the new stream, with its timestamps at 0.
  output.cover.reset(av_packet_clone(&picture->attached_pic));
  if (!output.cover) throw EngineException("Not enough memory");
  output.cover->stream_index = st->index;
  output.cover->pts = output.cover->dts = 0;
}

// Why a muxer refused its header, in words, where the libraries can tell: a stream of a codec
// the container has no tag for, or a cover that is no picture file. Empty otherwise.
std::string HeaderRefusal(const AVFormatContext* oc) {
  // Reports the first stream that explains the refusal, and checks covers before asking the
  // container.
  for (unsigned i = 0; i < oc->nb_streams; ++i) {
    const AVStream* st = oc->streams[i];
    const AVCodecID id = st->codecpar->codec_id;
    const char* kind = av_get_media_type_string(st->codecpar->codec_type);
    if ((st->disposition & AV_DISPOSITION_ATTACHED_PIC) && id != AV_CODEC_ID_MJPEG &&
        id != AV_CODEC_ID_PNG && id != AV_CODEC_ID_BMP) {
      return Format(
          ": stream #%u is a cover picture in %s, and covers are stored as JPEG, PNG or "
          "BMP only",
          i, avcodec_get_name(id));
    }
    // avformat_query_codec returns 0 for a codec the format cannot store. A negative answer means
    // it does not know, and is not reported.
    if (avformat_query_codec(oc->oformat, id, FF_COMPLIANCE_NORMAL) == 0) {
      return Format(": the %s container cannot hold %s %s (stream #%u)", oc->oformat->name,
                    avcodec_get_name(id), kind ? kind : "data", i);
    }
  }
  return "";
}

}  // namespace

void TCustomTranscodeJob::SetUpCodecs(TTranscodeState& run) {
  for (TOutputStreamState& ost : run.outputStreams) {
    TInputStreamState& ist = run.inputStreams[ost.sourceIndex];
    // Join segments after the first share the first one's streams.
    const bool firstSegment = ost.fileIndex == 0 || !joinMode_;
    if (firstSegment) {
      // Tags already set on the output stream are kept.
      av_dict_copy(&ost.st->metadata, ist.st->metadata, AV_DICT_DONT_OVERWRITE);
      ost.st->disposition = ist.st->disposition;
    }
    // Stream copies skip all encoder setup, and joined segments after the first do nothing at all.
    if (ost.out->copy) {
      if (firstSegment) SetUpStreamCopy(ost, ist);
      continue;
    }
    ost.encodingNeeded = true;
    ist.decodingNeeded = true;
    // An encoded cover is a picture track: muxers store a cover only as JPEG, PNG or BMP.
    ost.st->disposition &= ~AV_DISPOSITION_ATTACHED_PIC;
    AVCodecContext* enc = ost.out->enc.get();
    // The source's encoder tag would name the wrong encoder for a re-encoded stream.
    if (firstSegment) {
      // Setting a null value removes the key, so with no encoder codec the stream is left without
      // an encoder tag.
      const std::string tag =
          enc->codec ? std::string(LIBAVCODEC_IDENT) + " " + enc->codec->name : std::string();
      av_dict_set(&ost.st->metadata, "encoder", tag.empty() ? nullptr : tag.c_str(), 0);
    }
    if (firstSegment) {
      // Bit depth and chroma siting carry over from the source for encoders that read them.
      enc->bits_per_raw_sample = ist.st->codecpar->bits_per_raw_sample;
      enc->chroma_sample_location = ist.st->codecpar->chroma_location;
    }
    switch (ost.out->type) {
      case AVMEDIA_TYPE_VIDEO:
        PrepareVideoOutput(ost, ist);
        break;
      case AVMEDIA_TYPE_AUDIO:
        PrepareAudioOutput(ost, ist);
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        // Subtitles are timed in microseconds; bitmap encoders place them on the input's area.
        enc->time_base = AV_TIME_BASE_Q;
        // The input's size is used only where no size was set.
        if (!enc->width) enc->width = ist.st->codecpar->width;
        if (!enc->height) enc->height = ist.st->codecpar->height;
        break;
      default:
        // Data and attachment streams cannot be encoded.
        throw EngineException("invalid codec_type");
    }
    if (firstSegment) OpenTwoPassLog(ost);
  }
}

void TCustomTranscodeJob::SetUpStreamCopy(TOutputStreamState& ost, const TInputStreamState& ist) {
  const AVCodecParameters* in = ist.st->codecpar;
  AVCodecParameters* out = ost.st->codecpar;
  // Refuses extradata so large that adding the input padding would overflow an int.
  if (in->extradata_size > INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE) {
    throw EngineException("icodec.extradata_size is invalid (too large)");
  }
  // A tag set on the output before the copy survives it.
  const uint32_t ownTag = out->codec_tag;
  if (avcodec_parameters_copy(out, in) < 0) throw EngineException("av_mallocz fail");
  if (ownTag) {
    out->codec_tag = ownTag;
  } else {
    const AVCodecTag* const* table = ost.file->ctx->oformat->codec_tag;
    // The input tag stays in three cases: the muxer has no tag table, the table maps that tag back
    // to the same codec, or the table has no tag for the codec. Otherwise the tag is cleared, so
    // the muxer picks its own.
    const bool keepTag = !table || av_codec_get_id(table, in->codec_tag) == in->codec_id ||
                         !av_codec_get_tag(table, in->codec_id);
    if (!keepTag) out->codec_tag = 0;
  }
  ost.st->time_base = ist.st->time_base;
  ost.st->avg_frame_rate = ist.st->avg_frame_rate;
  ost.st->r_frame_rate = ist.st->r_frame_rate;
  switch (in->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
      // Any volume other than 256 needs decoded samples, so a copied audio stream refuses it.
      if (options_.volume != 256) {
        throw EngineException("-acodec copy and -vol are incompatible (frames are not decoded)");
      }
      if ((in->codec_id == AV_CODEC_ID_MP3 && out->block_align == 1) ||
          in->codec_id == AV_CODEC_ID_AC3) {
        out->block_align = 0;
      }
      break;
    case AVMEDIA_TYPE_VIDEO:
      // Each kind of frame hook needs decoded pictures, so a copied video stream refuses all of
      // them.
      if (OnCustomHook) {
        throw EngineException(
            "-vcodec copy and CustomHook are incompatible (frames are not decoded)");
      }
      if (!hooks_.Empty()) {
        throw EngineException("-vcodec copy and -vhook are incompatible (frames are not decoded)");
      }
      if (PreviewFlags()) {
        throw EngineException(
            "-vcodec copy and PostHooks are incompatible (frames are not decoded)");
      }
      // The sample aspect from the options is set both on the codec parameters and on the stream.
      out->sample_aspect_ratio = ost.out->copySampleAspect;
      ost.st->sample_aspect_ratio = ost.out->copySampleAspect;
      CopyDisplayMatrix(ist.st, ost.st);
      break;
    case AVMEDIA_TYPE_SUBTITLE:
      break;
    default:
      throw EngineException("invalid codec_type of output stream");
  }
}

void TCustomTranscodeJob::OpenTwoPassLog(TOutputStreamState& ost) {
  AVCodecContext* enc = ost.out->enc.get();
  // pass holds PASS1, PASS2 or both. With both set, the pass-1 branch below is taken and the log
  // is written, not read.
  const int pass = enc->flags & (AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2);
  if (!pass) return;
  const std::string prefix = options_.passLogFile.empty() ? "ffmpeg2pass" : options_.passLogFile;
  // For example, the default prefix and stream 0 give "ffmpeg2pass-0.log", cut to 1023 characters.
  const std::string name = Format("%s-%d.log", prefix.c_str(), ost.index).substr(0, 1023);
  const AVCodec* codec =
      ost.out->forcedEncoder ? ost.out->forcedEncoder : avcodec_find_encoder(enc->codec_id);
  // x264 keeps its own statistics file under the name it is given.
  const bool ownStatistics = codec && std::string(codec->name) == "libx264";
  // x264 gets the file name as its "stats" option, and for pass 1 no file is opened here.
  if (ownStatistics) ost.out->encoderOptions.emplace_back("stats", name);
  if (pass & AV_CODEC_FLAG_PASS1) {
    if (ownStatistics) return;
    ost.twoPassLog.reset(std::fopen(name.c_str(), "wb"));
    if (!ost.twoPassLog) {
      throw EngineException(Format("Cannot write log file %s for pass-1 encoding", name.c_str()));
    }
    return;
  }
  std::ifstream file(name, std::ios::binary);
  std::ostringstream content;
  // Opening the file and reading it in must both succeed. An empty log also fails, because
  // inserting no characters sets failbit.
  if (!file || !(content << file.rdbuf())) {
    throw EngineException(Format(
        "Cannot read file: Error reading log file \"%s\" for pass-2 encoding", name.c_str()));
  }
  if (!ownStatistics) {
    // Any earlier stats_in is freed before it is replaced by a copy of the whole file.
    av_freep(&enc->stats_in);
    enc->stats_in = av_strdup(content.str().c_str());
    if (!enc->stats_in) {
      throw EngineException(Format(
          "Could not allocate file buffer: Error reading log file \"%s\" for pass-2 encoding",
          name.c_str()));
    }
  }
}

void TCustomTranscodeJob::OpenEncoders(TTranscodeState& run) {
  for (TOutputStreamState& ost : run.outputStreams) {
    // Joined segments after the first reuse the first segment's encoder, so only that one is
    // opened.
    if (!ost.encodingNeeded || (joinMode_ && ost.fileIndex != 0)) continue;
    AVCodecContext* enc = ost.out->enc.get();
    const char* typeName = MediaTypeName(ost.out->type);
    const AVCodec* codec =
        ost.out->forcedEncoder ? ost.out->forcedEncoder : avcodec_find_encoder(enc->codec_id);
    // External encoders need no libavcodec codec.
    if (!codec && !ost.out->external) {
      LogStreamMapping(run);
      const std::string text =
          Format("Encoder (codec id %d) not found for output stream #%d.%d (%s)", enc->codec_id,
                 ost.fileIndex, ost.streamIndex, typeName);
      CodecLog(this, llError, text);
      throw EngineException(text);
    }
    if (ost.out->type == AVMEDIA_TYPE_SUBTITLE) {
      // Text subtitle encoders take their styles from the decoder's header.
      const AVCodecContext* dec = OpenDecoder(run, run.inputStreams[ost.sourceIndex]);
      if (dec->subtitle_header_size > 0 && !enc->subtitle_header) {
        enc->subtitle_header = static_cast<uint8_t*>(av_mallocz(dec->subtitle_header_size + 1));
        if (!enc->subtitle_header) throw EngineException("Not enough memory");
        std::copy(dec->subtitle_header, dec->subtitle_header + dec->subtitle_header_size,
                  enc->subtitle_header);
        enc->subtitle_header_size = dec->subtitle_header_size;
      }
    }
    int opened = 0;
    if (ost.out->external) {
      TCodecLockGuard lock;
      opened = ost.out->external->Open(enc) ? 0 : AVERROR(EINVAL);
    } else {
      AVDictionaryOwner privateOptions;
      FillDictionary(&privateOptions, ost.out->encoderOptions);
      TCodecLockGuard lock;
      // avcodec_open2 takes out of privateOptions each option it uses.
      opened = avcodec_open2(enc, codec, &privateOptions);
    }
    if (opened < 0) {
      LogStreamMapping(run);
      const std::string text = Format(
          "Error while opening encoder for output stream #%d.%d (%s) - maybe incorrect parameters "
          "such as bit_rate, rate, width or height. Please check error log message to find out "
          "more detail information.",
          ost.fileIndex, ost.streamIndex, typeName);
      CodecLog(this, llError, text);
      throw EngineException(text);
    }
    openEncoders_.push_back(&ost.out->enc);
    // Opening may change the encoder's parameters, time base and frame rate, so the stream takes
    // them from the encoder afterwards. Extradata sizes add up into globalHeaderBytes_.
    avcodec_parameters_from_context(ost.st->codecpar, enc);
    ost.st->time_base = enc->time_base;
    if (ost.out->type == AVMEDIA_TYPE_VIDEO) ost.st->avg_frame_rate = enc->framerate;
    globalHeaderBytes_ += enc->extradata_size;
  }
  // Each segment of a joined output has an encode step of its own on the one encoder.
  for (TOutputStreamState& ost : run.outputStreams) {
    if (!ost.encodingNeeded || ost.out->type == AVMEDIA_TYPE_SUBTITLE) continue;
    // The callback holds ost by reference, so run.outputStreams must outlive each encoder. Packets
    // go to WritePacket for that stream.
    ost.encoder = std::make_unique<TEncoder>(
        ost.out->enc.get(), ost.out->external.get(), ost.st, ost.twoPassLog.get(),
        [this, &ost](AVPacket* pkt) { WritePacket(ost, pkt); });
  }
}

void TCustomTranscodeJob::MapMetadata() {
  // Without maps of their own, outputs keep the first input's tags and cover.
  if (options_.metaDataMaps.empty() && !inputs_.empty()) {
    const AVFormatContext* ic = inputs_.front()->ctx.get();
    for (const auto& output : outputs_) {
      CopyUserTags(ic->metadata, &output->ctx->metadata);
      AddCover(*output, ic);
    }
  }
  for (const TMetaDataMap& m : options_.metaDataMaps) {
    if (m.outFile < 0 || m.outFile >= OutputCount()) {
      throw EngineException(Format("Invalid output file index %d map_meta_data(%d,%d)", m.outFile,
                                   m.outFile, m.inFile));
    }
    if (m.inFile < 0 || m.inFile >= InputCount()) {
      throw EngineException(Format("Invalid input file index %d map_meta_data(%d,%d)", m.inFile,
                                   m.outFile, m.inFile));
    }
    // Each map copies all tags from the input to the output, without overwriting any, once both
    // indices have been checked.
    av_dict_copy(&outputList_[m.outFile]->ctx->metadata, inputs_[m.inFile]->ctx->metadata,
                 AV_DICT_DONT_OVERWRITE);
  }
}

void TCustomTranscodeJob::CopyChapters() {
  for (const auto& in : inputs_) {
    const AVFormatContext* ic = in->ctx.get();
    for (const auto& output : outputs_) {
      AVFormatContext* oc = output->ctx.get();
      for (unsigned c = 0; c < ic->nb_chapters; ++c) {
        const AVChapter* ch = ic->chapters[c];
        // The offset is the start time relative to the input's timestamp offset, in the chapter's
        // time base. For example, a 10 s start, offset 0 and time base 1/1000 give 10000.
        const int64_t offset =
            av_rescale_q(options_.startTimeUs - in->tsOffsetUs, AV_TIME_BASE_Q, ch->time_base);
        const int64_t length =
            options_.recordingTimeUs == INT64_MAX
                ? INT64_MAX
                : av_rescale_q(options_.recordingTimeUs, AV_TIME_BASE_Q, ch->time_base);
        // Chapters that end before the window are skipped. The loop stops at the first chapter
        // that starts after the window.
        if (ch->end < offset) continue;
        if (length != INT64_MAX && ch->start > offset + length) break;
        AVChapter* copy = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (!copy) throw EngineException("av_mallocz fail");
        copy->id = ch->id;
        copy->time_base = ch->time_base;
        // For example, a chapter 5000..20000 with offset 10000 and length 6000 becomes 0..6000.
        copy->start = std::max<int64_t>(0, ch->start - offset);
        copy->end = std::min(length, ch->end - offset);
        if (av_dict_copy(&copy->metadata, ch->metadata, 0) < 0) {
          av_free(copy);
          throw EngineException("av_mallocz fail");
        }
        // nb_chapters is unsigned, while av_dynarray_add_nofree counts in an int.
        int count = static_cast<int>(oc->nb_chapters);
        // The nofree variant does not take over the copy on failure, so it is freed here.
        if (av_dynarray_add_nofree(&oc->chapters, &count, copy) < 0) {
          av_dict_free(&copy->metadata);
          av_free(copy);
          throw EngineException("av_realloc fail");
        }
        oc->nb_chapters = count;
      }
    }
  }
}

void TCustomTranscodeJob::SetUpBitstreamFilters() {
  for (const auto& output : outputs_) {
    for (size_t s = 0; s < output->streams.size(); ++s) {
      TOutputStream& stream = *output->streams[s];
      if (stream.bitstreamFilters.empty()) continue;
      std::string chain;
      // Joins the filter names with commas: {"a", "b"} gives "a,b".
      for (const std::string& f : stream.bitstreamFilters) chain += (chain.empty() ? "" : ",") + f;
      AVBSFContext* bsf = nullptr;
      int r = av_bsf_list_parse_str(chain.c_str(), &bsf);
      // The stream owns the context straight away, so it is freed whichever step below fails.
      stream.bsf.reset(bsf);
      // The order is: copy the stream's parameters in, set the input time base, init, then copy
      // the output parameters back. The first failure skips the steps after it.
      if (r >= 0) r = avcodec_parameters_copy(bsf->par_in, stream.st->codecpar);
      if (r >= 0) {
        bsf->time_base_in = stream.st->time_base;
        r = av_bsf_init(bsf);
      }
      if (r >= 0) r = avcodec_parameters_copy(stream.st->codecpar, bsf->par_out);
      if (r < 0) {
        throw EngineException(
            LibraryErrorText(Format("Cannot use the bitstream filters %s on output stream #%d",
                                    chain.c_str(), static_cast<int>(s)),
                             r));
      }
      // Packets leave the filter in its output time base, so the stream takes that time base.
      stream.st->time_base = bsf->time_base_out;
    }
  }
}

void TCustomTranscodeJob::WriteHeaders(TTranscodeState& run) {
  for (size_t f = 0; f < outputs_.size(); ++f) {
    TOutputFile& output = *outputs_[f];
    AVDictionaryOwner muxerOptions;
    FillDictionary(&muxerOptions, output.muxerOptions);
    if (avformat_write_header(output.ctx.get(), &muxerOptions) < 0) {
      LogStreamMapping(run);
      // A refusal recorded by output.fence takes precedence; otherwise the generic message gets
      // HeaderRefusal's reason added.
      const std::string text =
          !output.fence.Refused.empty()
              ? output.fence.Refused
              : Format("Could not write header for output file #%d (incorrect codec parameters ?)",
                       static_cast<int>(f)) +
                    HeaderRefusal(output.ctx.get());
      CodecLog(this, llError, text);
      throw EngineException(text);
    }
    output.headerWritten = true;
    if (output.cover) {
      // A failed cover write only logs a warning; the cover is dropped either way.
      const int written = av_interleaved_write_frame(output.ctx.get(), output.cover.get());
      if (written < 0) {
        CodecLog(
            this, llWarning,
            LibraryErrorText(Format("The cover of output file #%d is left out", int(f)), written));
      }
      output.cover.reset();
    }
  }
  // An SDP is printed only when every output is RTP, and never when there are no outputs.
  const bool allRtp = std::all_of(outputs_.begin(), outputs_.end(), [](const auto& o) {
    return std::string(o->ctx->oformat->name) == "rtp";
  });
  if (allRtp && !outputs_.empty()) {
    std::vector<AVFormatContext*> contexts;
    for (const auto& o : outputs_) contexts.push_back(o->ctx.get());
    char sdp[2048] = {};
    // The buffer is zeroed before the call, so its text ends within its 2048 bytes.
    av_sdp_create(contexts.data(), static_cast<int>(contexts.size()), sdp, sizeof sdp);
    CodecLog(this, llInfo, std::string("SDP:\r\n") + sdp);
  }
}

}  // namespace marten
