#include "probe/MediaProbe.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "codec/CodecLoader.h"
#include "codec/CodecLogger.h"
#include "codec/CodecUtils.h"
#include "probe/LocalStandardTime.h"
#include "probe/ProbeTexts.h"

namespace marten {
namespace {

constexpr const char kNotLoaded[] = "file not loaded.";

void CheckLibraries() {
  static const struct {
    TCodecLibrary lib;
    const char* message;
  } kNeeded[] = {{clAVCodec, "LibAVCodec not loaded."},
                 {clAVFormat, "LibAVFormat not loaded."},
                 {clAVUtil, "LibAVUtil not loaded."},
                 {clSwScale, "LibSwScale not loaded."}};
  for (const auto& n : kNeeded) {
    if (!CodecLoader::Loaded({n.lib})) throw std::runtime_error(n.message);
  }
}

int32_t ClampInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// A time base whose denominator is 0 gets the numerator's value (or 1) instead.
AVRational UsableTimeBase(AVRational tb) {
  if (tb.den == 0) tb.den = tb.num ? tb.num : 1;
  return tb;
}

int64_t ToMicroseconds(int64_t value, AVRational timeBase) {
  if (value == AV_NOPTS_VALUE) return -1;
  return av_rescale_q(value, UsableTimeBase(timeBase), AV_TIME_BASE_Q);
}

int LeadingNumber(const std::string& text) {
  return text.empty() ? 0 : std::atoi(text.c_str());
}

// The fields audio and video records share.
template <typename TInfo>
void FillCommonFields(const AVStream* st, TInfo& info) {
  info.Language = MetadataValue(st->metadata, "language");
  info.CodecName = CodecText(st->codecpar->codec_id, st->codecpar->codec_tag);
  info.StartTime = st->start_time;
  info.StartTimeUS = ToMicroseconds(st->start_time, st->time_base);
  info.Duration = st->duration;
  info.DurationUS = ToMicroseconds(st->duration, st->time_base);
  info.BitRate = ClampInt32(st->codecpar->bit_rate);
}

// The library's own one-line description of a stream's codec parameters.
std::string CodecDescription(const AVCodecParameters* par) {
  AVCodecContextPtr ctx(avcodec_alloc_context3(nullptr));
  if (!ctx || avcodec_parameters_to_context(ctx.get(), par) < 0) {
    return MediaTypeName(par->codec_type);
  }
  char buf[512] = {};
  avcodec_string(buf, sizeof buf, ctx.get(), 0);
  return buf;
}

std::vector<std::string> StreamLines(const AVFormatContext* ic, int index) {
  const AVStream* st = ic->streams[index];
  const AVCodecParameters* par = st->codecpar;
  std::string line = Format("Stream #%d", index);
  if (ic->iformat->flags & AVFMT_SHOW_IDS) line += Format("[0x%x]", st->id);
  const std::string language = MetadataValue(st->metadata, "language");
  if (!language.empty()) line += "(" + language + ")";
  int divisor = av_gcd(st->time_base.num, st->time_base.den);
  if (divisor == 0) divisor = 1;
  line += Format(", %d/%d", st->time_base.num / divisor, st->time_base.den / divisor);
  line += ": " + CodecDescription(par);

  const AVRational sar = st->sample_aspect_ratio;
  if (sar.num != 0 && av_cmp_q(sar, par->sample_aspect_ratio) != 0) {
    AVRational dar{0, 1};
    av_reduce(&dar.num, &dar.den, static_cast<int64_t>(par->width) * sar.num,
              static_cast<int64_t>(par->height) * sar.den, 1024 * 1024);
    line = Format("%s, PAR %d:%d DAR %d:%d", line.c_str(), sar.num, sar.den, dar.num, dar.den);
  }
  if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
    // The codec time base ("tbc") has no public counterpart in this library, so it is left out
    // just as a zero fraction would be.
    const struct {
      AVRational rate;
      const char* name;
    } rates[] = {
        {st->avg_frame_rate, "fps"}, {st->r_frame_rate, "tbr"}, {av_inv_q(st->time_base), "tbn"}};
    for (const auto& r : rates) {
      if (r.rate.num != 0 && r.rate.den != 0) line += RateText(av_q2d(r.rate), r.name);
    }
  }
  if (st->start_time != AV_NOPTS_VALUE) {
    line += ", StartTime: " + StartTimeText(ToMicroseconds(st->start_time, st->time_base));
  }
  line += ", Duration: " + (st->duration == AV_NOPTS_VALUE
                                ? std::string("N/A")
                                : DurationText(ToMicroseconds(st->duration, st->time_base)));
  std::vector<std::string> lines{line};
  for (auto& m : MetadataBlock(st->metadata, "  ")) lines.push_back(std::move(m));
  return lines;
}

// The fields StreamLines, the stream records and the option builder read, in a context freed
// by avformat_free_context (it has no demuxer state for avformat_close_input to close).
AVFormatOutputPtr CopyOfContext(const AVFormatContext* from) {
  AVFormatOutputPtr copy(avformat_alloc_context());
  if (!copy) return nullptr;
  AVFormatContext* to = copy.get();
  to->iformat = from->iformat;
  to->url = av_strdup(from->url ? from->url : "");
  to->start_time = from->start_time;
  to->duration = from->duration;
  to->bit_rate = from->bit_rate;
  if (!to->url || av_dict_copy(&to->metadata, from->metadata, 0) < 0) return nullptr;
  for (unsigned i = 0; i < from->nb_streams; ++i) {
    const AVStream* a = from->streams[i];
    AVStream* b = avformat_new_stream(to, nullptr);
    if (!b || avcodec_parameters_copy(b->codecpar, a->codecpar) < 0) return nullptr;
    b->id = a->id;
    b->time_base = a->time_base;
    b->start_time = a->start_time;
    b->duration = a->duration;
    b->nb_frames = a->nb_frames;
    b->disposition = a->disposition;
    b->sample_aspect_ratio = a->sample_aspect_ratio;
    b->avg_frame_rate = a->avg_frame_rate;
    b->r_frame_rate = a->r_frame_rate;
    if (av_dict_copy(&b->metadata, a->metadata, 0) < 0) return nullptr;
    for (int k = 0; k < a->nb_side_data; ++k) {
      const AVPacketSideData& side = a->side_data[k];
      uint8_t* data = av_stream_new_side_data(b, side.type, side.size);
      if (!data) return nullptr;
      std::copy_n(side.data, side.size, data);
    }
  }
  for (unsigned p = 0; p < from->nb_programs; ++p) {
    const AVProgram* a = from->programs[p];
    AVProgram* b = av_new_program(to, a->id);
    if (!b || av_dict_copy(&b->metadata, a->metadata, 0) < 0) return nullptr;
    for (unsigned k = 0; k < a->nb_stream_indexes; ++k)
      av_program_add_stream_index(to, a->id, a->stream_index[k]);
  }
  return copy;
}

}  // namespace

