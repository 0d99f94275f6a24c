// Adding files to the list: each file is opened and probed through the converter, checked
// against the rows already there, given its proposed output name and its job record. One file
// is handled per turn of the event loop, so the window keeps painting and answering while a
// long selection is probed; selections arriving meanwhile wait their turn.
#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <string>

#include "converter/MediaConverter.h"
#include "mainwindow/FilesModel.h"
#include "profiles/GlobalObject.h"
#include "profiles/MessageService.h"

namespace marten {

// Why a file cannot be a row, from what the file system says: not a plain file, empty,
// unreadable; empty when nothing stands against it.
QString FileRefusal(const QString& path);
// The warning that names refused files ("name: reason" each), at most `shown` of them.
QString RefusedFilesText(const QStringList& refused, int shown = 12);

class TFileAdder : public QObject {
  Q_OBJECT

 public:
  TFileAdder(TFilesModel& files, TCustomMediaConverter& converter, const TGlobalObject& global,
             TMessageService& messages, QObject* parent = nullptr);

  // Queues one selection in its order; AddIndex counts its files from 0. Folders and rows already
  // in the list (same path, same letter case) are skipped; files that cannot be converted
  // (empty, unreadable, no media, no picture and no sound) are skipped too, logged, and named
  // with their reasons in one warning once the selection is handled.
  void Add(const QStringList& selection);
  bool Busy() const { return !queue_.empty(); }
  // Forgets every file not handled yet.
  void Cancel();

 signals:
  void rowAdded(int row);
  void selectionDone();  // the last file of a selection was handled
  void idle();           // nothing is queued any more

 private:
  struct TSelection {
    QStringList Files;
    int Next = 0;
    bool Started = false;
    std::string Extension;
    std::string ZoomMode;
  };

  void Step();
  void Start(TSelection& selection);
  // The reason a file is not added; empty when it was added or is skipped silently.
  QString AddOne(const QString& path, int addIndex, const TSelection& selection);
  void ReportRefused(const QStringList& refused);

  TFilesModel& files_;
  TCustomMediaConverter& converter_;
  const TGlobalObject& global_;
  TMessageService& messages_;
  std::deque<TSelection> queue_;
  QStringList refused_;  // "name: reason" of the selection being handled, in its order
  QTimer timer_;
};

}  // namespace marten
