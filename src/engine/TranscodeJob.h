// One transcoding job: its option state, its inputs and outputs, and its run on a worker thread.
// Options and openings are made by one thread (the host's) before the job starts.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/Bitmap24.h"
#include "base/WorkerThread.h"
#include "base/WritingFile.h"
#include "codec/FFmpeg.h"
#include "codec/FrameHookModules.h"
#include "engine/ConvertThread.h"
#include "engine/EngineException.h"
#include "engine/JobOptions.h"
#include "engine/OptionStore.h"
#include "engine/PreviewLock.h"
#include "engine/Previewer.h"

namespace marten {

struct TInputFile;
struct TOutputFile;
struct TOutputStream;
struct TInputStreamState;
struct TOutputStreamState;
struct TTranscodeState;
struct TJobPictureState;
struct TJobOptionCalls;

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

class TCustomTranscodeJob {
 public:
  // Callbacks run on the thread that runs the job (its worker thread, or the caller of StartJob
  // when not threaded); the host decides where to deliver them.
  using TProgressEvent = std::function<void(TCustomTranscodeJob* sender, const TJobProgress&)>;
  // The job's last act; read Finished(), Error() and ErrorText() in it.
  using TTerminateEvent = std::function<void(TCustomTranscodeJob* sender)>;
  // The picture just encoded, as a bitmap owned by the job (valid during the call).
  using TPreviewBitmapEvent = std::function<void(TCustomTranscodeJob* sender, TBitmap24& bitmap,
                                                 int frameNumber, int64_t ptsUs)>;
  // A decoded picture the host may draw on; update=true copies it back, stopHook=true detaches.
  using THookEvent =
      std::function<void(TCustomTranscodeJob* sender, TBitmap24& bitmap, int frameNumber,
                         int64_t ptsUs, bool& update, bool& stopHook)>;

  TCustomTranscodeJob();
  // Stops the job and waits for its threads, then cleans it up.
  virtual ~TCustomTranscodeJob();
  TCustomTranscodeJob(const TCustomTranscodeJob&) = delete;
  TCustomTranscodeJob& operator=(const TCustomTranscodeJob&) = delete;

  // Frees what the job holds and sets every option to its default. Needs the codec libraries
  // loaded (CodecLoader); does nothing otherwise.
  void ResetJob();

  // A job waiting for its turn need hold no file: ReleaseOpenings closes its files, leaving the
  // outputs in place (their names are given back), and frees its openings and options;
  // ReadyForOpenings then lets options and openings be made again. Neither touches the run
  // state, so a TerminateJob may come in between. Not while the job runs.
  std::vector<std::string> ReleaseOpenings();
  void ReadyForOpenings();
  // Ends a job that never ran with this failure and its terminate notification, unless it has
  // started or ended already (like StartJob's refusals).
  void RefuseStart(const std::string& message);

  // Applies one option by name; unknown names go to SetGenericOption (result dropped).
  // Refusals raise EngineException.
  void SetOption(const std::string& name, const std::string& value);
  // Codec, container or scaler parameter by name; true when some parameter set took it.
  bool SetGenericOption(const std::string& name, const std::string& value);

  // Direct setters (no text parsing of their own).
  void SetVerbosity(int value) { options_.verbosity = value; }
  // Files the options name may be written outside the output's folder. Given by the one who runs
  // the program, never by an option string. Caller's thread, before outputs are opened.
  void SetWritesAnywhere(bool value) { writesAnywhere_ = value; }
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

  // Adds an input file. False with LastErrorText() when the file cannot be used; option
  // refusals raise EngineException. Either way nothing of the input stays filed.
  bool OpenInput(const std::string& fileName);
  // Adds an output file with the streams the pending options ask for; with join and more than
  // one input, the inputs are written one after another into it. Returns the number of outputs,
  // or -1 with LastErrorText().
  int OpenOutput(const std::string& fileName, bool join = false);