TCustomMediaProbe::~TCustomMediaProbe() {
  CloseContext();
}

void TCustomMediaProbe::Report(TLogLevel level, const std::string& message) {
  CodecLog(this, level, message);
  lastError_ = message;
}

bool TCustomMediaProbe::NeedFile() {
  if (context_) return true;
  Report(llWarning, kNotLoaded);
  return false;
}

void TCustomMediaProbe::CloseContext() {
  context_ = nullptr;
  copy_.reset();
  owned_.reset();
  io_.reset();
}

bool TCustomMediaProbe::KeepOwnCopy() {
  if (!context_ || context_ == copy_.get()) return true;
  AVFormatOutputPtr copy = CopyOfContext(context_);
  if (!copy) return false;
  const int64_t size = fileSize_;
  CloseContext();
  copy_ = std::move(copy);
  context_ = copy_.get();
  RecomputeCounts();
  fileSize_ = size;
  return true;
}

void TCustomMediaProbe::Close() {
  CloseContext();
  RecomputeCounts();
}

bool TCustomMediaProbe::LoadFile(
    const std::string& fileName, const std::string& formatName,
    const std::vector<std::pair<std::string, std::string>>& parameters) {
  TLogOrigin origin("probe " + std::filesystem::path(fileName).filename().string());
  CheckLibraries();
  Close();
  const AVInputFormat* format = nullptr;
  if (!formatName.empty()) {
    format = av_find_input_format(formatName.c_str());
    if (!format) {
      lastError_ = Format("Unknown input format: %s", formatName.c_str());
      return false;
    }
  }
  AVFormatContext* ctx = avformat_alloc_context();
  if (!ctx) {
    Report(llError, LibraryErrorText(fileName, AVERROR(ENOMEM)));
    return false;
  }
  ctx->flags |= AVFMT_FLAG_NONBLOCK;
  AVDictionaryOwner options;
  for (const auto& [name, value] : parameters)
    av_dict_set(&options, name.c_str(), value.c_str(), 0);
  const int opened = OpenInputFile(&ctx, ToLibraryName(fileName), format, &options, io_);
  if (opened < 0) {
    Report(llError, LibraryErrorText(fileName, opened));
    Close();
    return false;
  }
  owned_.reset(ctx);
  context_ = ctx;
  int found;
  {
    TCodecLockGuard lock;
    found = avformat_find_stream_info(ctx, nullptr);
  }
  if (found < 0) {
    lastError_ = Format("%s: could not find codec parameters", fileName.c_str());
    Close();
    return false;
  }
  RecomputeCounts();
  return true;
}

