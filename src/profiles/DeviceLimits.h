// What the device a profile is made for accepts, read from the limits file delivered beside the
// catalogue, and the check of a written file against them. Any thread; the table is read-only
// once loaded.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "profiles/GlobalObject.h"

namespace marten {

// One device's limits; an empty list or a 0 means "not checked".
struct TDeviceLimits {
  std::string Key;  // the section name
  std::string Name;
  std::vector<int> Profiles;
  std::vector<std::string> Containers;
  std::vector<std::string> VideoCodecs;
  std::vector<std::string> H264Profiles;
  int H264Level = 0;  // level × 10 (13 for 1.3), the way the bitstream carries it
  std::vector<std::string> Mpeg4Profiles;
  int MaxWidth = 0;
  int MaxHeight = 0;
  double MaxFrameRate = 0;
  int MaxVideoBitRate = 0;  // kbit/s
  int MaxVideoBuffer = 0;   // kbit
  bool BFrames = true;
  std::vector<std::string> PixelFormats;
  std::vector<std::string> AudioCodecs;
  std::vector<int> SampleRates;
  int MaxChannels = 0;
  int MaxAudioBitRate = 0;  // kbit/s
  bool SoundRequired = false;
};

class TDeviceLimitsTable {
 public:
  // Every section of the file; an unreadable file gives an empty table.
  static TDeviceLimitsTable Load(const std::string& fileName);
  // The delivered file: martendevicelimits.ini in DeliveredDataFolder().
  static const TDeviceLimitsTable& Delivered();
  static std::string DeliveredFileName();

  const std::vector<TDeviceLimits>& All() const { return all_; }
  // The limits of a profile code, or null when none lists it.
  const TDeviceLimits* ForProfile(int code) const;

 private:
  std::vector<TDeviceLimits> all_;
  std::map<int, size_t> byProfile_;
};

// What the check reads from a written file. -1, 0 or empty where the file does not tell.
struct TOutputFacts {
  std::string ContainerNames;  // the demuxer's names, "mov,mp4,m4a,3gp,3g2,mj2"
  bool HasVideo = false;
  std::string VideoCodec;     // library name: h264, mpeg4, ...
  std::string VideoProfile;   // "Constrained Baseline", "Simple Profile", ...
  int VideoLevel = -1;        // as the bitstream carries it (30 for H.264 3.0)
  int Width = 0;
  int Height = 0;
  double FrameRate = 0;
  int64_t VideoBitRate = 0;   // bit/s over the file
  double VideoSeconds = 0;    // the span the rate was taken over
  int64_t VideoBuffer = 0;    // bits, when the file states it
  bool BFrames = false;       // among the decoded pictures
  std::string PixelFormat;
  int64_t VideoFrames = 0;    // decoded pictures
  bool HasAudio = false;
  std::string AudioCodec;
  int SampleRate = 0;
  int Channels = 0;
  int64_t AudioBitRate = 0;  // bit/s
  std::string ColorSpace;    // "bt709", "smpte170m", "unknown", ...
  std::string ColorPrimaries;
  std::string ColorTransfer;
};

// Reads the file; with decodeAll every picture is decoded (else the first few hundred, enough
// to see B-frames). Nothing, with `error` set, when the file cannot be read.
std::optional<TOutputFacts> ReadOutputFacts(const std::string& fileName, bool decodeAll,
                                            std::string& error);

struct TDeviceVerdict {
  bool Fits = true;
  std::string DeviceName;
  std::vector<std::string> Broken;  // one text per broken limit
  std::string Summary;              // what the file is: "H.264 Constrained Baseline 1.3, ..."
  // "fits NAME: SUMMARY" or "does not fit NAME: BROKEN; BROKEN".
  std::string Text() const;
};

TDeviceVerdict CheckAgainstLimits(const TOutputFacts& facts, const TDeviceLimits& limits);

// A source's picture as a conversion will meet it.
struct TSourcePicture {
  bool HasVideo = false;
  bool HasAudio = false;
  int Width = 0;
  int Height = 0;
  // The rate the engine takes for "as source" (the library's guess), and the rate the pictures'
  // timestamps really come at (0/0 when too few to tell).
  int GuessedNum = 0, GuessedDen = 0;
  int MeasuredNum = 0, MeasuredDen = 0;
  std::string ColorSpace;  // "bt709", "smpte170m", "unknown", ...
  std::string PixelFormat;  // "yuv420p", ...
};
// Nothing when the file cannot be read.
std::optional<TSourcePicture> ReadSourcePicture(const std::string& fileName);

// The rate an "as source" output should take, as num/den, or nothing to keep the engine's
// choice: the timestamps' rate when the stated one is a whole multiple of it (a header that
// claims 60 for pictures that come at 30), then divided down to the device's largest rate.
std::optional<std::pair<int, int>> AsSourceFrameRate(const TSourcePicture& source,
                                                     double maxFrameRate);

// "3.0" for 30, "1b" for 9 (how the library marks level 1b).
std::string H264LevelText(int level);
// The lowest H.264 level whose frame size and macroblock rate take the picture (×10), or 0.
int H264LevelNeeded(int width, int height, double frameRate);

}  // namespace marten
