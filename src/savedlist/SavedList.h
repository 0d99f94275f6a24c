// The file list kept on disk while the application runs, so that a crash or a kill does not lose
// it: every row with its edits, its check box and how far the batch got with it, and the chosen
// profile. A normal close removes the file; finding it at the next start means the last session
// ended abnormally, and the list can be restored from it. This is the file and its rules without
// the window's list: what is written, what is read back from a file anyone may have put there,
// which lists are left behind and what of a batch's outputs may be given back.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/ProcessIdentity.h"
#include "jobrecord/FilesRecord.h"
#include "profiles/OutputNaming.h"

namespace marten {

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
// Values beyond what the windows set (a list someone else wrote) are brought into their ranges.
std::unique_ptr<TlvFilesRecord> RecordFromJson(const QJsonObject& json);

// How far a batch got with a row and, while its task waits or runs, the output file the batch
// made for it (the name it took).
struct TRowBatch {
  TRowRun Run = rrNone;
  std::optional<TMadeFile> Output;
};

struct TSavedRow {
  std::unique_ptr<TlvFilesRecord> Record;
  bool Checked = true;
  TRowBatch Batch;
  QString TrimmedText;
  QString ProgressText;
};

struct TSavedList {
  int FormatCode = 0;
  TProcessMark Writer;  // the session that wrote it
  std::vector<TSavedRow> Rows;
  int RowsLeftOut = 0;  // rows without a usable source path
};

// The largest list read: about 150,000 rows of edited files.
inline constexpr int64_t kMaxSavedListBytes = 128 << 20;

// The list of the process pid, beside the settings file.
std::string SavedListFile(const TGlobalObject& global, int64_t pid);
// The lists left by sessions that no longer run, newest first. Only regular files count: what
// else bears such a name is left alone.
std::vector<std::string> OrphanedSavedLists(const TGlobalObject& global);

// Reads a saved list, which may come from anyone: nothing (with why) when it is not a regular
// file, larger than kMaxSavedListBytes or not a list; rows without an absolute source path are
// left out.
std::optional<TSavedList> ReadSavedList(const std::string& file, std::string* why = nullptr);

// Moves a left-over list out of the way before it is offered, under a name no start looks at:
// should restoring it stop the program, the next start does not stumble over it again. Gives
// the new name; empty when another start took the list first.
std::string SetSavedListAside(const std::string& file);

// One row as the file keeps it.
QJsonObject SavedRowToJson(const TlvFilesRecord& record, bool checked, const TRowBatch& batch,
                           const QString& trimmedText, const QString& progressText);
// The file's text: the rows with the chosen profile and this session's mark.
QByteArray SavedListText(int formatCode, const std::vector<QJsonObject>& rows);

// The outputs the saved batch made, once the user has answered: an output a task was writing
// when the session ended is kept when it holds data, as after a stop, and removed when it is
// empty (a name taken for a task that never started). Only the very file the batch made is
// touched: a file under the same name that is another (the list may name anything) stays.
// Gives the log lines that say what was done.
std::vector<std::string> SettleSavedOutputs(const TSavedList& list);

}  // namespace marten