  // Starts the job: threaded, it returns the worker thread, created suspended (Resume() it);
  // otherwise the job runs to its end in the caller's thread and null is returned. Null as well
  // when the job refuses to start (running, ended, or without input or output).
  TConvertThread* StartJob(bool threaded, TThreadPriority priority = tpNormal);
  // Asks the job to stop; with wait, returns when its worker has ended (on the main thread
  // serving main-thread calls meanwhile).
  void StopJob(bool wait);
  // Cooperative pause between packets: a paused job uses no processor time and holds no lock.
  void PauseJob();
  void ResumeJob();
  // Stops a running job; ends a job that never ran with its terminate notification.
  void TerminateJob(bool wait);

  // Run state.
  bool Running() const { return running_; }
  bool Finished() const { return finished_; }
  bool Terminated() const { return terminated_; }
  bool Paused() const;
  bool Error() const { return error_; }
  std::string ErrorText() const;
  bool StopRequested() const { return stopRequested_; }

  // Microseconds between progress reports (500000 by default).
  void SetReportInterval(int64_t intervalUs) { reportIntervalUs_ = intervalUs; }
  // Who speaks in the lines the job logs while it runs (see TLogOrigin).
  void SetLogOrigin(std::string origin) { logOrigin_ = std::move(origin); }

  const TJobOptions& Options() const { return options_; }
  // Null before ResetJob.
  const TCodecOptionDefaults* CodecOptionDefaults() const { return defaults_.get(); }
  const std::string& LastErrorText() const { return lastErrorText_; }
  int64_t ExpectedTotalDuration() const { return expectedTotalDurationUs_; }
  int InputCount() const { return static_cast<int>(inputs_.size()); }
  // Output entries (one per input in join mode).
  int OutputCount() const { return static_cast<int>(outputList_.size()); }
  bool JoinMode() const { return joinMode_; }
  // The demuxer of an opened input, for reading only (the job closes it).
  AVFormatContext* InputContext(int index) const;

  TProgressEvent OnProgress;
  TTerminateEvent OnTerminate;
  TPreviewBitmapEvent OnPreviewBitmap;
  THookEvent OnCustomHook;
  // Makes the job's own preview window (preview bit 0 without a preview-bitmap callback); it
  // runs in the main thread. Unset: an SDL window.
  TPreviewWindowFactory PreviewWindowFactory;

  // At most one preview picture per this many microseconds.
  static constexpr int64_t PreviewInterval = 100000;

 protected:
  TJobOptions options_;
  std::unique_ptr<TCodecOptionDefaults> defaults_;
  std::vector<std::unique_ptr<TInputFile>> inputs_;
  std::vector<std::unique_ptr<TOutputFile>> outputs_;  // each output file once
  std::vector<TOutputFile*> outputList_;               // the output entries
  TFrameHookChain hooks_;                              // vhook modules
  std::string lastErrorText_;
  int64_t expectedTotalDurationUs_ = -1;
  bool joinMode_ = false;
  bool useFilterGraph_ = false;  // the vfilters text of the last output opened
  // The writing files of a parked job, by output name: kept (empty) so that what a killed run
  // left behind still names the output names it held. Taken up again when the output reopens.
  // Caller's thread, never while the job runs.
  std::map<std::string, TWritingFile> parkedWriting_;
  bool writesAnywhere_ = false;  // see SetWritesAnywhere; kept over ResetJob

 private:
  friend struct TJobOptionCalls;  // the handlers of the option rows

  // Options.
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

  // Inputs and outputs.
  const AVCodec* FindCodec(const std::string& name, AVMediaType type, bool encoder, int strictness);
  void ConsumeInputOptions();
  bool FailInput(const std::string& text);
  TOutputStream& NewOutputStream(TOutputFile& output, TStreamKind kind);
  void FinishNewStream(TOutputStream& stream, TStreamKind kind);
  void AddVideoStream(TOutputFile& output);
  void AddAudioStream(TOutputFile& output);
  void AddSubtitleStream(TOutputFile& output);
  int OpenWritingFile(TOutputFile& output, const std::string& libraryName);
  // Why the options may not open the files they name for this output (empty: they may).
  std::string OutsideFilesRefusal(TOutputFile& output, const std::string& fileName);
  void ChooseEncoder(TOutputFile& output, TOutputStream& stream, TStreamKind kind);

