// The job's inputs, outputs and the run-time state of one Transcode call. Internal to the
// engine; the job's public header only names these types.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/BandHelper.h"
#include "base/WritingFile.h"
#include "codec/CodecUtils.h"
#include "codec/FFmpeg.h"
#include "codec/PictureBitmap.h"
#include "codec/UnicodeProtocol.h"
#include "engine/Encoder.h"
#include "engine/ExternalEncoders.h"
#include "engine/JobOptions.h"
#include "engine/PictureBuffers.h"
#include "engine/PictureGeometry.h"
#include "engine/Previewer.h"
#include "engine/VideoFilterGraph.h"

namespace marten {

using TOptionList = std::vector<std::pair<std::string, std::string>>;

// Private options are kept as lists: avcodec_open2 and avformat_write_header consume the
// dictionaries they are given.
inline TOptionList DictionaryEntries(const AVDictionary* dict) {
  TOptionList entries;
  const AVDictionaryEntry* e = nullptr;
  while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX)))
    entries.emplace_back(e->key, e->value);
  return entries;
}
inline void FillDictionary(AVDictionary** dict, const TOptionList& entries) {
  for (const auto& [name, value] : entries) av_dict_set(dict, name.c_str(), value.c_str(), 0);
}

// A picture rate an encoder takes: the nearest it lists, unless the rate is forced.
AVRational EncoderFrameRate(const AVCodec* codec, AVRational rate, bool forceFps);

// The media type of each stream kind, and the kind of a media type (-1 for data and the rest).
inline constexpr AVMediaType kKindMediaType[skCount] = {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO,
                                                        AVMEDIA_TYPE_SUBTITLE};
inline int KindOfMediaType(AVMediaType type) {
  for (int k = 0; k < skCount; ++k) {
    if (kKindMediaType[k] == type) return k;
  }
  return -1;
}

// Peak signal-to-noise ratio in dB of an error normalised to the peak (99.99 for none).
inline double Psnr(double normalisedError) {
  return normalisedError > 0 ? -10.0 * std::log10(normalisedError) : 99.99;
}

// The decoder side of one input stream, prepared when the input is opened.
struct TInputStreamSettings {
  const AVCodec* forcedDecoder = nullptr;  // named by vcodec/acodec/scodec at opening
  AVCodecContextPtr dec;                   // configured, opened only when decoding is needed
  TOptionList decoderOptions;              // decoder-private options for avcodec_open2
};

struct TInputFile {
  std::string fileName;
  std::unique_ptr<TUnicodeFile> io;  // declared before ctx: it must outlive it
  AVFormatInputPtr ctx;
  int64_t tsOffsetUs = 0;  // added to every packet time of this input
  // Opened with a start time: where the output starts, in the job's times. What is decoded
  // before it leads up to it and is dropped; kNoTimestamp when the input starts at its start.
  int64_t seekTargetUs = kNoTimestamp;
  std::array<float, kMaxStreams> tsScale{};
  std::vector<TInputStreamSettings> streams;  // one per stream of ctx at opening
};

struct TOutputStream {
  AVStream* st = nullptr;  // owned by the muxer
  AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
  bool copy = false;
  AVRational copySampleAspect{0, 1};       // stream copy: set after the parameters are copied
  bool rateFromInput = false;              // video: no rate was asked for (filters may set it)
  int frameWidth = 0, frameHeight = 0;     // video: the size before any filter text
  bool sizeFromInput = false;              // that size is the source's own
  const AVCodec* forcedEncoder = nullptr;  // named by the codec option, else none
  AVCodecContextPtr enc;                   // encoder (not for copies), opened at start
  // An encoder the libraries lack (AMR-NB); enc then only holds the parameters.
  std::unique_ptr<TExternalAudioEncoder> external;
  TOptionList encoderOptions;  // encoder-private options for avcodec_open2
  std::vector<std::string> bitstreamFilters;
  AVBSFContextPtr bsf;  // the chain, made at the job's start
};

