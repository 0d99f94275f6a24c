// The file list kept on disk while the application runs, so that a crash or a kill does not lose
// it: every row with its edits, its check box and how far the batch got with it, and the chosen
// profile. A normal close removes the file; finding it at the next start means the last session
// ended abnormally, and the list can be restored from it.
//
// Threads: GUI thread only.
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jobrecord/FilesRecord.h"

namespace marten {

class TFilesModel;
class TGlobalObject;

// How far a batch got with a row.
enum TRowRun {
  rrNone,    // not in a running batch
  rrQueued,  // waiting or converting; its output name is taken
  rrDone,    // converted
  rrFailed,
  rrStopped,  // stopped by the user; the stop has dealt with its output
};

QJsonObject RecordToJson(const TlvFilesRecord& record);
std::unique_ptr<TlvFilesRecord> RecordFromJson(const QJsonObject& json);

struct TSavedRow {
  std::unique_ptr<TlvFilesRecord> Record;
  bool Checked = true;
  TRowRun Run = rrNone;
  QString TrimmedText;
  QString ProgressText;
};

struct TSavedList {
  int FormatCode = 0;
  std::vector<TSavedRow> Rows;
};

// The list of the process pid, beside the settings file.
std::string SavedListFile(const TGlobalObject& global, int64_t pid);
// The lists left by processes that no longer run, newest first.
std::vector<std::string> OrphanedSavedLists(const TGlobalObject& global);

// Reads a saved list; nothing when the file is absent or unreadable.
std::optional<TSavedList> ReadSavedList(const std::string& file);

class TSavedQueue : public QObject {
  Q_OBJECT

 public:
  // runOfRow tells how far the batch got with a row; formatCode gives the chosen profile.
  TSavedQueue(TFilesModel& files, std::string file, std::function<TRowRun(int)> runOfRow,
              std::function<int()> formatCode, QObject* parent);

  const std::string& File() const { return file_; }

  // Something the list does not signal changed (a row's edits, the batch's state): the file is
  // written in the next turn of the event loop, once for all changes made meanwhile.
  void Changed();
  // Writes the file now (atomically), or removes it when the list is empty.
  void Save();
  // A normal end: the file goes and nothing is written any more.
  void Discard();

  // The outputs the saved batch left: an output a task was writing when the session ended is
  // kept when it holds data, as after a stop, and removed when it is empty (a name taken for a
  // task that never started). Gives the log lines that say what was done.
  static std::vector<std::string> SettleOutputs(const TSavedList& list);
  // Appends the saved rows whose source still exists (done rows unchecked, so that Start goes on
  // with the rest); gives the log lines for rows left out.
  static std::vector<std::string> Restore(TSavedList& list, TFilesModel& files);

 private:
  TFilesModel& files_;
  std::string file_;
  std::function<TRowRun(int)> runOfRow_;
  std::function<int()> formatCode_;
  QTimer pending_;
  bool discarded_ = false;
};

}  // namespace marten