void TCustomMediaProbe::AttachFormatContext(AVFormatContext* context) {
  CheckLibraries();
  Close();
  context_ = context;
  RecomputeCounts();
}

void TCustomMediaProbe::RecomputeCounts() {
  streamCount_ = programCount_ = -1;
  audioCount_ = videoCount_ = subtitleCount_ = -1;
  firstAudio_ = firstVideo_ = firstSubtitle_ = -1;
  fileSize_ = -1;
  if (!context_) return;

  streamCount_ = static_cast<int>(context_->nb_streams);
  programCount_ = static_cast<int>(context_->nb_programs);
  audioCount_ = videoCount_ = subtitleCount_ = 0;
  for (int i = 0; i < streamCount_; ++i) {
    switch (context_->streams[i]->codecpar->codec_type) {
      case AVMEDIA_TYPE_VIDEO:
        if (videoCount_++ == 0) firstVideo_ = i;
        break;
      case AVMEDIA_TYPE_AUDIO:
        if (audioCount_++ == 0) firstAudio_ = i;
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        if (subtitleCount_++ == 0) firstSubtitle_ = i;
        break;
      default:
        break;
    }
  }

  fileSize_ = context_->pb ? avio_size(context_->pb) : 0;
  if (fileSize_ <= 0 && context_->url) {
    struct stat st;
    const std::string name = FromLibraryName(context_->url);
    if (stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) fileSize_ = st.st_size;
  }
}

void TCustomMediaProbe::GetFileStreamInfo(TFileStreamInfo& info) {
  info = TFileStreamInfo{};
  if (!NeedFile()) return;
  const AVFormatContext* ic = context_;
  info.StartTime = ic->start_time == AV_NOPTS_VALUE ? -1 : ic->start_time;
  info.Duration = ic->duration == AV_NOPTS_VALUE ? -1 : ic->duration;
  info.BitRate = ClampInt32(ic->bit_rate);

  // The container fields of old became metadata entries; absent ones read 0 as they did.
  info.TimeStamp = 0;
  int64_t creationUs = 0;
  const std::string creation = MetadataValue(ic->metadata, "creation_time");
  if (!creation.empty() && av_parse_time(&creationUs, creation.c_str(), 0) >= 0) {
    info.TimeStamp = creationUs / 1000000;
  }
  std::string year = MetadataValue(ic->metadata, "year");
  if (year.empty()) year = MetadataValue(ic->metadata, "date");
  info.Year = LeadingNumber(year);
  info.Track = LeadingNumber(MetadataValue(ic->metadata, "track"));
  info.Title = MetadataValue(ic->metadata, "title");
  info.Author = MetadataValue(ic->metadata, "author");
  if (info.Author.empty()) info.Author = MetadataValue(ic->metadata, "artist");
  info.Copyright = MetadataValue(ic->metadata, "copyright");
  info.Comment = MetadataValue(ic->metadata, "comment");
  info.Album = MetadataValue(ic->metadata, "album");
  info.Genre = MetadataValue(ic->metadata, "genre");
}

AVStream* TCustomMediaProbe::StreamOfKind(int streamIndex, AVMediaType kind) {
  if (!NeedFile()) return nullptr;
  const bool audio = kind == AVMEDIA_TYPE_AUDIO;
  if (streamIndex < 0) {
    streamIndex = audio ? firstAudio_ : firstVideo_;
    if (streamIndex < 0) {
      Report(llError, audio ? "no audio stream." : "no video stream.");
      return nullptr;
    }
  }
  if (streamIndex >= streamCount_) {
    Report(llError, Format("stream index #%d is invalid.", streamIndex));
    return nullptr;
  }
  AVStream* st = context_->streams[streamIndex];
  if (st->codecpar->codec_type != kind) {
    Report(llError,
           Format(audio ? "stream #%d is not audio stream." : "stream #%d is not video stream.",
                  streamIndex));
    return nullptr;
  }
  return st;
}

void TCustomMediaProbe::GetAudioStreamInfo(int streamIndex, TAudioStreamInfo& info) {
  info = TAudioStreamInfo{};
  const AVStream* st = StreamOfKind(streamIndex, AVMEDIA_TYPE_AUDIO);
  if (!st) return;
  FillCommonFields(st, info);
  const AVCodecParameters* par = st->codecpar;
  info.Channels = par->ch_layout.nb_channels;
  info.SampleRate = par->sample_rate;
  info.SampleFormat = par->format;
}

