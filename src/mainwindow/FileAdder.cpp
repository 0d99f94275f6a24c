#include "mainwindow/FileAdder.h"

#include <QFileInfo>
#include <filesystem>
#include <memory>

#include "codec/UnicodeProtocol.h"
#include "profiles/IniFile.h"
#include "profiles/OutputNaming.h"
#include "profiles/ProfileCatalogue.h"
#include "profiles/TaskPlanning.h"

namespace marten {

TFileAdder::TFileAdder(TFilesModel& files, TCustomMediaConverter& converter,
                       const TGlobalObject& global, TMessageService& messages, QObject* parent)
    : QObject(parent), files_(files), converter_(converter), global_(global), messages_(messages) {
  timer_.setSingleShot(true);
  timer_.setInterval(0);
  connect(&timer_, &QTimer::timeout, this, &TFileAdder::Step);
}

void TFileAdder::Add(const QStringList& selection) {
  if (selection.isEmpty()) return;
  TSelection queued;
  queued.Files = selection;
  queue_.push_back(std::move(queued));
  timer_.start();
}

void TFileAdder::Cancel() {
  const bool wasBusy = Busy();
  queue_.clear();
  timer_.stop();
  if (wasBusy) emit idle();
}

void TFileAdder::Start(TSelection& selection) {
  selection.Started = true;
  converter_.ClearTasks();
  const int code = TIniFile(global_.SettingsFile()).ReadInteger(kSettingsSection, "FormatCode", 1);
  selection.Extension = ProfileExtension(global_, code);
  selection.ZoomMode = ProfileFitMode(global_, code);
}

void TFileAdder::Step() {
  if (queue_.empty()) return;
  TSelection& selection = queue_.front();
  const int addIndex = selection.Next++;
  const QString path = selection.Files[addIndex];
  const bool last = selection.Next >= selection.Files.size();
  // Scheduled first: a file that raises an error does not stop the ones after it.
  if (!last || queue_.size() > 1) timer_.start();
  if (!selection.Started) Start(selection);
  const TSelection current = selection;
  if (last) queue_.pop_front();
  auto finish = [this, last] {
    if (!last) return;
    emit selectionDone();
    if (queue_.empty()) emit idle();
  };
  try {
    AddOne(path, addIndex, current);
  } catch (...) {
    // The error goes on to the application's handler; the selection still ends.
    finish();
    throw;
  }
  finish();
}

void TFileAdder::AddOne(const QString& path, int addIndex, const TSelection& selection) {
  const QFileInfo info(path);
  if (info.isDir() || files_.Contains(path)) return;
  const std::string source = path.toStdString();
  // A pipe or a device gives its data once (and a pipe without a writer would block the window),
  // while every task reads its file from the start.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(source, ec)) return;
  const std::string dest =
      MakeOutputPath(global_, messages_, source, "_ipod." + selection.Extension);
  TInputOptions input;
  input.FileName = LocalFileName(source);
  const int task = converter_.AddTask(input.FileName, &input);
  if (task < 0) return;

  auto record = std::make_unique<TlvFilesRecord>();
  record->AddIndex = addIndex;
  record->SourceFile = source;
  record->DestFile = dest;
  if (TMediaProbe* probe = converter_.TaskProbe(task, 0)) {
    TFileStreamInfo stream;
    probe->GetFileStreamInfo(stream);
    record->DurationSec = static_cast<int32_t>(stream.Duration / 1000000);
  }
  record->ZoomMode = selection.ZoomMode;
  // Rows have no task between batches.
  converter_.RemoveTask(task);
  converter_.ClearTasks();
  emit rowAdded(files_.Append(std::move(record)));
}

}  // namespace marten
