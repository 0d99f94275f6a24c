#include "mainwindow/SavedQueue.h"

#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <filesystem>

#include "mainwindow/FilesModel.h"

namespace marten {

namespace fs = std::filesystem;

namespace {

QString Str(const std::string& s) {
  return QString::fromStdString(s);
}

}  // namespace

TSavedQueue::TSavedQueue(TFilesModel& files, std::string file,
                         std::function<TRowBatch(int)> batchOfRow, std::function<int()> formatCode,
                         QObject* parent)
    : QObject(parent),
      files_(files),
      file_(std::move(file)),
      batchOfRow_(std::move(batchOfRow)),
      formatCode_(std::move(formatCode)) {
  pending_.setSingleShot(true);
  pending_.setInterval(0);
  connect(&pending_, &QTimer::timeout, this, &TSavedQueue::Save);
  connect(&files_, &QAbstractItemModel::rowsInserted, this, &TSavedQueue::Changed);
  connect(&files_, &QAbstractItemModel::rowsRemoved, this, &TSavedQueue::Changed);
  connect(&files_, &QAbstractItemModel::modelReset, this, &TSavedQueue::Changed);
  connect(&files_, &QAbstractItemModel::dataChanged, this, &TSavedQueue::Changed);
}

void TSavedQueue::Changed() {
  if (!discarded_) pending_.start();
}

void TSavedQueue::Save() {
  pending_.stop();
  if (discarded_) return;
  if (files_.Count() == 0) {
    QFile::remove(Str(file_));
    return;
  }
  std::vector<QJsonObject> rows;
  rows.reserve(static_cast<size_t>(files_.Count()));
  for (int row = 0; row < files_.Count(); ++row) {
    rows.push_back(SavedRowToJson(*files_.Record(row), files_.Checked(row),
                                  batchOfRow_ ? batchOfRow_(row) : TRowBatch{},
                                  files_.Text(row, fcTrimmedLength), files_.Text(row, fcProgress)));
  }
  const QByteArray text = SavedListText(formatCode_ ? formatCode_() : 0, rows);
  // Written aside and renamed over the old one: a kill half way leaves the previous list.
  std::error_code ec;
  fs::create_directories(fs::path(file_).parent_path(), ec);
  QSaveFile out(Str(file_));
  if (!out.open(QIODevice::WriteOnly)) return;
  out.write(text);
  out.commit();
}

void TSavedQueue::Discard() {
  discarded_ = true;
  pending_.stop();
  QFile::remove(Str(file_));
}

std::vector<std::string> TSavedQueue::Restore(TSavedList& list, TFilesModel& files) {
  constexpr size_t kNamedMissing = 20;
  std::vector<std::string> lines;
  size_t missing = 0;
  QSet<QString> listed;
  for (int row = 0; row < files.Count(); ++row) listed.insert(files.Caption(row));
  for (TSavedRow& saved : list.Rows) {
    std::error_code ec;
    const QString source = Str(saved.Record->SourceFile);
    if (listed.contains(source)) continue;
    if (!fs::exists(saved.Record->SourceFile, ec)) {
      if (++missing <= kNamedMissing) {
        lines.push_back(saved.Record->SourceFile + ": not found; left out of the list");
      }
      continue;
    }
    listed.insert(source);
    const bool done = saved.Batch.Run == rrDone;
    const bool interrupted = saved.Batch.Run == rrQueued;
    const int row = files.Append(std::move(saved.Record));
    files.SetChecked(row, saved.Checked && !done);
    if (!saved.TrimmedText.isEmpty()) files.SetTrimmedText(row, saved.TrimmedText);
    // An interrupted task's percentage would read as if it went on.
    if (!interrupted) files.SetProgressText(row, saved.ProgressText);
  }
  if (missing > kNamedMissing) {
    lines.push_back(std::to_string(missing - kNamedMissing) +
                    " more files of the saved list were not found; left out of the list");
  }
  if (list.RowsLeftOut > 0) {
    lines.push_back(std::to_string(list.RowsLeftOut) +
                    " rows of the saved list name no file; left out of the list");
  }
  return lines;
}

}  // namespace marten