void TCustomMediaProbe::GetVideoStreamInfo(int streamIndex, TVideoStreamInfo& info) {
  info = TVideoStreamInfo{};
  const AVStream* st = StreamOfKind(streamIndex, AVMEDIA_TYPE_VIDEO);
  if (!st) return;
  FillCommonFields(st, info);
  const AVCodecParameters* par = st->codecpar;
  info.Height = par->height;
  info.Width = par->width;
  const AVRational sar = par->sample_aspect_ratio;
  info.DisplayAspectRatio = (sar.num == 0 || sar.den == 0 || par->height == 0)
                                ? 0.0f
                                : static_cast<float>(av_q2d(sar) * par->width / par->height);
  info.PixelFormat = par->format;
  info.FrameRateNum = st->r_frame_rate.num;
  info.FrameRateDen = st->r_frame_rate.den;
  info.FrameCount = st->nb_frames > 0 ? st->nb_frames : -1;
  info.AverageFrameRateNum = st->avg_frame_rate.num;
  info.AverageFrameRateDen = st->avg_frame_rate.den;
  info.TimeBaseNum = st->time_base.num;
  info.TimeBaseDen = st->time_base.den;
  info.AttachedPicture = (st->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
}

bool TCustomMediaProbe::IsStreamOfKind(int streamIndex, AVMediaType kind) {
  if (!NeedFile()) return false;
  if (streamIndex < 0 || streamIndex >= streamCount_) {
    Report(llError, Format("stream index #%d is invalid.", streamIndex));
    return false;
  }
  return context_->streams[streamIndex]->codecpar->codec_type == kind;
}

bool TCustomMediaProbe::IsAudioStream(int streamIndex) {
  return IsStreamOfKind(streamIndex, AVMEDIA_TYPE_AUDIO);
}

bool TCustomMediaProbe::IsVideoStream(int streamIndex) {
  return IsStreamOfKind(streamIndex, AVMEDIA_TYPE_VIDEO);
}

std::string TCustomMediaProbe::FileName() {
  if (!NeedFile()) return {};
  return FromLibraryName(context_->url ? context_->url : "");
}

std::string TCustomMediaProbe::FormatName() {
  if (!NeedFile()) return {};
  return context_->iformat ? context_->iformat->name : "";
}

std::string TCustomMediaProbe::FileInfoText() {
  if (!NeedFile()) return {};
  const AVFormatContext* ic = context_;
  std::vector<std::string> lines;
  lines.push_back("File Name: " + FileName());
  lines.push_back(Format("Format Name: %s", ic->iformat->name));
  lines.push_back(
      Format("Format Long Name: %s", ic->iformat->long_name ? ic->iformat->long_name : ""));
  lines.push_back("File Size: " + FileSizeText(fileSize_));
  lines.push_back("Duration: " + DurationText(ic->duration));
  if (ic->start_time != AV_NOPTS_VALUE && ic->start_time >= 0) {
    lines.push_back("StartTime: " + StartTimeText(ic->start_time));
  }
  lines.push_back(ic->bit_rate < 1
                      ? std::string("Bit Rate: N/A")
                      : Format("Bit Rate: %lld kb/s", static_cast<long long>(ic->bit_rate / 1000)));
  TFileStreamInfo info;
  GetFileStreamInfo(info);
  if (info.TimeStamp > 0) {
    lines.push_back("Time Stamp: " + DateTimeText(info.TimeStamp, StandardTimeOffsetSeconds()));
  }
  auto append = [&lines](std::vector<std::string> more) {
    for (auto& l : more) lines.push_back(std::move(l));
  };
  append(MetadataBlock(ic->metadata, ""));

  std::vector<bool> shown(ic->nb_streams, false);
  for (unsigned p = 0; p < ic->nb_programs; ++p) {
    const AVProgram* program = ic->programs[p];
    // Current demuxers name the entries "service_provider" and "service_name".
    std::string provider = MetadataValue(program->metadata, "provider_name");
    if (provider.empty()) provider = MetadataValue(program->metadata, "service_provider");
    std::string name = MetadataValue(program->metadata, "name");
    if (name.empty()) name = MetadataValue(program->metadata, "service_name");
    lines.push_back(Format("Program %d %s@%s", program->id,
                           provider.empty() ? "N/A" : provider.c_str(),
                           name.empty() ? "N/A" : name.c_str()));
    append(MetadataBlock(program->metadata, "  "));
    for (unsigned k = 0; k < program->nb_stream_indexes; ++k) {
      const unsigned index = program->stream_index[k];
      if (index >= ic->nb_streams) continue;
      append(StreamLines(ic, static_cast<int>(index)));
      shown[index] = true;
    }
  }
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    if (!shown[i]) append(StreamLines(ic, static_cast<int>(i)));
  }

  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += '\n';
    text += lines[i];
  }
  return text;
}

}  // namespace marten
