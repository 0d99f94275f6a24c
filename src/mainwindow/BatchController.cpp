#include "mainwindow/BatchController.h"

#include <QCheckBox>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "app/ConverterAdapter.h"
#include "app/QtPreviewWindow.h"
#include "codec/CodecLogger.h"
#include "dialogs/ProgressWindow.h"
#include "editing/QtWaterMarkRenderer.h"
#include "jobrecord/FilesRecord.h"
#include "mainwindow/FilesModel.h"
#include "profiles/DeviceLimits.h"
#include "profiles/IniFile.h"
#include "profiles/ProfileCatalogue.h"
#include "profiles/TaskPlanning.h"
#include "profiles/WorkerPriority.h"

namespace marten {

namespace {

std::string RefusalText(const TPlanRefusal& refusal) {
  if (refusal.Kind == prCropWithoutPicture) return "a crop needs a picture to cut";
  return "the crop leaves nothing of the " + std::to_string(refusal.Width) + "x" +
         std::to_string(refusal.Height) + " picture";
}

// The output has something in it (the claim made it empty).
bool HasContent(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return !ec && size > 0;
}

// Closes the probe however the planning of a row ends.
struct TProbeCloser {
  TMediaProbe& Probe;
  ~TProbeCloser() { Probe.Close(); }
};

// The row's effects and watermarks, copied for the task's worker.
TFrameDecor DecorOf(const TlvFilesRecord& record, int rotation) {
  TFrameDecor decor;
  decor.Rotation = rotation;
  decor.Effects = {record.Brightness, record.Contrast, record.Saturation, record.Exposure};
  for (const auto& mark : record.WaterMarks) {
    if (mark) decor.WaterMarks.push_back(*mark);
  }
  return decor;
}

}  // namespace

TBatchController::TBatchController(TCustomMediaConverter& converter, TFilesModel& files,
                                   const TGlobalObject& global, const TServices& services,
                                   std::function<void()> stopPlayer, QWidget* window)
    : QObject(window),
      converter_(converter),
      files_(files),
      global_(global),
      services_(services),
      stopPlayer_(std::move(stopPlayer)),
      window_(window) {
  converter_.SetPreviewBitmap(true);
  converter_.SetTriggerEventInMainThread(true);
  converter_.SetProgressInterval(500);
  converter_.SetPreviewWindowFactory(MakeQtPreviewWindow);
  adapter_ = new TConverterAdapter(converter_, this);
  drawing_ = std::make_shared<TConversionDrawing>(std::make_shared<TQtWaterMarkRenderer>());
  // CCAVCCustomHook: in the task's worker thread. A picture it leaves alone is not copied back.
  converter_.SetOnCustomHook([drawing = drawing_](TCustomMediaConverter*, PHookInfo info) {
    if (info->Bitmap) info->Update = drawing->Draw(info->TaskIndex, *info->Bitmap, info->PTS);
  });
  connect(adapter_, &TConverterAdapter::progress, this, &TBatchController::CCAVCProgress);
  connect(adapter_, &TConverterAdapter::previewPicture, this,
          [this](int task, const QImage& picture) { CCAVCPreviewBitmap(task, picture); });
  connect(adapter_, &TConverterAdapter::terminated, this, &TBatchController::CCAVCTerminate);
  wallClock_.start();
  queueTimer_.setInterval(0);
  connect(&queueTimer_, &QTimer::timeout, this, &TBatchController::QueueNext);
}

TBatchController::~TBatchController() = default;

void TBatchController::Start() {
  if (running_) return;
  ApplyWorkerPriority(converter_, global_);
  const int checked = files_.CheckedCount();
  if (checked == 0) {
    services_.Messages.Warning(kNoCheckedFile);
    return;
  }
  pendingRows_.clear();
  for (int row = 0; row < files_.Count(); ++row) {
    if (files_.Checked(row)) pendingRows_.push_back(row);
  }
  nextPending_ = 0;
  rowOfTask_.clear();
  checkOfTask_.clear();
  rowOfTask_.reserve(pendingRows_.size());
  outcomes_.clear();
  outputs_.clear();
  failedRows_ = 0;
  reportedTask_ = -1;
  // What the last batch said of the rows no longer holds.
  for (int row : pendingRows_) files_.SetNote(row, {});
  if (stopPlayer_) stopPlayer_();
  converter_.ClearTasks();
  drawing_->Clear();
  converter_.SetPreview(true);
  ShowProgressWindow();
  // Probing and queueing take tens of milliseconds a file: one file per turn of the event loop
  // keeps the windows drawn meanwhile. The modal progress window keeps the list as it is.
  queueTimer_.start();
}

void TBatchController::QueueNext() {
  if (!running_ || cancelled_) {
    // Closed before its tasks started: the names taken so far are given back.
    queueTimer_.stop();
    EndBatch();
    return;
  }
  try {
    if (nextPending_ < pendingRows_.size()) {
      const int row = pendingRows_[nextPending_++];
      try {
        QueueRow(row);
      } catch (const std::exception& e) {
        // One row that cannot run does not keep the others from running.
        RowFailed(row, e.what());
      }
      if (nextPending_ < pendingRows_.size()) return;
    }
    queueTimer_.stop();
    if (outcomes_.empty()) {
      EndBatch();
      return;
    }
    progress_->Run();
  } catch (...) {
    queueTimer_.stop();
    // For the application's error handler: nothing runs, the tasks queued so far give their
    // output names back and the list's buttons come back.
    running_ = false;
    converter_.ClearTasks();
    outcomes_.clear();
    outputs_.clear();
    if (progress_ && progress_->isVisible()) progress_->reject();
    emit batchEnded();
    throw;
  }
}

void TBatchController::QueueRow(int row) {
  TlvFilesRecord& record = *files_.Record(row);
  const std::string source = files_.Caption(row).toStdString();
  std::error_code ec;
  if (!std::filesystem::exists(source, ec)) {
    throw std::runtime_error("the file is no longer there (moved, renamed or deleted)");
  }

  TMediaProbe& probe = converter_.Probe();
  TProbeCloser closer{probe};
  if (!probe.LoadFile(source)) throw std::runtime_error(probe.LastError());
  const TSourceValues values = SourceValuesFromProbe(probe);
  const int code = global_.Settings().ReadInteger(kSettingsSection, "FormatCode", 1);
  // Taken now, so that another batch or marten-convert writing into the folder meanwhile
  // cannot choose the same name; given back when the task is not queued.
  TOutputClaim claim = ClaimProfileOutputPath(global_, services_.Messages, code, probe.FileName());
  const std::string output = claim.Path();
  // The profile's fit mode replaces one chosen in the crop window.
  record.ZoomMode = ProfileFitMode(global_, code);

  TFileEdits edits;
  edits.Trim = TTrimRange::FromStartAndLength(record.TrimStart, record.TrimLength);
  const TCropBands crop{record.CropTop, record.CropBottom, record.CropLeft, record.CropRight};
  if (crop.Any()) edits.Crop = crop;
  edits.FrameHook = !IsNeutral(record);
  const TTaskPlan plan =
      PlanProfileTask(global_, services_.Messages, code, values, edits, source, output);
  if (plan.Refusal) throw std::runtime_error(RefusalText(plan.Refusal));

  const int index = converter_.AddTask(source, &plan.Input);
  if (index < 0) throw std::runtime_error(converter_.LastError());
  if (!converter_.SetOutputFile(index, output, &plan.Output)) {
    const std::string why = converter_.LastError();
    converter_.RemoveTask(index);  // task k stays the k-th queued row
    throw std::runtime_error(why);
  }
  claim.Keep();
  rowOfTask_.push_back(row);
  outputs_.push_back(claim.Made());
  if (edits.FrameHook) drawing_->SetTask(index, DecorOf(record, values.Rotation));
  // The list shows where the file goes, which the proposal made when it was added may not be.
  files_.SetDestination(row, output);
  files_.ClearDeviceMark(row);
  checkOfTask_.emplace_back(code, output);
  outcomes_.push_back(toWaiting);
}

void TBatchController::RowFailed(int row, const std::string& reason) {
  ++failedRows_;
  const QString why = QString::fromStdString(reason);
  files_.SetProgressText(row, QStringLiteral("Failed"));
  files_.SetNote(row, QStringLiteral("Failed: ") + why);
  const QString caption = files_.Caption(row);
  TLogOrigin origin("batch " + QFileInfo(caption).fileName().toStdString());
  CodecLogFmt(nullptr, llError, "%s was not converted: %s", caption.toUtf8().constData(),
              reason.c_str());
}

void TBatchController::TaskStopped(int row) {
  const TlvFilesRecord* record = files_.Record(row);
  const std::string output = record ? record->DestFile : std::string();
  const bool written = !output.empty() && HasContent(output);
  files_.SetProgressText(row, QStringLiteral("Cancelled"));
  const QString caption = files_.Caption(row);
  TLogOrigin origin("batch " + QFileInfo(caption).fileName().toStdString());
  if (!written) {
    files_.SetNote(row, QStringLiteral("Cancelled before any output was written"));
    CodecLogFmt(nullptr, llWarning, "%s: cancelled before any output was written",
                caption.toUtf8().constData());
    return;
  }
  // Kept for whoever wants the part already converted, but it must not pass for a whole file.
  const QString path = QString::fromStdString(output);
  files_.SetNote(row, QStringLiteral("Cancelled: the incomplete output %1 is kept").arg(path));
  CodecLogFmt(nullptr, llWarning, "%s: cancelled; the incomplete output %s is kept",
              caption.toUtf8().constData(), output.c_str());
}

void TBatchController::ShowProgressWindow() {
  if (!progress_) {
    progress_ = new TfrmProgress(converter_, previewFrame_, global_, services_.Messages, window_);
    connect(progress_, &TfrmProgress::pausedChanged, this, [this](bool paused) {
      // The time spent paused does not count in the speed.
      rateTask_ = -1;
      emit pausedChanged(paused);
    });
    connect(progress_, &QDialog::rejected, this, [this] {
      if (running_) cancelled_ = true;
    });
  }
  previewFrame_ = QImage();
  cancelled_ = false;
  rateTask_ = -1;
  running_ = true;
  progress_->ShowPreparing();
  emit batchStarted();
}

int TBatchController::RowOf(int taskIndex) const {
  // Only queued tasks: a Start that failed half way leaves a row without a task.
  if (taskIndex < 0 || taskIndex >= static_cast<int>(outcomes_.size())) return -1;
  const int row = rowOfTask_[static_cast<size_t>(taskIndex)];
  return row < files_.Count() ? row : -1;
}

TRowBatch TBatchController::BatchOfRow(int row) const {
  for (size_t task = 0; task < outcomes_.size(); ++task) {
    if (rowOfTask_[task] != row) continue;
    switch (outcomes_[task]) {
      case toFinished:
        return {rrDone, {}};
      case toFailed:
        return {rrFailed, {}};
      case toStopped:
        return {rrStopped, {}};
      // After the batch, the names of tasks that never ran are given back: none is ours.
      case toWaiting:
        if (!running_) return {};
        return {rrQueued, task < outputs_.size() ? outputs_[task] : std::nullopt};
    }
  }
  return {};
}

void TBatchController::CCAVCProgress(const TProgressInfo& info) {
  const int row = RowOf(info.TaskIndex);
  if (row < 0) return;
  TProgressTexts texts =
      ProgressTextsOf(info, static_cast<int>(rowOfTask_.size()), files_.Caption(row));
  reportedTask_ = std::max(reportedTask_, info.TaskIndex);
  if (info.TaskIndex != rateTask_) {
    rate_.Restart();
    rateTask_ = info.TaskIndex;
  }
  rate_.Add(info.CurrentDuration, wallClock_.elapsed());
  texts.Speed = SpeedText(rate_.Speed());
  texts.TimeLeft = TimeLeftText(rate_.RemainingUs(info.CurrentDuration, info.TotalDuration));
  if (texts.Percent >= 0) files_.SetProgressText(row, PercentText(texts.Percent));
  if (progress_) progress_->ShowProgress(texts);
}

void TBatchController::CCAVCPreviewBitmap(int taskIndex, const QImage& picture) {
  if (RowOf(taskIndex) < 0 || picture.width() <= 0 || picture.height() <= 0) return;
  previewFrame_ = picture;
}

void TBatchController::CCAVCTerminate(const TTerminateInfo& info) {
  if (info.TaskIndex < 0) {
    EndBatch();
    return;
  }
  const int row = RowOf(info.TaskIndex);
  if (row < 0) return;
  TTaskOutcome& outcome = outcomes_[static_cast<size_t>(info.TaskIndex)];
  if (!info.Finished) {
    // Stopped: the running task says so and names what it left; one that never started keeps
    // its row as it was.
    // A task has one end: a stop reported after it finished changes nothing.
    if (outcome != toWaiting) return;
    outcome = toStopped;
    if (info.TaskIndex <= reportedTask_ || HasContent(files_.Record(row)->DestFile)) {
      TaskStopped(row);
    }
    return;
  }
  if (info.Failed) {
    // A failed conversion is not shown as done; why it failed goes to its row and the log.
    outcome = toFailed;
    const std::string why = info.ErrorMessage.empty() ? "the conversion failed" : info.ErrorMessage;
    files_.SetProgressText(row, QStringLiteral("Failed"));
    files_.SetNote(row, QStringLiteral("Failed: ") + QString::fromStdString(why));
    const QString caption = files_.Caption(row);
    TLogOrigin origin("batch " + QFileInfo(caption).fileName().toStdString());
    CodecLogFmt(nullptr, llError, "%s: %s", caption.toUtf8().constData(), why.c_str());
  } else {
    outcome = toFinished;
    files_.SetProgressText(row, PercentText(100));
    if (progress_) progress_->SetBar(100);
    CheckOutput(row, info.TaskIndex);
  }
  if (info.TaskIndex + 1 != static_cast<int>(rowOfTask_.size()) || !progress_) return;
  if (progress_->ckOpen->isChecked()) emit openOutputFolder();
  if (progress_->ckShutDown->isChecked()) services_.Desktop.PowerOff();
}

void TBatchController::CheckOutput(int row, int taskIndex) {
  if (taskIndex >= static_cast<int>(checkOfTask_.size())) return;
  const auto& [code, output] = checkOfTask_[static_cast<size_t>(taskIndex)];
  const TDeviceLimits* limits = TDeviceLimitsTable::Delivered().ForProfile(code);
  if (!limits) return;
  std::string error;
  const std::optional<TOutputFacts> facts = ReadOutputFacts(output, false, error);
  TDeviceVerdict verdict;
  if (facts) {
    verdict = CheckAgainstLimits(*facts, *limits);
  } else {
    verdict.Fits = false;
    verdict.DeviceName = limits->Name;
    verdict.Broken.push_back("cannot be read back: " + error);
  }
  files_.SetDeviceMark(row, verdict.Fits, QString::fromStdString(verdict.Text()));
  CodecLogFmt(nullptr, verdict.Fits ? llInfo : llWarning, "%s: %s",
              files_.Caption(row).toUtf8().constData(), verdict.Text().c_str());
}

void TBatchController::EndBatch() {
  if (!running_) return;
  running_ = false;
  emit batchEnded();
  converter_.ClearTasks();
  if (progress_ && progress_->isVisible()) progress_->accept();
  if (cancelled_) return;
  int converted = 0;
  for (TTaskOutcome outcome : outcomes_) converted += outcome == toFinished ? 1 : 0;
  const int total = static_cast<int>(outcomes_.size()) + failedRows_;
  services_.Desktop.Notify(QString::fromStdString(global_.ProductTitle()),
                           BatchSummaryText(converted, total - converted, total));
}

void TBatchController::Pause() {
  if (running_ && !queueTimer_.isActive() && progress_) progress_->btnPauseClick();
}

void TBatchController::Resume() {
  if (running_ && progress_) progress_->btnResumeClick();
}

}  // namespace marten
