// The main window's batch: Start turns every checked row of the file list into one task of the
// converter, in list order, and shows the progress window, whose appearance starts the run. The
// converter's events then update the row's "Progress" cell and the progress window; the end of
// the last task opens the output folder and powers the computer off when the progress window
// asks for it, and the end of the batch closes the progress window and says how it went in a
// desktop notification.
//
// Threads: everything here runs in the GUI thread. The converter's events reach it through a
// TConverterAdapter, which copies them on the converter's threads and emits them here, so no
// worker and no terminate thread ever touches a window.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "app/Services.h"
#include "converter/MediaConverter.h"
#include "dialogs/ProgressTexts.h"
#include "dialogs/ProgressWindow.h"
#include "editing/FrameDecoration.h"
#include "mainwindow/SavedQueue.h"
#include "profiles/GlobalObject.h"

class QWidget;

namespace marten {

class TConverterAdapter;
class TFilesModel;

class TBatchController : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kNoCheckedFile = "Please select a file by clicking the check box!";

  // stopPlayer stops the preview player before the tasks are queued. window owns the progress
  // window; the converter, the rows and the services outlive this object.
  TBatchController(TCustomMediaConverter& converter, TFilesModel& files,
                   const TGlobalObject& global, const TServices& services,
                   std::function<void()> stopPlayer, QWidget* window);
  ~TBatchController() override;

  // Shows the progress window, queues one task per checked row, one row per turn of the event
  // loop, and then starts them; returns at once. No checked row: a warning and nothing else. A
  // checked row whose file cannot be queued (gone, unreadable, a crop that leaves nothing) is
  // marked failed with its reason, logged, and the others go on; when none is left the batch
  // ends without running.
  void Start();

  // Entry k is the list row of task k; kept until the next Start.
  const std::vector<int>& RowOfTask() const { return rowOfTask_; }
  // True from the showing of the progress window to the batch's end.
  bool Running() const { return running_; }
  // The latest preview picture of the running task.
  const QImage& PreviewFrame() const { return previewFrame_; }
  // How far the batch got with a row and the output it made for it, for the saved list.
  TRowBatch BatchOfRow(int row) const;
  // Null until the first Start shows it.
  TfrmProgress* Progress() const { return progress_; }

  // The converter's events, as the adapter delivers them in the GUI thread.
  void CCAVCProgress(const TProgressInfo& info);
  void CCAVCPreviewBitmap(int taskIndex, const QImage& picture);
  void CCAVCTerminate(const TTerminateInfo& info);
  // Holds a finished output against its profile's device limits; marks the row and logs.
  void CheckOutput(int row, int taskIndex);

  // The main window's own Pause and Resume buttons act through the progress window.
  void Pause();
  void Resume();

 signals:
  // The progress window is shown and the tasks run: the list's buttons go off.
  void batchStarted();
  // The batch has ended: the list's buttons come back.
  void batchEnded();
  // Pause and Resume of the running batch, for the main window's own buttons.
  void pausedChanged(bool paused);
  // The last task has finished and "Open the output folder after conversion" is checked.
  void openOutputFolder();

 private:
  enum TTaskOutcome { toWaiting, toFinished, toFailed, toStopped };

  void QueueNext();
  void QueueRow(int row);
  void RowFailed(int row, const std::string& reason);
  void TaskStopped(int row);
  void ShowProgressWindow();
  int RowOf(int taskIndex) const;
  void EndBatch();

  TCustomMediaConverter& converter_;
  TFilesModel& files_;
  const TGlobalObject& global_;
  TServices services_;
  std::function<void()> stopPlayer_;
  QWidget* window_;
  TConverterAdapter* adapter_;
  QPointer<TfrmProgress> progress_;
  // What each task draws into its pictures: a copy of its row's effects and watermarks, taken
  // when the task is queued (the records may change later). Filled here; drawn by the workers
  // through the converter's hook (it has its own lock), which shares it.
  std::shared_ptr<TConversionDrawing> drawing_;

  std::vector<int> pendingRows_;  // the checked rows at Start
  size_t nextPending_ = 0;
  QTimer queueTimer_;  // runs while rows are being queued
  std::vector<int> rowOfTask_;
  // By task: the profile code and the output, for the check of the finished file.
  std::vector<std::pair<int, std::string>> checkOfTask_;
  std::vector<TTaskOutcome> outcomes_;                 // by task
  std::vector<std::optional<TMadeFile>> outputs_;  // by task: the file made to take its name
  QImage previewFrame_;
  bool running_ = false;
  bool cancelled_ = false;  // the user closed the progress window
  int rateTask_ = -1;       // the task rate_ measures
  int reportedTask_ = -1;   // the last task that reported progress: it has started
  int failedRows_ = 0;      // checked rows that could not be queued
  TTaskRate rate_;
  QElapsedTimer wallClock_;
};

}  // namespace marten