  // The work (Transcode and its steps).
  void Transcode();
  void BuildInputStates(TTranscodeState& run);
  void CheckOutputs(TTranscodeState& run);
  void MapStreams(TTranscodeState& run);
  void SetUpCodecs(TTranscodeState& run);
  void SetUpStreamCopy(TOutputStreamState& ost, const TInputStreamState& ist);
  void PrepareVideoOutput(TOutputStreamState& ost, const TInputStreamState& ist);
  void PrepareAudioOutput(TOutputStreamState& ost, const TInputStreamState& ist);
  void OpenTwoPassLog(TOutputStreamState& ost);
  void OpenEncoders(TTranscodeState& run);
  void OpenDecoders(TTranscodeState& run);
  // Opens the stream's decoder unless it is open already; gives it.
  const AVCodecContext* OpenDecoder(TTranscodeState& run, TInputStreamState& ist);
  void SetInitialTimes(TTranscodeState& run);
  void MapMetadata();
  void CopyChapters();
  void SetUpBitstreamFilters();
  void WriteHeaders(TTranscodeState& run);
  void LogStreamMapping(const TTranscodeState& run);
  void RunLoop(TTranscodeState& run);
  int ChooseInput(TTranscodeState& run, int currentInput);
  void EndJoinSegment(TTranscodeState& run, int input);
  int64_t JoinLeadInUs(TTranscodeState& run, int input);
  int ReadPacket(TTranscodeState& run, int input, AVPacket* pkt);
  void FinishOutputs(TTranscodeState& run);
  void CheckTrimStarts() const;
  void CheckSomethingWritten(const TTranscodeState& run) const;
  // After a failure: the outputs that hold packets get their trailer; those that could not be
  // finished so are marked for removal. The text of the failure, with the partial files kept.
  std::string SalvageOutputs(std::string failure);
  int ProcessPacket(TTranscodeState& run, TInputStreamState& ist, const AVPacket* pkt);
  int DecodePacket(TTranscodeState& run, TInputStreamState& ist, const AVPacket* pkt);
  void MendCopiedTimes(TOutputStreamState& ost, AVPacket* out);
  void CopyPacket(TOutputStreamState& ost, const TInputStreamState& ist, const AVPacket* pkt);
  int DecodeSubtitle(TTranscodeState& run, TInputStreamState& ist, const AVPacket* pkt);
  bool ReachesSeekTarget(TInputStreamState& ist, AVFrame* frame) const;
  void SendDecodedFrame(TTranscodeState& run, TInputStreamState& ist, AVFrame* frame);
  void WritePacket(TOutputStreamState& ost, AVPacket* pkt);

  // Picture path.
  // A graph for the source's pictures, or for pictures like `like`.
  void BuildFilterGraph(TOutputStreamState& ost, const AVFrame* like);
  void LogSizeChange(const TInputStreamState& ist, const AVFrame* frame);
  void WriteFilteredFrames(TOutputStreamState& ost, TInputStreamState& ist, const AVFrame* frame);
  int WriteVideoFrame(TOutputStreamState& ost, AVFrame* frame);
  double PictureFrames(const TOutputStreamState& ost, const AVFrame* frame) const;
  const AVFrame* ScalePicture(TOutputStreamState& ost, AVFrame* frame);
  void WriteStatisticsLine(const TOutputStreamState& ost, int frameBytes);
  void WriteSubtitle(TOutputStreamState& ost, const TInputStreamState& ist, AVSubtitle& sub,
                     int64_t pts);
  // Preview and hooks.
  // A decoded picture through the hooks and, when send, to the outputs: at once, or one picture
  // later when the hook's conversions run beside the worker (see THookAhead).
  void PassPicture(TTranscodeState& run, TInputStreamState& ist, AVFrame* picture, bool send);
  bool HookAheadFits(const TTranscodeState& run, const TInputStreamState& ist);
  // Waits for the pending picture's way back; a failed one stops the hooks.
  void FinishWayBack();
  // Sends the pending picture, its way back finished.
  void SendPendingPicture(TTranscodeState& run);
  void FlushPendingPicture(TTranscodeState& run);
  AVFrame* PreprocessPicture(TInputStreamState& ist, AVFrame* picture);
  // The host's hook alone (no deinterlacing): the picture itself when the hook changed nothing
  // or failed, else the hook buffer holding its bitmap.
  AVFrame* HostHookOnly(AVFrame* picture);
  void RunHostHook(AVFrame* picture);
  // Runs the host's hook on picture's bitmap and writes the bitmap into target() when the hook
  // asks for it; true when it was written.
  bool RunHostHook(const AVFrame* picture, const std::function<AVFrame*()>& target);
  // The host's hook on the bitmap, its exceptions contained; true when it asks for the bitmap
  // back.
  bool CallHostHook(TBitmap24& bitmap, bool& stopHook);
  // hookBuffer made ready for a picture like picture; false (logged) when out of memory.
  bool RenewHookBuffer(const AVFrame* picture);
  void PreviewStep(const AVFrame* picture, int64_t ptsUs);
  void FreePreviewer();

