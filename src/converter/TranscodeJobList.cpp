/*
 * Keeps the converter's jobs in an owning, mutex-guarded list and gives each job per-file probes
 * and option copies. It also holds the parked state, in which a job's files are closed and the
 * output names are kept for clean-up. The bulk controls (suspend, resume, stop, preview flags)
 * take a snapshot of raw pointers under the lock and call the jobs with the lock released. Delete
 * and Clear move jobs out under the lock and destroy them after it.
 */
#include "converter/TranscodeJobList.h"

#include <filesystem>
#include <stdexcept>

namespace marten {
namespace {

bool InRange(int index) {
  // Valid file indexes run from 0 to MaxFiles - 1; every per-file accessor below ignores the call
  // or returns null outside that range.
  return index >= 0 && index < TTranscodeJob::MaxFiles;
}

}  // namespace

TTranscodeJob::~TTranscodeJob() {
  if (parked_) RemoveLeftFiles();
}

void TTranscodeJob::Park() {
  // Names are appended rather than replaced, so parking twice keeps the names from both times.
  for (std::string& name : ReleaseOpenings()) leftFiles_.push_back(std::move(name));
  parked_ = true;
}

void TTranscodeJob::SetReopened(bool reopened) {
  if (!reopened) {
    Park();  // closes what the attempt opened
    return;
  }
  parked_ = false;
  leftFiles_.clear();  // opened again: the job's own clean-up takes care of them
}

void TTranscodeJob::RemoveLeftFiles() {
  for (const std::string& file : leftFiles_) {
    // Only files: a device named as the output (/dev/null) stays.
    std::error_code ec;
    // symlink_status does not follow a link, so a link named as an output is skipped rather than
    // its target removed.
    const auto status = std::filesystem::symlink_status(file, ec);
    if (ec || !std::filesystem::is_regular_file(status)) continue;
    // Only a file still of size zero is removed; one that received data, or whose size cannot be
    // read, stays.
    if (std::filesystem::file_size(file, ec) == 0 && !ec) std::filesystem::remove(file, ec);
  }
  // Cleared so that a second call, or the destructor, finds nothing left to remove.
  leftFiles_.clear();
}

TMediaProbe* TTranscodeJob::Probe(int fileIndex) {
  if (!InRange(fileIndex)) return nullptr;
  // The probe is created lazily and owned by the job; ExistingProbe never creates one.
  if (!probes_[fileIndex]) probes_[fileIndex] = std::make_unique<TMediaProbe>();
  return probes_[fileIndex].get();
}

TMediaProbe* TTranscodeJob::ExistingProbe(int fileIndex) const {
  return InRange(fileIndex) ? probes_[fileIndex].get() : nullptr;
}

void TTranscodeJob::StoreInputOptions(int fileIndex, const TInputOptions& options) {
  if (InRange(fileIndex)) inputOptions_[fileIndex] = std::make_unique<TInputOptions>(options);
}

void TTranscodeJob::StoreOutputOptions(int fileIndex, const TOutputOptions& options) {
  if (InRange(fileIndex)) outputOptions_[fileIndex] = std::make_unique<TOutputOptions>(options);
}

void TTranscodeJob::ResetOutputOptions(int fileIndex) {
  // The copy is reset in place, so OutputOptions still returns a non-null pointer afterwards.
  if (InRange(fileIndex) && outputOptions_[fileIndex]) *outputOptions_[fileIndex] = {};
}

const TInputOptions* TTranscodeJob::InputOptions(int fileIndex) const {
  return InRange(fileIndex) ? inputOptions_[fileIndex].get() : nullptr;
}

const TOutputOptions* TTranscodeJob::OutputOptions(int fileIndex) const {
  return InRange(fileIndex) ? outputOptions_[fileIndex].get() : nullptr;
}

TTranscodeJobList::~TTranscodeJobList() {
  Clear();
}

int TTranscodeJobList::Add(std::unique_ptr<TTranscodeJob> job) {
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(job));
  // The new job's index is the size minus one, e.g. 0 for the first job added.
  return static_cast<int>(jobs_.size()) - 1;
}

void TTranscodeJobList::Delete(int index) {
  std::unique_ptr<TTranscodeJob> gone;
  {
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= static_cast<int>(jobs_.size())) {
      throw std::out_of_range("task index out of range");
    }
    gone = std::move(jobs_[index]);
    // Erasing shifts every later job down one index, so indexes held elsewhere for those jobs
    // change.
    jobs_.erase(jobs_.begin() + index);
  }
  // Freed outside the lock: a job waits for its worker, which may still look itself up.
}

TTranscodeJob& TTranscodeJobList::Get(int index) const {
  std::lock_guard lock(mutex_);
  if (index < 0 || index >= static_cast<int>(jobs_.size())) {
    throw std::out_of_range("task index out of range");
  }
  // The reference outlives the lock; it stays valid only while the job is neither deleted nor
  // cleared.
  return *jobs_[index];
}

int TTranscodeJobList::IndexOf(const TCustomTranscodeJob* job) const {
  std::lock_guard lock(mutex_);
  for (size_t i = 0; i < jobs_.size(); ++i) {
    if (jobs_[i].get() == job) return static_cast<int>(i);
  }
  return -1;
}

int TTranscodeJobList::Count() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(jobs_.size());
}

void TTranscodeJobList::Clear() {
  std::vector<std::unique_ptr<TTranscodeJob>> gone;
  {
    std::lock_guard lock(mutex_);
    // The jobs are destroyed when gone leaves scope, after the lock is released, for the same
    // reason as in Delete.
    gone.swap(jobs_);
  }
}

std::vector<TTranscodeJob*> TTranscodeJobList::Snapshot() const {
  std::lock_guard lock(mutex_);
  std::vector<TTranscodeJob*> jobs;
  // The pointers are copied so the bulk controls below call into the jobs without holding mutex_.
  for (const auto& j : jobs_) jobs.push_back(j.get());
  return jobs;
}

void TTranscodeJobList::SuspendAll() {
  for (TTranscodeJob* job : Snapshot()) {
    // Only running, unpaused jobs are paused; ResumeAll then resumes only the jobs that are
    // paused.
    if (job->Running() && !job->Paused()) job->PauseJob();
  }
}

void TTranscodeJobList::ResumeAll() {
  for (TTranscodeJob* job : Snapshot()) {
    if (job->Paused()) job->ResumeJob();
  }
}

void TTranscodeJobList::StopAll(bool wait) {
  // Every running job is asked before any is awaited: stopped one after another, each would go
  // on encoding (and slow the one awaited) until all before it had ended. The jobs that never
  // ran end afterwards, in their order, as before.
  const auto jobs = Snapshot();
  for (TTranscodeJob* job : jobs) {
    if (job->Running()) job->StopJob(false);
  }
  for (TTranscodeJob* job : jobs) job->TerminateJob(wait);
}

void TTranscodeJobList::StopRunning() {
  for (TTranscodeJob* job : Snapshot()) {
    if (job->Running()) job->StopJob(false);
  }
}

void TTranscodeJobList::SetPreviewFlags(uint8_t flags) {
  for (TTranscodeJob* job : Snapshot()) job->SetPreviewFlags(flags);
}

}  // namespace marten
