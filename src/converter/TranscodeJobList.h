// The converter's tasks: engine jobs with a probe and a copy of the option record per file,
// kept in an ordered list that owns them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "converter/OptionRecords.h"
#include "engine/TranscodeJob.h"
#include "probe/MediaProbe.h"

namespace marten {

// The calls that made a task's openings, so that a task whose files were closed while it waited
// can make them again when it starts.
struct TTaskOpenings {
  struct TOutput {
    std::string FileName;
    std::optional<TOutputOptions> Options;
    bool Opened = false;  // SetOutputFile succeeded (a failed call still leaves its options)
  };
  std::string InputName;
  std::optional<TInputOptions> Input;
  std::vector<TOutput> Outputs;
};

class TTranscodeJob : public TCustomTranscodeJob {
 public:
  static constexpr int MaxFiles = kMaxFiles;

  // A task that never started removes the outputs its closed files left empty.
  ~TTranscodeJob() override;

  // The probe of input fileIndex, created on first use; null for an index out of range.
  TMediaProbe* Probe(int fileIndex);
  // The probe attached to input fileIndex, or null.
  TMediaProbe* ExistingProbe(int fileIndex) const;

  void StoreInputOptions(int fileIndex, const TInputOptions& options);
  void StoreOutputOptions(int fileIndex, const TOutputOptions& options);
  // Back to the defaults, when a copy is stored for that index.
  void ResetOutputOptions(int fileIndex);
  const TInputOptions* InputOptions(int fileIndex) const;
  const TOutputOptions* OutputOptions(int fileIndex) const;

  // Output files (not entries: a joined output is one file).
  int OutputFileCount() const { return static_cast<int>(outputs_.size()); }

  TTaskOpenings& Openings() { return openings_; }
  // Parked: the files are closed (the outputs left in place, empty) until the openings are made
  // again. Main thread while no batch runs; during a run the thread that starts the task.
  bool Parked() const { return parked_; }
  void Park();
  // After the openings were made again; false keeps the job parked.
  void SetReopened(bool reopened);
  // Removes the outputs this parked job left that are still empty regular files.
  void RemoveLeftFiles();

 private:
  // These three as Parked() says: main thread while no batch runs, else the starting thread.
  TTaskOpenings openings_;
  bool parked_ = false;
  std::vector<std::string> leftFiles_;  // outputs a parked job keeps the names of

  std::array<std::unique_ptr<TMediaProbe>, MaxFiles> probes_;
  std::array<std::unique_ptr<TInputOptions>, MaxFiles> inputOptions_;
  std::array<std::unique_ptr<TOutputOptions>, MaxFiles> outputOptions_;
};

// Owns its jobs; an index out of range raises std::out_of_range. The list is changed only from
// the main thread while no batch runs; workers look their job up meanwhile (guarded by mutex_).
class TTranscodeJobList {
 public:
  ~TTranscodeJobList();

  int Add(std::unique_ptr<TTranscodeJob> job);
  void Delete(int index);
  TTranscodeJob& Get(int index) const;
  int IndexOf(const TCustomTranscodeJob* job) const;  // -1 when not listed
  int Count() const;
  void Clear();

  void SuspendAll();
  void ResumeAll();
  void StopAll(bool wait);
  // Asks the running jobs to stop, without waiting; the others stay as they are.
  void StopRunning();
  void SetPreviewFlags(uint8_t flags);

 private:
  std::vector<TTranscodeJob*> Snapshot() const;

  mutable std::mutex mutex_;  // guards jobs_ (the vector, not the jobs)
  std::vector<std::unique_ptr<TTranscodeJob>> jobs_;
};

}  // namespace marten