struct TOutputFile {
  TOutputFile() = default;
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;
  ~TOutputFile() { CloseOutputFile(ctx.get(), io); }

  std::string fileName;
  std::unique_ptr<TUnicodeFile> io;  // URL-form names and writing files
  // A file written under a name of its own until it is complete; none for a device, a pipe or
  // a format that writes its files itself. Made in the caller's thread before the job runs,
  // finished by the job's thread.
  std::optional<TWritingFile> writing;
  TWriteFence fence;  // the muxer context's opaque: what the muxer may write itself
  // A format that writes its own files: the state of the file under the output's name when it
  // was opened (see FileStamp), so that what a failed run left there is known.
  std::string nameStamp;
  AVFormatOutputPtr ctx;
  // The fields below belong to the thread that runs the job (its worker while it runs).
  bool fileOpened = false;  // a file was opened for writing (deleted again when empty)
  bool headerWritten = false;
  bool trailerTried = false;   // av_write_trailer may be called once only
  bool complete = false;       // trailer written and file closed without an error
  bool keep = false;           // a failed job's output that is still a playable file
  int64_t packetsWritten = 0;  // stream packets, not counting a cover picture
  TOptionList muxerOptions;    // for avformat_write_header
  std::vector<std::unique_ptr<TOutputStream>> streams;
  AVPacketPtr cover;  // the input's cover picture, written once after the header
};

struct TInputFileState {
  bool endReached = false;
  int firstStream = 0;
  int streamCount = 0;
};

struct TInputStreamState {
  int fileIndex = 0;
  int streamIndex = 0;
  AVStream* st = nullptr;
  TInputStreamSettings* settings = nullptr;
  bool notTaken = true;
  bool decodingNeeded = false;
  int64_t startUs = 0;  // wall clock when reading started (re)
  int64_t nextTimeUs = kNoTimestamp;
  int64_t timeUs = 0;
  bool atStart = true;
  bool pastRecordingTime = false;
  bool flushed = false;
};

// The C library's own functions may not be named as template arguments.
inline void CloseFile(FILE* f) {
  fclose(f);
}
using TFilePtr = Owned<FILE, CloseFile>;

// The picture path of an encoded video output (its own scaler, or its filter graph).
struct TPictureState {
  bool resample = false;  // the own scaler converts size or pixel format
  SwsContextPtr scaler;
  AVFramePtr scaled;                  // the scaler's output, in the encoder's format and size
  TPicturePool scaledPool;            // buffers of scaled
  TPictureGeometry resampleGeometry;  // what the scaler was made for
  int firstFrameWidth = 0, firstFrameHeight = 0;
  TCropBands bands;       // current bands
  TCropBands firstBands;  // bands of the first frame's size
  std::unique_ptr<TVideoFilterGraph> filters;
  TFilterGraphSetup filterSetup;  // what the filters were made for
  AVFramePtr filtered;            // a picture pulled from the filters
  AVFramePtr sent;                // our reference to the picture being encoded
  AVFramePtr previous;  // constant rate: the last picture, shown until the next one's time
};

// The sound path of an encoded audio output.
struct TSoundState {
  bool resample = false;  // rate or channels change: the resampler converts
  SwrContextPtr resampler;
  int reformatPair = -6;  // encoder format + 5 x decoder format the converter was made for
  SwrContextPtr converter;
  AVAudioFifoPtr fifo;          // samples for encoders with a fixed frame size
  int64_t nextPts = INT64_MIN;  // samples: the next frame starts no earlier
  // Grown, never shrunk: converted samples, and the input with inserted silence.
  std::vector<uint8_t> work;
  std::vector<uint8_t> padded;
};

