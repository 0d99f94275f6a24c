// The media probe: reads the container and stream information of one file, either opened by the
// probe itself or borrowed from a transcoding job, and offers it as counts, records and a text.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/MediaComponent.h"
#include "codec/CodecLogger.h"
#include "codec/FFmpeg.h"
#include "codec/UnicodeProtocol.h"

namespace marten {

struct TFileStreamInfo {
  int64_t StartTime = -1;  // microseconds; -1 when the container has none
  int64_t Duration = -1;   // microseconds; -1 when the container has none
  int32_t BitRate = -1;    // bit/s
  int64_t TimeStamp = -1;  // creation time, seconds since 1970-01-01 UTC; 0 when not tagged
  int32_t Year = -1;
  int32_t Track = -1;
  std::string Title;
  std::string Author;
  std::string Copyright;
  std::string Comment;
  std::string Album;
  std::string Genre;
};

struct TAudioStreamInfo {
  std::string Language;
  std::string CodecName;
  int64_t StartTime = -1;    // stream time units as stored (kNoTimestamp when none)
  int64_t StartTimeUS = -1;  // -1 when none
  int64_t Duration = -1;     // stream time units as stored
  int64_t DurationUS = -1;   // -1 when none
  int32_t BitRate = -1;
  int32_t Channels = -1;
  int32_t SampleRate = -1;
  int32_t SampleFormat = -1;  // AVSampleFormat
};

// Height comes before Width: readers rely on the order.
struct TVideoStreamInfo {
  std::string Language;
  std::string CodecName;
  int64_t StartTime = -1;
  int64_t StartTimeUS = -1;
  int64_t Duration = -1;
  int64_t DurationUS = -1;
  int32_t BitRate = -1;
  int32_t Height = -1;
  int32_t Width = -1;
  float DisplayAspectRatio = -1.0f;  // 0 when the sample aspect ratio is 0/x
  int32_t PixelFormat = -1;          // AVPixelFormat
  int32_t FrameRateNum = -1;         // the stream's real base frame rate
  int32_t FrameRateDen = -1;
  int64_t FrameCount = -1;  // frames the container counts; -1 when it does not say
  // Frames over time as the file gives them or the opening measured; for a variable rate the
  // real base rate above is only the stream's clock (90000 in MP4, 1000 in FLV). 0/0 when
  // unknown.
  int32_t AverageFrameRateNum = 0;
  int32_t AverageFrameRateDen = 0;
  int32_t TimeBaseNum = 0;  // the stream's clock: seconds per stored time unit
  int32_t TimeBaseDen = 0;
  bool AttachedPicture = false;  // a cover picture, not a moving stream
};

class TCustomMediaProbe : public TMediaComponent {
 public:
  TCustomMediaProbe() = default;
  ~TCustomMediaProbe() override;

  // Opens and reads a file; an empty format name lets the library detect it. The parameters
  // (demuxer option name, value) are offered to the demuxer, which takes the ones it knows.
  // Throws std::runtime_error when a needed codec library is not loaded.
  bool LoadFile(const std::string& fileName, const std::string& formatName = "",
                const std::vector<std::pair<std::string, std::string>>& parameters = {});
  // Reads a context opened elsewhere; the probe never closes it.
  virtual void AttachFormatContext(AVFormatContext* context);
  // Copies what the probe reads (streams, programs, metadata, durations) into a context of its
  // own that holds no file, and lets the file or the borrowed context go: the values stay
  // readable after their opener closed them. False (and nothing changed) when out of memory.
  bool KeepOwnCopy();
  // Closes an owned file, forgets a borrowed one.
  virtual void Close();

  void GetFileStreamInfo(TFileStreamInfo& info);
  // A negative index takes the first stream of the kind.
  void GetAudioStreamInfo(int streamIndex, TAudioStreamInfo& info);
  void GetVideoStreamInfo(int streamIndex, TVideoStreamInfo& info);
  bool IsAudioStream(int streamIndex);
  bool IsVideoStream(int streamIndex);

  std::string FileName();
  std::string FormatName();
  std::string FileInfoText();

  const std::string& LastError() const { return lastError_; }
  int64_t FileSize() const { return fileSize_; }
  int StreamCount() const { return streamCount_; }
  int ProgramCount() const { return programCount_; }
  int AudioStreamCount() const { return audioCount_; }
  int VideoStreamCount() const { return videoCount_; }
  int SubtitleStreamCount() const { return subtitleCount_; }
  int FirstAudioStreamIndex() const { return firstAudio_; }
  int FirstVideoStreamIndex() const { return firstVideo_; }
  int FirstSubtitleStreamIndex() const { return firstSubtitle_; }

  // The open or attached context, or null.
  AVFormatContext* FormatContext() const { return context_; }

 protected:
  virtual void RecomputeCounts();

 private:
  void Report(TLogLevel level, const std::string& message);
  bool NeedFile();
  // The stream of the kind, or null after reporting why not.
  AVStream* StreamOfKind(int streamIndex, AVMediaType kind);
  bool IsStreamOfKind(int streamIndex, AVMediaType kind);
  void CloseContext();

  // The probe's own file: io must outlive the context, so the context is closed first.
  std::unique_ptr<TUnicodeFile> io_;
  AVFormatInputPtr owned_;
  AVFormatOutputPtr copy_;              // KeepOwnCopy's context: no file, no demuxer state
  AVFormatContext* context_ = nullptr;  // owned_, copy_, or a context borrowed from its opener
  std::string lastError_;

  int64_t fileSize_ = -1;
  int streamCount_ = -1;
  int programCount_ = -1;
  int audioCount_ = -1;
  int videoCount_ = -1;
  int subtitleCount_ = -1;
  int firstAudio_ = -1;
  int firstVideo_ = -1;
  int firstSubtitle_ = -1;
};

// The component hosts create.
class TMediaProbe : public TCustomMediaProbe {};

}  // namespace marten
