// The file list of the main window kept on disk (see SavedList.h): written in the next turn of
// the event loop after a change, and restored into the list.
//
// Threads: GUI thread only.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "savedlist/SavedList.h"

namespace marten {

class TFilesModel;

class TSavedQueue : public QObject {
  Q_OBJECT

 public:
  // batchOfRow tells how far the batch got with a row; formatCode gives the chosen profile.
  TSavedQueue(TFilesModel& files, std::string file, std::function<TRowBatch(int)> batchOfRow,
              std::function<int()> formatCode, QObject* parent);

  const std::string& File() const { return file_; }

  // Something the list does not signal changed (a row's edits, the batch's state): the file is
  // written in the next turn of the event loop, once for all changes made meanwhile.
  void Changed();
  // Writes the file now (atomically), or removes it when the list is empty.
  void Save();
  // A normal end: the file goes and nothing is written any more.
  void Discard();

  // Appends the saved rows whose source still exists (done rows unchecked, so that Start goes on
  // with the rest); gives the log lines for rows left out, a few by name and the rest counted.
  static std::vector<std::string> Restore(TSavedList& list, TFilesModel& files);

 private:
  TFilesModel& files_;
  std::string file_;
  std::function<TRowBatch(int)> batchOfRow_;
  std::function<int()> formatCode_;
  QTimer pending_;
  bool discarded_ = false;
};

}  // namespace marten
