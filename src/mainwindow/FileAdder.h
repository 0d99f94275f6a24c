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

class TFileAdder : public QObject {
  Q_OBJECT

 public:
  TFileAdder(TFilesModel& files, TCustomMediaConverter& converter, const TGlobalObject& global,
             TMessageService& messages, QObject* parent = nullptr);

  // Queues one selection in its order; AddIndex counts its files from 0. Folders, rows already
  // in the list (same path, same letter case) and files the converter cannot open are skipped
  // without a message.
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
  void AddOne(const QString& path, int addIndex, const TSelection& selection);

  TFilesModel& files_;
  TCustomMediaConverter& converter_;
  const TGlobalObject& global_;
  TMessageService& messages_;
  std::deque<TSelection> queue_;
  QTimer timer_;
};

}  // namespace marten
