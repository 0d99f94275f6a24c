/*
 * Adds files to the list one per timer tick. Add appends a selection to a queue and starts a
 * zero-interval single-shot timer; each Step takes the next path of the front selection, re-arms
 * the timer while paths remain, and calls AddOne. AddOne checks the file, has the converter take
 * it as a temporary task to probe it, and appends a job record to the model. Refusal reasons
 * gather in refused_ and are shown in one warning once the selection's last file is handled.
 * selectionDone is then emitted, and idle as well when the queue is empty.
 */
#include "mainwindow/FileAdder.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <utility>

#include "codec/CodecLogger.h"
#include "codec/UnicodeProtocol.h"
#include "profiles/IniFile.h"
#include "profiles/OutputNaming.h"
#include "profiles/ProfileCatalogue.h"
#include "profiles/TaskPlanning.h"

namespace marten {

QString FileRefusal(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) return QStringLiteral("the file is not there");
  // A pipe or a device gives its data once (and a pipe without a writer would block the window),
  // while every task reads its file from the start.
  if (!info.isFile()) return QStringLiteral("not a plain file");
  // Opening the file proves read access before the size test, so an unreadable empty file reports
  // the read error rather than its emptiness.
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return QStringLiteral("the file cannot be read (%1)").arg(file.errorString());
  }
  if (info.size() == 0) return QStringLiteral("the file is empty");
  return {};
}

QString RefusedFilesText(const QStringList& refused, int shown) {
  QString text = refused.size() == 1
                     ? QStringLiteral("This file was not added:\n\n")
                     : QStringLiteral("These %1 files were not added:\n\n").arg(refused.size());
  // With 15 refused names and shown 12, twelve lines are listed and the tail says 3 more.
  const int count = std::min<int>(shown, static_cast<int>(refused.size()));
  for (int i = 0; i < count; ++i) text += refused[i] + QLatin1Char('\n');
  if (refused.size() > count) {
    text += QStringLiteral("... and %1 more; the log (File > Show Log) names them all.\n")
                .arg(refused.size() - count);
  }
  // Trimming drops the newline left after the last line.
  return text.trimmed();
}

TFileAdder::TFileAdder(TFilesModel& files, TCustomMediaConverter& converter,
                       const TGlobalObject& global, TMessageService& messages, QObject* parent)
    : QObject(parent), files_(files), converter_(converter), global_(global), messages_(messages) {
  // A zero interval lets each Step run only after pending events, so painting and input are
  // handled between files.
  timer_.setSingleShot(true);
  timer_.setInterval(0);
  connect(&timer_, &QTimer::timeout, this, &TFileAdder::Step);
}

void TFileAdder::Add(const QStringList& selection) {
  if (selection.isEmpty()) return;
  TSelection queued;
  queued.Files = selection;
  queue_.push_back(std::move(queued));
  // Restarting a running timer still leaves a single Step pending, so a second Add does not double
  // the pace.
  timer_.start();
}

void TFileAdder::Cancel() {
  // Busy is read before the queue is cleared, so idle is emitted only when something was actually
  // dropped.
  const bool wasBusy = Busy();
  queue_.clear();
  timer_.stop();
  if (wasBusy) emit idle();
}

void TFileAdder::Start(TSelection& selection) {
  selection.Started = true;
  converter_.ClearTasks();
  // The format code is read once per selection, from its first file, so a profile changed
  // mid-selection applies only to the next one; code 1 is used when the setting is absent.
  const int code = global_.Settings().ReadInteger(kSettingsSection, "FormatCode", 1);
  selection.Extension = ProfileExtension(global_, code);
  selection.ZoomMode = ProfileFitMode(global_, code);
}