struct TOutputStreamState {
  int fileIndex = 0;  // the output entry (the segment in join mode)
  int streamIndex = 0;
  int sourceIndex = 0;  // into the input stream states
  const TInputStreamState* source = nullptr;
  int index = 0;  // position among all output stream states of the job
  TOutputFile* file = nullptr;
  TOutputStream* out = nullptr;
  AVStream* st = nullptr;
  bool encodingNeeded = false;
  int frameNumber = 0;
  TInputStreamState* syncInput = nullptr;
  int64_t syncPosition = 0;                // frames (video) or samples (audio)
  int64_t endPts = 0;                      // end of the last written packet, in st->time_base
  int64_t lastCopiedDts = AV_NOPTS_VALUE;  // stream copy: of the last packet, in st->time_base
  bool activeInSegment = false;
  TFilePtr twoPassLog;
  AVPacketPtr packet;                 // the packets of a stream copy pass through it
  std::unique_ptr<TEncoder> encoder;  // encoded sound and pictures, made when encoders open
  TPictureState picture;
  TSoundState sound;

  // Where the written packets end, in seconds.
  double OutputSeconds() const { return endPts * av_q2d(st->time_base); }
  // What the encoder told so far; nothing without an encoder.
  const TEncoderStats& EncoderStats() const {
    static const TEncoderStats kNone;
    return encoder ? encoder->Stats() : kNone;
  }
};

// The host's hook with its two conversions on a helper thread: while the worker sends one
// picture to the encoders the helper turns the next into the bitmap, and while the worker reads
// on it turns the hooked bitmap back into hookBuffer. A hooked picture is therefore sent one
// picture later (the pending one). Fields are the worker's; the helper's task writes only the
// converter, hookBuffer's pixels and `converted`, read by the worker after Wait().
struct THookAhead {
  AVFramePtr next = MakeFrame();     // the picture being turned into the bitmap
  AVFramePtr pending = MakeFrame();  // the pending picture as decoded
  TInputStreamState* ist = nullptr;  // the pending picture's stream; null: none pending
  int64_t timeUs = 0;                // the stream's time and
  int frameCounter = 0;              // the job's frame count at the pending picture
  bool send = false;                 // the pending picture is one for the outputs
  bool converted = false;            // hookBuffer holds the pending picture's bitmap
  std::unique_ptr<TBandHelper> helper;
};

// The picture side of a job beyond its output streams: preview, hooks, statistics file and the
// subtitle buffer (worker thread, except where noted).
struct TJobPictureState {
  TPictureBitmap previewConverter;
  TPictureBitmap hookConverter{true};  // every picture: worth the other core
  AVFramePtr hookBuffer;  // pre-processed pictures: deinterlaced, or copied for the hooks
  TPicturePool hookPool;  // buffers of hookBuffer
  std::unique_ptr<TPreviewer> previewer;
  int64_t lastPreviewUs = INT64_MIN / 2;              // guarded by PreviewLock()
  bool previewWindowClosed = false;                   // the user closed it: not again in this job
  bool hooksStopped = false;                          // the host asked to stop hooking
  int64_t hookTimeUs = 0;                             // picture time for the hooks
  TFilePtr statisticsFile;                            // vstats, opened at the first line
  std::vector<uint8_t> subtitleBuffer;
  THookAhead ahead;  // last: its helper is done before the converter and buffers go
};

// Everything one Transcode call builds and frees.
struct TTranscodeState {
  std::vector<TInputFileState> inputFiles;
  std::vector<TInputStreamState> inputStreams;
  std::vector<TOutputStreamState> outputStreams;
  std::array<bool, kMaxFiles> noPacket{};
  int noPacketCount = 0;
  int64_t loopStartUs = 0;
  int64_t lastReportUs = 0;
  std::array<int, 52> qpHistogram{};
  AVFramePtr decoded;  // the decoders' output, reused from packet to packet
  // Packets of the next join segment read ahead to measure its lead-in, read before others.
  std::deque<AVPacketPtr> readAhead;
};

}  // namespace marten
