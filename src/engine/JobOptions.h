// The option state of a transcoding job: every value SetOption, the direct setters, presets and
// disc targets set, with its default. Fields marked "next input", "next output" or "next stream"
// are consumed (and reset) by the opening that uses them.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace marten {

inline constexpr int kMaxFiles = 20;    // inputs, and separately outputs
inline constexpr int kMaxStreams = 20;  // itsscale per input; ids and filters per output
inline constexpr int kMaxStreamMaps = kMaxFiles * kMaxStreams;
inline constexpr int kMaxMetaDataMaps = 20;

// Index of the per-kind tables (codec choice, bitstream filters, tags, languages).
enum TStreamKind { skVideo, skAudio, skSubtitle, skCount };

struct TStreamMap {
  int file = 0;
  int stream = 0;
  int syncFile = 0;
  int syncStream = 0;
};

struct TMetaDataMap {
  int outFile = 0;
  int inFile = 0;
};

// The codec of the next stream of one kind: a name, stream copy, or both (copy wins).
struct TCodecChoice {
  std::string name;
  bool copy = false;
};

using TQuantMatrix = std::array<uint16_t, 64>;

struct TJobOptions {
  std::string format;  // f: next input or output
  int frameWidth = 0;  // s
  int frameHeight = 0;
  bool frameSizeFromInput = false;  // s is the last input's own size (less crop bands)
  float frameAspect = 0;            // aspect
  int pixelFormat = -1;             // pix_fmt: next video stream
  int sampleFormat = -1;            // sample_fmt
  int cropTop = 0, cropBottom = 0, cropLeft = 0, cropRight = 0;
  // vframes, aframes, dframes and the subtitle maximum, by media type 0 video ... 3 subtitle.
  std::array<int, 4> maxFrames{INT_MAX, INT_MAX, INT_MAX, INT_MAX};
  int frameRateNum = 0;  // r; 0/0 = unset
  int frameRateDen = 0;
  bool frameRateFromInput = false;  // r is the last input's own rate, not one asked for
  float qscale = 0;
  std::optional<TQuantMatrix> intraMatrix;
  std::optional<TQuantMatrix> interMatrix;
  std::string rcOverride;
  int videoDiscard = 0;  // vdt
  bool sameQuality = false;
  bool deinterlace = false;
  int topFieldFirst = -1;  // top
  int meThreshold = 0;
  int intraDcPrecision = 8;  // dc
  bool loopInput = false;
  int loopOutput = -1;
  bool qpHistogram = false;
  std::string videoFilters;  // vfilters, vf
  bool intraOnly = false;
  int sampleRate = 44100;          // ar
  uint64_t channelLayout = 0;      // native channel mask of the last input audio stream
  float audioQuality = -99999.0f;  // aq
  int channels = 2;                // ac

  // vn/an/sn, vcodec/acodec/scodec, vtag/atag/stag, vlang/alang/slang, vbsf/absf/sbsf.
  std::array<bool, skCount> disabled{};
  std::array<TCodecChoice, skCount> codec{};
  std::array<uint32_t, skCount> codecTag{};
  std::array<std::string, skCount> language{};
  std::array<std::vector<std::string>, skCount> bitstreamFilters{};

  float muxPreload = 0.5f;  // seconds
  float muxDelay = 0.7f;
  int64_t recordingTimeUs = INT64_MAX;                        // t
  int64_t startTimeUs = 0;                                    // ss
  int64_t recordingTimestamp = 0;                             // timestamp, seconds
  int64_t inputTsOffsetUs = 0;                                // itsoffset
  std::array<float, kMaxStreams> inputTsScale{};              // itsscale: next input
  std::vector<std::pair<std::string, std::string>> metadata;  // next output
  bool dumpPackets = false;
  bool hexDump = false;
  bool psnr = false;
  int pass = 0;
  std::string passLogFile;  // empty means "ffmpeg2pass"
  int videoSync = -1;
  int audioSync = 0;
  float audioDriftThreshold = 0.1f;
  bool copyTimestamps = false;
  bool shortest = false;
  int videoGlobalHeader = 0;  // vglobal: bit 1 global header, bit 2 local header
  std::string vstatsFileName;
  int programId = 0;
  int copyInitialNonKeyFrames = 0;
  bool nativeRate = false;  // re
  int captureChannel = 0;   // vc: next input
  std::string tvStandard;
  int volume = 256;
  bool exitOnError = false;   // xerror
  int verbosity = 1;          // v
  bool inputSync = false;     // isync
  int64_t fileSizeLimit = 0;  // fs
  bool forceFps = false;
  float dtsDeltaThreshold = 10.0f;
  std::array<int, kMaxStreams> streamIds{};  // next output
  std::vector<TStreamMap> streamMaps;
  std::vector<TMetaDataMap> metaDataMaps;
  int scalerFlags = 4;  // bicubic
  // Automatic: every decoder and encoder uses as many threads as the library finds useful.
  int threadCount = 0;
  bool pgmyuvCompat = false;
};

}  // namespace marten