  // Sound path.
  void WriteAudioFrame(TOutputStreamState& ost, TInputStreamState& ist, const AVFrame* frame);
  void QueueSamples(TOutputStreamState& ost, uint8_t* const* planes, int samples);
  void FlushResampler(TOutputStreamState& ost);
  void SendAudioTail(TOutputStreamState& ost);
  void SendFifoFrame(TOutputStreamState& ost, int samples, int frameSize);

  // Encoding: the bytes of the packets the frame gave out.
  int EncodeFrame(TOutputStreamState& ost, const AVFrame* frame);
  void FlushEncoder(TOutputStreamState& ost);
  void ReportProgress(TTranscodeState& run, bool last, int currentInput);
  void CloseCodecs();
  void WaitWhilePaused();

  // Job life.
  void RunJobBody();
  void RecordError(const std::string& message);
  void TerminateStep();
  void Refuse(const std::string& message);

  uint8_t previewFlags_ = 0;                        // guarded by PreviewLock()
  std::unique_ptr<TJobPictureState> pictureState_;  // worker thread (see its fields)
  int64_t reportIntervalUs_ = 500000;  // set before the job starts, read by the thread running it
  std::string logOrigin_;              // the same

  // Counters of the run: the thread that runs the job only.
  int64_t videoBytes_ = 0;
  int64_t audioBytes_ = 0;
  int64_t globalHeaderBytes_ = 0;
  int frameCounter_ = 0;  // video frames decoded or copied
  int duplicatedFrames_ = 0;
  int droppedFrames_ = 0;
  bool syncChanged_ = false;  // a frame was duplicated or dropped since the last report

  // Codecs opened by the job's start (worker thread), closed (freed) at its end; the contexts
  // belong to the outputs and inputs.
  std::vector<AVCodecContextPtr*> openEncoders_;
  std::vector<AVCodecContextPtr*> openDecoders_;

  // Run state: written by the thread that runs the job, read by any.
  std::atomic<bool> running_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> terminated_{false};
  std::atomic<bool> error_{false};
  std::atomic<bool> stopRequested_{false};
  mutable std::mutex errorMutex_;  // guards errorText_
  std::string errorText_;

  mutable std::mutex pauseMutex_;  // guards paused_
  std::condition_variable pauseChanged_;
  bool paused_ = false;

  // The start and stop hand-over: guards worker_ and ending_, and every change of running_ and
  // terminated_ (read without it elsewhere). StartJob may run on the worker of the task before
  // (the converter starts the next task there) while the host's thread stops the job.
  mutable std::mutex lifeMutex_;
  std::unique_ptr<TConvertThread> worker_;
  bool ending_ = false;            // the terminate step of a job that never ran is on its way
  TWorkerThread terminateThread_;  // host thread only; runs that terminate step
};

}  // namespace marten
