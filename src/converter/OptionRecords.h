// The option records a host fills for AddTask and SetOutputFile. Every field has its documented
// default; a field takes effect only under its own condition (see TMediaConverter).
#pragma once

#include <cstdint>
#include <string>

#include "codec/CodecUtils.h"

namespace marten {

// Metadata written into an output file.
struct TStreamInfo {
  // Days since 1899-12-30, fraction = time of day, local time. 0 = now, > 0 = this value,
  // < 0 = no time stamp.
  double TimeStamp = -1.0;
  int32_t Year = -1;   // applied when > 0
  int32_t Track = -1;  // applied when > 0
  std::string Title;   // each string applied when not empty
  std::string Author;
  std::string Copyright;
  std::string Comment;
  std::string Album;
  std::string Genre;
};

struct TInputOptions {
  std::string FileName;              // filled with AddTask's file name when empty
  std::string FileFormat;            // "f"; empty = detect
  int64_t StartTime = kNoTimestamp;  // "ss", microseconds; skipped when kNoTimestamp
  int32_t ProgramID = -1;            // "programid"; skipped when negative
  std::string ExtOptions;            // option string applied before the input is opened
};

struct TOutputOptions {
  std::string FileName;      // filled with SetOutputFile's file name when empty
  std::string FileFormat;    // "f" if not empty
  int32_t PacketSize = -1;   // "packetsize" if > 0
  int32_t MuxRate = -1;      // "muxrate" if > 0
  float MuxDelay = -1.0f;    // "muxdelay" if > 0, seconds
  float MuxPreload = -1.0f;  // "muxpreload" if > 0, seconds

  std::string AudioCodec;              // "acodec" through the defaults list
  std::string AudioPreset;             // "apre" through the defaults list
  bool DisableAudio = false;           // "an", only True is applied
  int32_t AudioVolume = -1;            // "vol" if >= 0 (256 = unchanged)
  int32_t AudioChannels = -1;          // "ac" if > 0
  int32_t AudioSampleRate = -1;        // "ar" if > 0, Hz
  int32_t AudioBitrate = -1;           // "ab" if > 0, bit/s
  int32_t AudioBitrateTolerance = -1;  // "abt" if > 0
  std::string AudioLanguage;           // "alang", always
  int32_t AudioSync = 0;               // "async", always
  std::string AudioTag;                // "atag" if not empty (4 characters)
  // When the input has no sound: a silent sound stream as long as the picture, for targets that
  // refuse a file without one.
  bool SilenceWhenSoundless = false;

  std::string VideoCodec;              // "vcodec" through the defaults list
  std::string VideoPreset;             // "vpre" through the defaults list
  bool DisableVideo = false;           // "vn", only True is applied
  std::string FrameRate;               // "r" if not empty
  std::string FrameSize;               // "s" through the defaults list
  std::string FrameAspectRatio;        // "aspect" if not empty
  int32_t CropTop = -1;                // "croptop" if > 0, pixels
  int32_t CropBottom = -1;             // "cropbottom" if > 0
  int32_t CropLeft = -1;               // "cropleft" if > 0
  int32_t CropRight = -1;              // "cropright" if > 0
  int32_t GopSize = -1;                // "g" if > 0
  int32_t VideoBitrate = -1;           // "vb" if > 0, bit/s
  int32_t VideoMaxRate = -1;           // "maxrate" if > 0
  int32_t VideoMinRate = -1;           // "minrate" if > 0
  int32_t VideoBitrateTolerance = -1;  // "bt" if > 0
  int32_t VideoBufSize = -1;           // "bufsize" if > 0
  int32_t VideoSync = -1;              // "vsync", always
  std::string VideoTag;                // "vtag" if not empty (4 characters)
  std::string VideoFilters;            // "vf" through the defaults list
  std::string VideoLanguage;           // "vlang", always

  std::string SubtitleCodec;     // "scodec" through the defaults list
  std::string SubtitlePreset;    // "spre" through the defaults list
  bool DisableSubtitle = false;  // "sn", only True is applied
  std::string SubtitleLanguage;  // "slang", always

  bool InputSync = false;            // "isync", always
  bool CopyTimestamps = false;       // "copyts", only True is applied
  int64_t StartTime = kNoTimestamp;  // "ss" unless kNoTimestamp, microseconds
  int64_t Duration = kNoTimestamp;   // "t" unless kNoTimestamp; also the progress total
  TStreamInfo Metadata;              // "timestamp" and metadata entries

  int32_t TargetType = 0;          // 1 "vcd", 2 "svcd", 3 "dvd", else none
  int32_t TargetNorm = 0;          // 0 "auto", 1 "pal", 2 "ntsc", else "auto"
  int32_t TargetNormFallback = 1;  // 1 "pal", else "ntsc"
  bool VideoHook = false;          // attach the component's per-frame hook to this task
  bool Join = false;               // join all inputs of the task into this output
  std::string ExtOptions;          // option string
};

}  // namespace marten
