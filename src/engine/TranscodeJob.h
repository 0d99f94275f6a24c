// One transcoding job: its option state, its inputs and outputs, and its run on a worker thread.
// Options and openings are made from one thread (the host's) before the job starts.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "codec/Bitmap24.h"
#include "codec/FFmpeg.h"
#include "codec/FrameHookModules.h"
#include "codec/UnicodeProtocol.h"
#include "engine/EngineException.h"
#include "engine/JobOptions.h"
#include "engine/OptionStore.h"
#include "engine/PreviewLock.h"

namespace marten {

// Values of one progress report.
struct TJobProgress {
  int currentFileIndex = 0;      // input being read; -1 in the last report
  int frameNumber = -1;          // frames of the first video output; -1 without video
  int fps = -1;                  // average since the start; -1 without video
  float quality = -1.0f;         // quantizer of the last video frame; -1 when not available
  float bitRateKbps = 0;         // average output bit rate
  int64_t totalSize = 0;         // bytes of the first output
  int64_t timeUs = 0;            // output time reached
  int64_t totalDurationUs = -1;  // expected length; -1 unknown
};

// One opened input file.
struct TInputFile {
  std::unique_ptr<TUnicodeFile> io;  // declared first: it must outlive ctx
  AVFormatInputPtr ctx;
  int64_t tsOffsetUs = 0;
  std::array<float, kMaxStreams> tsScale{};
};

class TCustomTranscodeJob {
 public:
  // Callbacks run on the thread that runs the job (its worker thread, or the caller of StartJob
  // when not threaded); the host decides where to deliver them.
  using TProgressEvent = std::function<void(TCustomTranscodeJob* sender, const TJobProgress&)>;
  using TTerminateEvent = std::function<void(TCustomTranscodeJob* sender)>;
  // The picture just encoded, as a bitmap owned by the job (valid during the call).
  using TPreviewBitmapEvent = std::function<void(TCustomTranscodeJob* sender, TBitmap24& bitmap,
                                                 int frameNumber, int64_t ptsUs)>;
  // A decoded picture the host may draw on; update=true copies it back, stopHook=true detaches.
  using THookEvent =
      std::function<void(TCustomTranscodeJob* sender, TBitmap24& bitmap, int frameNumber,
                         int64_t ptsUs, bool& update, bool& stopHook)>;

  TCustomTranscodeJob();
  virtual ~TCustomTranscodeJob();
  TCustomTranscodeJob(const TCustomTranscodeJob&) = delete;
  TCustomTranscodeJob& operator=(const TCustomTranscodeJob&) = delete;

  // Frees what the job holds and sets every option to its default. Needs the codec libraries
  // loaded (CodecLoader); does nothing otherwise.
  void ResetJob();

  // Applies one option by name; unknown names go to SetGenericOption (result dropped).
  // Refusals raise EngineException.
  void SetOption(const std::string& name, const std::string& value);
  // Codec, container or scaler parameter by name; true when some parameter set took it.
  bool SetGenericOption(const std::string& name, const std::string& value);

  // Direct setters (no text parsing of their own).
  void SetVerbosity(int value) { options_.verbosity = value; }
  // Bit 0 preview window, bit 1 preview pictures to the host. Any thread (preview lock).
  void SetPreviewFlags(uint8_t flags);
  uint8_t PreviewFlags() const;
  void SetStartTime(int64_t timeUs);      // kNoTimestamp leaves it unchanged
  void SetRecordingTime(int64_t timeUs);  // also the expected total duration
  void SetProgramId(int value);           // negative ignored
  void SetVolume(int value);              // negative ignored
  void SetAudioSync(int value) { options_.audioSync = value; }
  void SetVideoSync(int value) { options_.videoSync = value; }
  void SetMuxDelay(float seconds);    // not above 0 ignored
  void SetMuxPreload(float seconds);  // not above 0 ignored
  void SetFormat(const std::string& value) { SetOption("f", value); }
  void SetFrameSize(const std::string& value) { SetOption("s", value); }
  void SetFrameRate(const std::string& value) { SetOption("r", value); }
  void SetAspect(const std::string& value) { SetOption("aspect", value); }
  void SetCropBands(int top, int bottom, int left, int right);
  // Empty texts do nothing.
  void SetVideoCodec(const std::string& name);
  void SetAudioCodec(const std::string& name);
  void SetSubtitleCodec(const std::string& name);
  void SetVideoTag(const std::string& tag);
  void SetAudioTag(const std::string& tag);
  void SetSampleRate(int hz);   // not above 0 ignored
  void SetChannels(int count);  // not above 0 ignored
  void SetFilters(const std::string& text);
  void AddMetadata(const std::string& key, const std::string& value);
  void SetIntParameter(const std::string& name, int value);

  // Preset by kind ("apre", "vpre", "spre", "fpre") and name: built-in table or file.
  void LoadPreset(const std::string& kind, const std::string& name);
  // Disc target: kind vcd, svcd, dvd, dv, dv50; norm pal, ntsc, film or auto; fallback norm.
  void ApplyTarget(const std::string& kind, const std::string& norm,
                   const std::string& fallbackNorm);

  const TJobOptions& Options() const { return options_; }
  // Null before ResetJob.
  const TCodecOptionDefaults* CodecOptionDefaults() const { return defaults_.get(); }
  const std::string& LastErrorText() const { return lastErrorText_; }
  int64_t ExpectedTotalDuration() const { return expectedTotalDurationUs_; }
  int InputCount() const { return static_cast<int>(inputs_.size()); }
  // The demuxer of an opened input (read-only for others; the job closes it).
  AVFormatContext* InputContext(int index) const;

  TProgressEvent OnProgress;
  TTerminateEvent OnTerminate;
  TPreviewBitmapEvent OnPreviewBitmap;
  THookEvent OnCustomHook;

 protected:
  TJobOptions options_;
  std::unique_ptr<TCodecOptionDefaults> defaults_;
  std::vector<TInputFile> inputs_;
  TFrameHookChain hooks_;  // vhook modules
  std::string lastErrorText_;
  int64_t expectedTotalDurationUs_ = -1;

 private:
  void CleanUp();
  bool ApplyKnownOption(const std::string& name, const std::string& value);
  void SetBitrate(const std::string& name, const std::string& value);
  void SetCropBand(const char* side, int& band, int& frameSize, int value, bool vertical);
  void SetBitstreamFilter(const std::string& name, const std::string& value);
  void SetCodecChoice(TStreamKind kind, const std::string& value);
  void SetTarget(const std::string& value);
  void AddStreamToLastOutput(TStreamKind kind);
  void LogPixelFormats() const;
  void LogSampleFormats() const;

  uint8_t previewFlags_ = 0;  // guarded by PreviewLock()
};

}  // namespace marten