void TFileAdder::Step() {
  if (queue_.empty()) return;
  TSelection& selection = queue_.front();
  // Next advances before the file is handled, so a file that throws is not tried again.
  const int addIndex = selection.Next++;
  const QString path = selection.Files[addIndex];
  const bool last = selection.Next >= selection.Files.size();
  // Scheduled first: a file that raises an error does not stop the ones after it.
  if (!last || queue_.size() > 1) timer_.start();
  if (!selection.Started) Start(selection);
  // A copy, because popping the last file's selection destroys the object the reference points at.
  const TSelection current = selection;
  // Popped before AddOne, so finish sees an empty queue and can emit idle.
  if (last) queue_.pop_front();
  auto finish = [this, last] {
    if (!last) return;
    // Taking the list leaves refused_ empty for the next selection.
    const QStringList refused = std::exchange(refused_, {});
    if (!refused.isEmpty()) ReportRefused(refused);
    emit selectionDone();
    if (queue_.empty()) emit idle();
  };
  try {
    const QString why = AddOne(path, addIndex, current);
    if (!why.isEmpty()) {
      refused_ << QFileInfo(path).fileName() + QStringLiteral(": ") + why;
      TLogOrigin origin("add " + QFileInfo(path).fileName().toStdString());
      CodecLogFmt(nullptr, llWarning, "%s was not added: %s", path.toUtf8().constData(),
                  why.toUtf8().constData());
    }
  } catch (...) {
    // The error goes on to the application's handler; the selection still ends.
    finish();
    throw;
  }
  finish();
}

QString TFileAdder::AddOne(const QString& path, int addIndex, const TSelection& selection) {
  const QFileInfo info(path);
  // Folders and paths already in the model return an empty reason, so they are skipped without a
  // warning.
  if (info.isDir() || files_.Contains(path)) return {};
  if (QString why = FileRefusal(path); !why.isEmpty()) return why;
  const std::string source = path.toStdString();
  TInputOptions input;
  input.FileName = LocalFileName(source);
  // A negative task index means the converter could not open the file; its last error gives the
  // reason.
  const int task = converter_.AddTask(input.FileName, &input);
  if (task < 0) {
    // The message names the file already shown before it.
    QString why = QString::fromStdString(converter_.LastError());
    // A message starting with "name: " for either form of the path loses that prefix, since the
    // warning line already begins with the file's name.
    for (const QString& name : {path, QString::fromStdString(input.FileName)}) {
      if (why.startsWith(name + QStringLiteral(": "))) why = why.mid(name.size() + 2);
    }
    return QStringLiteral("not a video or sound file this program can read (%1)").arg(why);
  }
  TMediaProbe* probe = converter_.TaskProbe(task, 0);
  // A null probe lets the file through; only a probe reporting no video and no audio stream
  // refuses it.
  if (probe && probe->VideoStreamCount() <= 0 && probe->AudioStreamCount() <= 0) {
    converter_.RemoveTask(task);
    converter_.ClearTasks();
    return QStringLiteral("it holds no picture and no sound");
  }
  // The proposed output takes the source's name with "_ipod." and the profile's extension.
  const std::string dest =
      MakeOutputPath(global_, messages_, source, "_ipod." + selection.Extension);

  auto record = std::make_unique<TlvFilesRecord>();
  record->AddIndex = addIndex;
  record->SourceFile = source;
  record->DestFile = dest;
  if (probe) {
    TFileStreamInfo stream;
    probe->GetFileStreamInfo(stream);
    // Divided by 1,000,000 and truncated to whole seconds: a Duration of 90,500,000 gives 90.
    record->DurationSec = static_cast<int32_t>(stream.Duration / 1000000);
  }
  record->ZoomMode = selection.ZoomMode;
  // Rows have no task between batches.
  converter_.RemoveTask(task);
  converter_.ClearTasks();
  // Append returns the new row's index, which rowAdded carries.
  emit rowAdded(files_.Append(std::move(record)));
  return {};
}

void TFileAdder::ReportRefused(const QStringList& refused) {
  TMessage message;
  message.Title = global_.ProductTitle();
  message.Text = RefusedFilesText(refused).toStdString();
  message.Icon = miWarning;
  messages_.Show(message);
}

}  // namespace marten
