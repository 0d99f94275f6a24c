// The main window TfrmMain: it owns the converter CCAVC and the preview player DEDadiru, builds
// its frame (title band, menus, tool buttons), and owns and wires its parts: the file list with
// its job records, the profile chooser, the output folder box, the preview pane and the batch.
#pragma once

#include <QWidget>
#include <memory>

#include "app/Services.h"
#include "converter/MediaConverter.h"
#include "player/DEDadiru.h"
#include "profiles/GlobalObject.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace marten {

class TBatchController;
class TEditedListRows;
class TFileAdder;
class TFocusRing;
class TFileList;
class TFilesModel;
class TLogAdapter;
class TMainMenus;
class TOutputFolderBox;
class TPreviewPane;
class TProfileChooser;
class TSavedQueue;
class TShareButtons;
class TWindowMemory;
class TfrmAbout;
class TfrmCrop;
class TfrmFileInfo;
class TfrmLog;
class TfrmPreference;
class TfrmSettings;
class TfrmTrim;
class TfrmWaterMark;

class TfrmMain : public QWidget {
  Q_OBJECT

 public:
  // The size it opens with the first time; it can be made as small as the minimum.
  static constexpr int kClientWidth = 914;
  static constexpr int kClientHeight = 566;
  static constexpr int kMinimumWidth = 780;
  static constexpr int kMinimumHeight = 520;

  TfrmMain(TGlobalObject& global, const TServices& services, QWidget* parent = nullptr);
  ~TfrmMain() override;

  // Adds files and folders as the open dialog's selection would (drops, the command line):
  // a folder adds the supported media files inside it, in name order.
  void AddFiles(const QStringList& paths);

  TGlobalObject& Global() const { return global_; }
  TMediaConverter& CCAVC() { return converter_; }
  TDEDadiru& DEDadiru() { return player_; }
  TFilesModel& Files() const { return *files_; }
  TFileAdder& Adder() const { return *adder_; }
  TProfileChooser& Chooser() const { return *chooser_; }
  TOutputFolderBox& FolderBox() const { return *folderBox_; }
  TPreviewPane& Preview() const { return *preview_; }
  TMainMenus& Menus() const { return *menus_; }
  TBatchController& Batch() const { return *batch_; }
  // The editing windows; null before their first opening.
  TfrmCrop* Crop() const { return crop_.get(); }
  TfrmTrim* Trim() const { return trim_; }
  TfrmWaterMark* WaterMark() const { return waterMark_.get(); }
  TSavedQueue& SavedQueue() const { return *queue_; }
  TfrmLog& LogWindow() const { return *logWindow_; }
  TFocusRing& FocusRing() const { return *focusRing_; }

  // The window manager's title bar names the program and gives minimise and close: the band's own
  // caption and buttons are kept hidden, for the keys and for a desktop without one.
  QLabel* lbl_appname;
  QToolButton* btnSmall;
  QToolButton* btnClose;
  TShareButtons* pnlShare;
  QPushButton* btnPreference;
  QPushButton* btnWebsite;
  QToolButton* btnAdd;
  QToolButton* btnRemove;
  QToolButton* btnClear;
  QToolButton* btnSettings;
  QToolButton* btnEdit;
  QToolButton* btnStart;
  QPushButton* btnStartBelow;
  TFileList* lvFIles;
  QPushButton* btnOptions;
  QPushButton* btnStop;       // hidden while no batch runs
  QPushButton* btnPause;      // hidden while no batch runs
  QPushButton* btnResume;     // hidden while no batch runs
  QPlainTextEdit* mmoLog;     // in the log window (File > Show Log)
  QComboBox* cbOutputFormat;  // hidden

 signals:
  // Requests the window's parts answer (batch, settings dialog, editing windows, player).
  void startRequested();
  void settingsRequested();
  void cropRequested();
  void trimRequested();
  void waterMarkRequested();
  void infoRequested();
  void playRequested(int row);
  // The first-show steps have run.
  void shown();

 public slots:
  void btnAddClick();
  void btnRemoveClick();
  void btnClearClick();
  void btnPreferenceClick();
  void btnOptionsClick();
  void ShowAbout();
  void ShowSettings();
  void ShowFileInfo();
  // The Edit menu's "&Crop" and "&Trim": the preview stops first; the crop window is made anew
  // each time, and the volume bar is read again after it (it changes "volume" and "mute").
  void ShowCrop();
  void ShowTrim();
  // "&Video Effect && Water Mark": the preview stops first; the editor is made anew each time.
  void ShowWaterMark();
  // The preview's Play (also a double click on a row), Next and Previous.
  void PlayClick();
  void NextClick();
  void PreviousClick();
  // Saves the picture on show as the snapshot files and opens their folder.
  void SnapshotClick();
  // The desktop ends the program (SIGTERM at logout, SIGHUP): every window closes as the main
  // window's close does, without its question, and the list is kept to be offered at the next
  // start.
  void EndSession();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void BuildFrame();
  void Wire();
  void FirstShow();
  void OfferSavedLists();
  bool LoadConverterLibraries();
  void RowAdded(int row);
  void UpdateRowButtons();
  void UpdatePrevNext();
  void AppendLog(const QString& line);

  TGlobalObject& global_;
  TServices services_;
  TMediaConverter converter_;
  TDEDadiru player_;
  bool playAfterAdd_ = false;   // Play was pressed on an empty list (GUI thread)
  bool endingSession_ = false;  // the desktop ends the program (GUI thread)
  TFilesModel* files_;
  TFileAdder* adder_;
  TProfileChooser* chooser_;
  TOutputFolderBox* folderBox_;
  TPreviewPane* preview_;
  TBatchController* batch_;
  TMainMenus* menus_;
  TLogAdapter* log_;
  TWindowMemory* placement_;
  TSavedQueue* queue_;
  TfrmAbout* about_ = nullptr;
  TfrmPreference* preference_ = nullptr;
  TfrmSettings* settings_ = nullptr;
  TfrmFileInfo* fileInfo_ = nullptr;
  TfrmLog* logWindow_ = nullptr;
  TFocusRing* focusRing_ = nullptr;
  std::unique_ptr<TEditedListRows> editRows_;
  std::unique_ptr<TfrmCrop> crop_;  // a child of the window as well; goes before the others
  TfrmTrim* trim_ = nullptr;
  std::unique_ptr<TfrmWaterMark> waterMark_;  // a child of the window as well, like crop_
  bool firstShown_ = false;
};

}  // namespace marten
