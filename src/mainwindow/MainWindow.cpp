/*
 * Builds and runs the main window. The constructor creates the row model and the helpers for
 * adding files, menus, profile choice, output folder, preview, batch control, log and saved queue.
 * BuildFrame then lays out the widgets, and Wire connects buttons, menu items and helper signals
 * to the window's slots. Work on the first show is deferred to FirstShow, which restores
 * placement, loads settings and offers file lists left by a session that ended without closing.
 * Adding, removing and clearing rows go through TFilesModel and finish in UpdateRowButtons, which
 * keeps buttons, menu items and the preview's previous/next state in step with the rows and the
 * selection.
 */
#include "mainwindow/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/AboutBox.h"
#include "app/Artwork.h"
#include "app/BitmapImage.h"
#include "app/FocusRing.h"
#include "app/LogAdapter.h"
#include "app/SnapshotWriter.h"
#include "codec/CodecLogger.h"
#include "dialogs/FileInformation.h"
#include "dialogs/FolderChoice.h"
#include "dialogs/LogWindow.h"
#include "dialogs/OutputSettings.h"
#include "dialogs/Preferences.h"
#include "dialogs/ProfileChooser.h"
#include "editing/CropDialog.h"
#include "editing/TrimDialog.h"
#include "editing/WaterMarkDialog.h"
#include "mainwindow/BatchController.h"
#include "mainwindow/EditedListRows.h"
#include "mainwindow/FileAdder.h"
#include "mainwindow/FileList.h"
#include "mainwindow/FilesModel.h"
#include "mainwindow/MainMenus.h"
#include "mainwindow/OpenFilters.h"
#include "mainwindow/OutputFolderBox.h"
#include "mainwindow/PreviewPane.h"
#include "mainwindow/SavedQueue.h"
#include "mainwindow/ShareButtons.h"
#include "mainwindow/WindowPlacement.h"
#include "profiles/IniFile.h"
#include "profiles/ProfileCatalogue.h"

namespace marten {

namespace {

// The codec libraries are loaded from the LibAV folder beside the executable, by the player, the
// converter, the file information dialog and the editing dialogs.
QString LibraryFolder() {
  return QCoreApplication::applicationDirPath() + QStringLiteral("/LibAV");
}

// Makes a toolbar button: a 32x32 icon with the caption under it, at least 72 wide, and an
// accessible name without the mnemonic '&'.
QToolButton* ToolButton(const char* name, const QString& caption, const QString& hint,
                        TToolIcon icon, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setText(caption);
  button->setToolTip(hint);
  button->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
  button->setIcon(ToolIcon(icon));
  button->setIconSize(QSize(32, 32));
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setAutoRaise(true);
  button->setMinimumWidth(72);
  return button;
}

QToolButton* TitleButton(const char* name, const QString& text, const QString& hint,
                         QWidget* parent) {
  // The text is a single symbol, so the hint also serves as the accessible name.
  auto* button = new QToolButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setText(text);
  button->setToolTip(hint);
  button->setAccessibleName(hint);
  button->setAutoRaise(true);
  button->setFixedSize(26, 22);
  return button;
}

// A dropped folder gives its supported media files, sorted by path.
QStringList ExpandFolders(const QStringList& paths) {
  QStringList files;
  for (const QString& path : paths) {
    // A path that is not a folder is passed on as given, without the IsSupportedMediaFile check.
    if (!QFileInfo(path).isDir()) {
      files << path;
      continue;
    }
    QStringList inside;
    // Recurses into every subfolder, taking only files that are readable.
    QDirIterator it(path, QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString file = it.next();
      if (IsSupportedMediaFile(file)) inside << file;
    }
    // Each folder is sorted on its own, and the order of the dropped paths is kept. For example,
    // dropping b.mp4 and then folder A gives b.mp4 first, then A's files in path order.
    std::sort(inside.begin(), inside.end());
    files << inside;
  }
  return files;
}

}  // namespace

TfrmMain::TfrmMain(TGlobalObject& global, const TServices& services, QWidget* parent)
    : QWidget(parent), global_(global), services_(services) {
  setObjectName(QStringLiteral("frmMain"));
  // The display name and title start as the bare product title; FirstShow adds the version.
  QGuiApplication::setApplicationDisplayName(QString::fromStdString(global_.ProductTitle()));
  setWindowTitle(QString::fromStdString(global_.ProductTitle()));
  setWindowIcon(ApplicationIcon());
  // Opens at the designed size; smaller screens take it down to the minimum.
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  resize(kClientWidth, kClientHeight);

  // Order matters here. The model comes before the adder and batch controller that take it by
  // reference. menus_ comes before BuildFrame, which moves its buttons. BuildFrame comes before
  // TEditedListRows, TWindowMemory and Wire, which all use lvFIles.
  files_ = new TFilesModel(this);
  adder_ = new TFileAdder(*files_, converter_, global_, services_.Messages, this);
  menus_ = new TMainMenus(this);
  chooser_ = new TProfileChooser(global_, this);
  folderBox_ = new TOutputFolderBox(global_, services_, this);
  preview_ = new TPreviewPane(global_, player_, this);
  batch_ = new TBatchController(
      converter_, *files_, global_, services_, [this] { preview_->StopPlayback(); }, this);
  log_ = new TLogAdapter(this);
  BuildFrame();
  editRows_ = std::make_unique<TEditedListRows>(*files_, *lvFIles);
  focusRing_ = new TFocusRing(this);
  Wire();
  placement_ = new TWindowMemory(WindowPlacementFile(global_), *this, *lvFIles);
  // The saved list file name takes the process id, so each running instance writes its own list.
  // The callbacks give each row's batch and the FormatCode setting, which defaults to 1.
  queue_ = new TSavedQueue(
      *files_, SavedListFile(global_, QCoreApplication::applicationPid()),
      [this](int row) { return batch_->BatchOfRow(row); },
      [this] { return global_.Settings().ReadInteger(kSettingsSection, "FormatCode", 1); }, this);
  // The saved queue is told of a change when a batch starts and again when it ends.
  connect(batch_, &TBatchController::batchStarted, queue_, &TSavedQueue::Changed);
  connect(batch_, &TBatchController::batchEnded, queue_, &TSavedQueue::Changed);

  // A failed library load is only logged here; PlayClick tries again before playing.
  if (!player_.LibrariesLoaded() && !player_.LoadLibraries(LibraryFolder().toStdString())) {
    AppendLog(QString::fromStdString(player_.LastError()));
  }
}

TfrmMain::~TfrmMain() {
  // The crop and watermark dialogs, held by unique_ptr members, are destroyed first.
  crop_.reset();
  waterMark_.reset();
  // The parts refer to the converter and the player, which are members: they go first.
  qDeleteAll(findChildren<QObject*>(QString(), Qt::FindDirectChildrenOnly));
}

void TfrmMain::BuildFrame() {
  auto* header = new QWidget(this);
  header->setObjectName(QStringLiteral("header"));
  header->setAutoFillBackground(true);
  // The rules are scoped by the #header object name, so the colours apply only inside the header.
  header->setStyleSheet(QStringLiteral(
      "#header { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #3a5fa0, "
      "stop:1 #2b4a80); }"
      "#header QLabel { color: white; }"
      "#header QPushButton, #header QToolButton { color: white; border: none; padding: 3px 8px; }"
      "#header QPushButton:hover, #header QToolButton:hover { background: #4d72b4; }"
      "#header QPushButton:pressed, #header QToolButton:pressed { background: #24406e; }"));
  lbl_appname = new QLabel(header);
  lbl_appname->setObjectName(QStringLiteral("lbl_appname"));
  QFont titleFont = lbl_appname->font();
  titleFont.setBold(true);
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
  lbl_appname->setFont(titleFont);
  btnPreference = new QPushButton(QStringLiteral("&Preference"), header);
  btnPreference->setObjectName(QStringLiteral("btnPreference"));
  btnPreference->setFlat(true);
  btnPreference->setAccessibleName(QStringLiteral("Preference"));
  btnWebsite = new QPushButton(QStringLiteral("&Website"), header);
  btnWebsite->setObjectName(QStringLiteral("btnWebsite"));
  btnWebsite->setFlat(true);
  btnWebsite->setToolTip(QStringLiteral("Open the product's web page"));
  btnSmall = TitleButton("btnSmall", QStringLiteral("\u2013"), QStringLiteral("Minimize"), header);
  btnClose = TitleButton("btnClose", QStringLiteral("\u2715"), QStringLiteral("Close"), header);
  // The menu buttons are made in TMainMenus with the window as parent; they are moved into the
  // header so the #header style rules reach them.
  for (QPushButton* b : {menus_->btnMenuFile, menus_->btnMenuEdit, menus_->btnMenuHelp}) {
    b->setParent(header);
  }
  pnlShare = new TShareButtons(header);
  auto* headerLayout = new QHBoxLayout(header);
  headerLayout->setContentsMargins(6, 2, 6, 2);
  headerLayout->setSpacing(2);
  headerLayout->addWidget(menus_->btnMenuFile);
  headerLayout->addWidget(menus_->btnMenuEdit);
  headerLayout->addWidget(btnPreference);
  headerLayout->addWidget(menus_->btnMenuHelp);
  headerLayout->addWidget(btnWebsite);
  headerLayout->addStretch();
  headerLayout->addWidget(pnlShare);
  // The window manager's title bar has the name and the minimise and close buttons.
  for (QWidget* w : std::initializer_list<QWidget*>{lbl_appname, btnSmall, btnClose}) w->hide();

  btnAdd = ToolButton("btnAdd", QStringLiteral("Add"), QStringLiteral("Add files (Ctrl+O)"),
                      TToolIcon::Add, this);
  btnRemove =
      ToolButton("btnRemove", QStringLiteral("Remove"),
                 QStringLiteral("Remove the selected file (Delete)"), TToolIcon::Remove, this);
  btnClear = ToolButton("btnClear", QStringLiteral("Clear"), QStringLiteral("Remove all files"),
                        TToolIcon::Clear, this);
  btnSettings =
      ToolButton("btnSettings", QStringLiteral("Settings"),
                 QStringLiteral("Output settings of the profile"), TToolIcon::Settings, this);
  btnEdit = ToolButton("btnEdit", QStringLiteral("Edit"),
                       QStringLiteral("Crop, trim, effects and watermarks"), TToolIcon::Edit, this);
  btnStart = ToolButton("btnStart", QStringLiteral("Start"),
                        QStringLiteral("Convert the checked files"), TToolIcon::Start, this);
  auto* tools = new QHBoxLayout;
  tools->setContentsMargins(8, 2, 8, 2);
  tools->setSpacing(2);
  for (QToolButton* b : {btnAdd, btnRemove, btnClear, btnSettings, btnEdit, btnStart}) {
    tools->addWidget(b);
  }
  tools->addStretch();

  lvFIles = new TFileList(*files_, this);
  auto* body = new QHBoxLayout;
  body->setContentsMargins(8, 0, 8, 0);
  body->setSpacing(8);
  // The preview has a share of the width as the window grows.
  body->addWidget(lvFIles, 3);
  body->addWidget(preview_, 2);

  auto* profileLabel = new QLabel(QStringLiteral("Profile:"), this);
  // Buddies tie each label to its field for assistive tools; the captions have no '&' mnemonic.
  profileLabel->setBuddy(chooser_->edt1);
  auto* folderLabel = new QLabel(QStringLiteral("Output Folder:"), this);
  folderLabel->setBuddy(folderBox_->edDirectory);
  btnOptions = new QPushButton(QStringLiteral("Settings"), this);
  btnOptions->setObjectName(QStringLiteral("btnOptions"));
  btnOptions->setToolTip(QStringLiteral("Change the parameters of the chosen profile"));
  btnOptions->setAccessibleName(QStringLiteral("Profile settings"));
  btnStartBelow = new QPushButton(ToolIcon(TToolIcon::Start), QStringLiteral("Start"), this);
  btnStartBelow->setObjectName(QStringLiteral("btnStartBelow"));
  btnStartBelow->setIconSize(QSize(32, 32));
  btnStartBelow->setMinimumSize(120, 56);
  btnStartBelow->setToolTip(QStringLiteral("Convert the checked files"));
  QFont startFont = btnStartBelow->font();
  startFont.setBold(true);
  startFont.setPointSizeF(startFont.pointSizeF() * 1.2);
  btnStartBelow->setFont(startFont);
  // The profile button is 24 wide and as tall as the edit field, so the two sit as one box with no
  // spacing.
  chooser_->imgbtn1->setFixedSize(24, chooser_->edt1->sizeHint().height());

  auto* output = new QGridLayout;
  output->setContentsMargins(8, 4, 8, 8);
  output->setHorizontalSpacing(6);
  output->addWidget(profileLabel, 0, 0);
  auto* profileBox = new QHBoxLayout;
  profileBox->setSpacing(0);
  profileBox->addWidget(chooser_->edt1, 1);
  profileBox->addWidget(chooser_->imgbtn1);
  output->addLayout(profileBox, 0, 1);
  // Grid layout: row 0 is the profile, row 1 the output folder. Settings spans columns 2 and 3
  // above Browse and Open, Start spans both rows in column 4, and column 1 takes the extra width.
  output->addWidget(btnOptions, 0, 2, 1, 2);
  output->addWidget(folderLabel, 1, 0);
  output->addWidget(folderBox_->edDirectory, 1, 1);
  output->addWidget(folderBox_->btnBrows, 1, 2);
  output->addWidget(folderBox_->btnOpen, 1, 3);
  output->addWidget(btnStartBelow, 0, 4, 2, 1);
  output->setColumnStretch(1, 1);

  btnStop = new QPushButton(QStringLiteral("Stop"), this);
  btnStop->setObjectName(QStringLiteral("btnStop"));
  btnPause = new QPushButton(QStringLiteral("Pause"), this);
  btnPause->setObjectName(QStringLiteral("btnPause"));
  btnResume = new QPushButton(QStringLiteral("Resume"), this);
  btnResume->setObjectName(QStringLiteral("btnResume"));
  logWindow_ = new TfrmLog(this);
  mmoLog = logWindow_->mmoLog;
  cbOutputFormat = new QComboBox(this);
  cbOutputFormat->setObjectName(QStringLiteral("cbOutputFormat"));
  // These widgets are children of the window but not in any layout, so they are hidden to keep
  // them from being drawn at their own position.
  for (QWidget* w : std::initializer_list<QWidget*>{btnStop, btnPause, btnResume, cbOutputFormat}) {
    w->hide();
  }

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  layout->addWidget(header);
  layout->addLayout(tools);
  layout->addLayout(body, 1);
  layout->addLayout(output);

  // Tab order follows the visual order: header buttons, share buttons, toolbar, list, preview,
  // profile row, folder row, then the big Start.
  QWidget* previous = menus_->btnMenuFile;
  for (QWidget* next : std::initializer_list<QWidget*>{menus_->btnMenuEdit, btnPreference,
                                                       menus_->btnMenuHelp, btnWebsite}) {
    setTabOrder(previous, next);
    previous = next;
  }
  for (QWidget* next : pnlShare->Buttons) {
    setTabOrder(previous, next);
    previous = next;
  }
  setTabOrder(previous, btnAdd);
  setTabOrder(btnAdd, btnRemove);
  setTabOrder(btnRemove, btnClear);
  setTabOrder(btnClear, btnSettings);
  setTabOrder(btnSettings, btnEdit);
  setTabOrder(btnEdit, btnStart);
  setTabOrder(btnStart, lvFIles);
  setTabOrder(lvFIles, preview_->imgbtnPre);
  // The chain stops at imgbtnPre and resumes at trcVolume; the order between those two is not set
  // here.
  setTabOrder(preview_->trcVolume, chooser_->edt1);
  setTabOrder(chooser_->edt1, chooser_->imgbtn1);
  setTabOrder(chooser_->imgbtn1, btnOptions);
  setTabOrder(btnOptions, folderBox_->btnBrows);
  setTabOrder(folderBox_->btnBrows, folderBox_->btnOpen);
  setTabOrder(folderBox_->btnOpen, btnStartBelow);
}

void TfrmMain::Wire() {
  TMainMenus& m = *menus_;
  // Menu items and toolbar buttons share slots. Start, settings, info, crop, trim and watermark go
  // through the window's own signals, each with a single connection to its handler.
  for (QAction* a : {m.mnuFileAdd, m.mnuEditAdd})
    connect(a, &QAction::triggered, this, &TfrmMain::btnAddClick);
  for (QAction* a : {m.mnuFileRemove, m.mnuEditRemove})
    connect(a, &QAction::triggered, this, &TfrmMain::btnRemoveClick);
  for (QAction* a : {m.mnuFileClear, m.mnuEditClear})
    connect(a, &QAction::triggered, this, &TfrmMain::btnClearClick);
  for (QAction* a : {m.mnuFileStart, m.mnuEditStart})
    connect(a, &QAction::triggered, this, &TfrmMain::startRequested);
  connect(m.mnuFileSettings, &QAction::triggered, this, &TfrmMain::settingsRequested);
  connect(m.mnuFileExit, &QAction::triggered, this, &QWidget::close);
  connect(m.mnuFileLog, &QAction::triggered, logWindow_, &TfrmLog::ShowLog);
  connect(m.mnuEditCrop, &QAction::triggered, this, &TfrmMain::cropRequested);
  connect(m.mnuEditTrim, &QAction::triggered, this, &TfrmMain::trimRequested);
  connect(m.mnuEditWaterMark, &QAction::triggered, this, &TfrmMain::waterMarkRequested);
  connect(m.mnuEditInfo, &QAction::triggered, this, &TfrmMain::infoRequested);
  connect(m.mnuHelpHelp, &QAction::triggered, this,
          [this] { services_.Desktop.OpenUrl(QUrl(QString::fromStdString(global_.HelpUrl()))); });
  connect(m.mnuHelpSupport, &QAction::triggered, this,
          [this] { services_.Desktop.OpenUrl(QUrl(QStringLiteral(MARTEN_SUPPORT_URL))); });
  connect(m.mnuHelpAbout, &QAction::triggered, this, &TfrmMain::ShowAbout);
  connect(this, &TfrmMain::settingsRequested, this, &TfrmMain::ShowSettings);
  connect(this, &TfrmMain::infoRequested, this, &TfrmMain::ShowFileInfo);
  connect(this, &TfrmMain::cropRequested, this, &TfrmMain::ShowCrop);
  connect(this, &TfrmMain::trimRequested, this, &TfrmMain::ShowTrim);
  connect(this, &TfrmMain::waterMarkRequested, this, &TfrmMain::ShowWaterMark);
  connect(&m, &TMainMenus::editMenuOpening, this,
          [this] { menus_->EnableRowItems(files_->Count() > 0 && lvFIles->SelectedRow() >= 0); });
  // The returned TMenuButton is parented to btnEdit, so it is not kept.
  m.AttachEditButton(btnEdit);

  connect(btnSmall, &QToolButton::clicked, this, &QWidget::showMinimized);
  connect(btnClose, &QToolButton::clicked, this, &QWidget::close);
  connect(btnPreference, &QPushButton::clicked, this, &TfrmMain::btnPreferenceClick);
  connect(btnWebsite, &QPushButton::clicked, this,
          [this] { services_.Desktop.OpenUrl(QUrl(QString::fromStdString(global_.HomeUrl()))); });
  connect(pnlShare, &TShareButtons::pageRequested, this,
          [this](const QUrl& page) { services_.Desktop.OpenUrl(page); });
  connect(btnAdd, &QToolButton::clicked, this, &TfrmMain::btnAddClick);
  connect(btnRemove, &QToolButton::clicked, this, &TfrmMain::btnRemoveClick);
  connect(btnClear, &QToolButton::clicked, this, &TfrmMain::btnClearClick);
  connect(btnSettings, &QToolButton::clicked, this, &TfrmMain::settingsRequested);
  connect(btnStart, &QToolButton::clicked, this, &TfrmMain::startRequested);
  connect(btnStartBelow, &QPushButton::clicked, this, &TfrmMain::startRequested);
  connect(btnOptions, &QPushButton::clicked, this, &TfrmMain::btnOptionsClick);

  connect(this, &TfrmMain::startRequested, batch_, &TBatchController::Start);
  // During a batch, adding, removing, clearing and starting are off, while Settings and Edit stay
  // on. batchEnded turns Add back on and lets UpdateRowButtons set the rest by row count.
  connect(batch_, &TBatchController::batchStarted, this, [this] {
    for (QWidget* w :
         std::initializer_list<QWidget*>{btnAdd, btnRemove, btnClear, btnStart, btnStartBelow}) {
      w->setEnabled(false);
    }
  });
  connect(batch_, &TBatchController::batchEnded, this, [this] {
    btnAdd->setEnabled(true);
    UpdateRowButtons();
  });
  // Pause and Resume are always enabled opposite each other.
  connect(batch_, &TBatchController::pausedChanged, this, [this](bool paused) {
    btnPause->setEnabled(!paused);
    btnResume->setEnabled(paused);
  });
  connect(btnPause, &QPushButton::clicked, batch_, &TBatchController::Pause);
  connect(btnResume, &QPushButton::clicked, batch_, &TBatchController::Resume);
  connect(batch_, &TBatchController::openOutputFolder, folderBox_, &TOutputFolderBox::OpenClick);

  connect(adder_, &TFileAdder::rowAdded, this, &TfrmMain::RowAdded);
  connect(adder_, &TFileAdder::selectionDone, folderBox_, &TOutputFolderBox::ShowStoredFolder);
  connect(lvFIles, &TFileList::filesDropped, this, &TfrmMain::AddFiles);
  connect(lvFIles, &TFileList::deletePressed, this, &TfrmMain::btnRemoveClick);
  connect(lvFIles, &TFileList::rowActivated, this, &TfrmMain::playRequested);
  connect(lvFIles, &TFileList::rowClicked, this, &TfrmMain::UpdatePrevNext);
  // The position arrives in the list viewport's coordinates.
  connect(lvFIles, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { menus_->PopupEdit(lvFIles->viewport()->mapToGlobal(pos)); });
  connect(log_, &TLogAdapter::line, logWindow_,
          [this](int level, const QString& origin, const QString& text) {
            logWindow_->AddLine(origin, text, level);
          });
  connect(this, &TfrmMain::playRequested, this, &TfrmMain::PlayClick);
  // Play that resumes a paused file is the strip's own.
  connect(&preview_->Strip(), &TPlayerStrip::openWanted, this, &TfrmMain::PlayClick);
  connect(preview_->imgbtnNext, &QToolButton::clicked, this, &TfrmMain::NextClick);
  connect(preview_->imgbtnPre, &QToolButton::clicked, this, &TfrmMain::PreviousClick);
  connect(preview_->imgbtnSnap, &QToolButton::clicked, this, &TfrmMain::SnapshotClick);
  connect(preview_, &TPreviewPane::logLine, this, &TfrmMain::AppendLog);
  connect(adder_, &TFileAdder::selectionDone, this, [this] {
    // playAfterAdd_ is set by PlayClick on an empty list; the play happens once the Add dialog's
    // selection is done.
    if (!playAfterAdd_) return;
    playAfterAdd_ = false;
    // Nothing added: no new Add dialog.
    if (files_->Count() > 0) PlayClick();
  });
}

// Checks run in order: resume a paused preview, make sure the libraries are loaded, open Add when
// the list is empty, then play the selected row, or select and play row 0 if none is selected.
void TfrmMain::PlayClick() {
  UpdatePrevNext();
  if (preview_->ResumeIfPaused()) return;
  if (!player_.LibrariesLoaded() && !player_.LoadLibraries(LibraryFolder().toStdString())) {
    AppendLog(QString::fromStdString(player_.LastError()));
    return;
  }
  if (files_->Count() == 0) {
    playAfterAdd_ = true;
    btnAddClick();
    return;
  }
  int row = lvFIles->SelectedRow();
  if (row < 0) {
    row = 0;
    lvFIles->SelectRow(row);
  }
  // The caption is the row's full source path.
  preview_->PlayFile(files_->Caption(row));
}

void TfrmMain::NextClick() {
  // No selection counts as row 0. For example, with 3 rows and nothing selected, Next selects and
  // plays row 1; on the last row it does nothing.
  const int row = std::max(lvFIles->SelectedRow(), 0);
  UpdatePrevNext();
  if (row + 1 >= files_->Count()) return;
  lvFIles->SelectRow(row + 1);
  PlayClick();
}

void TfrmMain::SnapshotClick() {
  const TBitmap24 full = player_.CurrentFrame();  // the player's own is replaced as it plays
  if (full.Empty()) return;
  // The small copy is scaled to exactly kSmallSnapshotWidth by kSmallSnapshotHeight, ignoring the
  // aspect ratio.
  const TBitmap24 small = BitmapOfImage(ImageOfBitmap(full).scaled(
      kSmallSnapshotWidth, kSmallSnapshotHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  TIniFile settings = global_.Settings();
  try {
    // A failure thrown as std::exception becomes a warning message, and no folder is opened.
    const std::string folder = SaveSnapshot(full, small, settings, services_.Messages);
    services_.Desktop.OpenFolder(QString::fromStdString(folder));
  } catch (const std::exception& e) {
    services_.Messages.Warning(e.what());
  }
}

void TfrmMain::PreviousClick() {
  const int row = std::max(lvFIles->SelectedRow(), 0);
  UpdatePrevNext();
  // With no selection or on row 0, Previous does nothing.
  if (row <= 0) return;
  lvFIles->SelectRow(row - 1);
  PlayClick();
}

void TfrmMain::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // showEvent runs on every show; FirstShow and the shown signal happen only once.
  if (firstShown_) return;
  firstShown_ = true;
  FirstShow();
  emit shown();
}

void TfrmMain::FirstShow() {
  placement_->Restore();
  preview_->FirstShow();
  // Any play request noted before the first show is dropped.
  playAfterAdd_ = false;

  TIniFile settings = global_.Settings();
  cbOutputFormat->clear();
  for (int code : ProfileCodes())
    cbOutputFormat->addItem(QString::fromStdString(ProfileName(code)));
  // The combo's index is a position in ProfileCodes; the OutPutFormat setting stores that index,
  // defaulting to 0.
  cbOutputFormat->setCurrentIndex(settings.ReadInteger(kSettingsSection, "OutPutFormat", 0));

  folderBox_->LoadFolder();
  WritableFolderSetting(settings, "SnapOutPutDir");

  OfferSavedLists();
  global_.SetVersionText(TGlobalObject::FileVersionText());
  // The title becomes the product title plus the version text, trimmed for the window title.
  lbl_appname->setText(QString::fromStdString(global_.ProductTitle() + global_.VersionText()));
  setWindowTitle(lbl_appname->text().trimmed());
  chooser_->FillProfileList();
  UpdateRowButtons();
  CodecLog(nullptr, llInfo, "Main window shown");
}

void TfrmMain::OfferSavedLists() {
  for (const std::string& file : OrphanedSavedLists(global_)) {
    const std::string aside = SetSavedListAside(file);
    if (aside.empty()) continue;  // another start has it
    std::string why;
    std::optional<TSavedList> list = ReadSavedList(aside, &why);
    if (!list) {
      CodecLogFmt(nullptr, llWarning,
                  "The saved file list %s cannot be read (%s); it is kept as %s", file.c_str(),
                  why.c_str(), aside.c_str());
      continue;
    }
    // An empty list is removed without asking the user.
    if (!list->Rows.empty()) {
      const std::string question = "The last session ended unexpectedly. Restore its file list (" +
                                   std::to_string(list->Rows.size()) + " files)?";
      const bool restore = services_.Messages.Question(global_.ProductTitle(), question);
      // Only once the user has answered; before the rows go to the list.
      for (const std::string& line : SettleSavedOutputs(*list)) {
        CodecLog(nullptr, llWarning, line.c_str());
      }
      if (restore) {
        // A FormatCode of 0 or less leaves the current setting unchanged.
        if (list->FormatCode > 0) {
          global_.Settings().WriteInteger(kSettingsSection, "FormatCode", list->FormatCode);
        }
        for (const std::string& line : TSavedQueue::Restore(*list, *files_)) {
          CodecLog(nullptr, llWarning, line.c_str());
        }
      }
    }
    std::error_code ec;
    // The aside file is removed whether the list was restored or refused; any error is ignored
    // through ec.
    std::filesystem::remove(aside, ec);
  }
  if (files_->Count() > 0) {
    UpdateRowButtons();
    // After a restore, the first row is selected.
    lvFIles->SelectRow(0);
  }
}

bool TfrmMain::LoadConverterLibraries() {
  return converter_.LoadLibraries(LibraryFolder().toStdString());
}

void TfrmMain::btnAddClick() {
  // The converter libraries are loaded before every Add; a failure aborts adding.
  if (!LoadConverterLibraries()) return;
  const QStringList files =
      services_.Dialogs.OpenFiles(this, QStringLiteral("Add Files"), OpenDialogFilters());
  // A cancelled dialog gives an empty list, so nothing is added.
  if (!files.isEmpty()) adder_->Add(files);
}

void TfrmMain::AddFiles(const QStringList& paths) {
  if (paths.isEmpty() || !LoadConverterLibraries()) return;
  // Dropped folders are expanded into their supported files before adding.
  adder_->Add(ExpandFolders(paths));
}

void TfrmMain::RowAdded(int) {
  UpdateRowButtons();
  // Each added row selects row 0 again, not the new row.
  lvFIles->SelectRow(0);
  lvFIles->viewport()->update();
}

void TfrmMain::btnRemoveClick() {
  const int row = lvFIles->SelectedRow();
  if (row < 0) return;
  files_->Remove(row);
  const int count = files_->Count();
  if (count > 0) {
    // The selection keeps its index, which now holds the next row, or moves to the new last row.
    // For example, with 4 rows, removing row 3 selects row 2, and removing row 1 selects the new
    // row 1.
    lvFIles->SelectRow(row < count ? row : count - 1);
  } else {
    preview_->StopPlayback();
  }
  UpdateRowButtons();
  lvFIles->viewport()->update();
}

void TfrmMain::btnClearClick() {
  if (files_->Count() == 0) return;
  // Pending adds and the converter's tasks are dropped before the rows go.
  adder_->Cancel();
  converter_.ClearTasks();
  files_->Clear();
  preview_->StopPlayback();
  UpdateRowButtons();
}

void TfrmMain::UpdateRowButtons() {
  const bool rows = files_->Count() > 0;
  // Start, Remove and Clear on the toolbar and the File menu follow the row count; the Edit menu's
  // items are refreshed when it opens.
  for (QWidget* w : std::initializer_list<QWidget*>{btnStart, btnStartBelow, btnRemove, btnClear}) {
    w->setEnabled(rows);
  }
  for (QAction* a : {menus_->mnuFileRemove, menus_->mnuFileClear, menus_->mnuFileStart}) {
    a->setEnabled(rows);
  }
  UpdatePrevNext();
}

void TfrmMain::UpdatePrevNext() {
  const int selected = lvFIles->SelectedRow();
  const int count = files_->Count();
  const int row = selected < 0 ? 0 : selected;
  // Previous needs a selection below the first row; Next treats no selection as row 0. For
  // example, with 2 rows and nothing selected, Previous is off and Next is on.
  preview_->SetPrevNextEnabled(selected > 0, count > 0 && row + 1 < count);
}

void TfrmMain::btnPreferenceClick() {
  // The dialog is created on first use and kept as a child for later opens.
  if (!preference_) preference_ = new TfrmPreference(global_, services_, this);
  preference_->exec();
}

void TfrmMain::btnOptionsClick() {
  chooser_->SaveGroupStates();
  emit settingsRequested();
}

void TfrmMain::ShowAbout() {
  if (!about_) about_ = new TfrmAbout(global_, services_.Desktop, this);
  about_->exec();
}

void TfrmMain::ShowSettings() {
  if (!settings_) settings_ = new TfrmSettings(global_, services_, this);
  // Only on OK are the output format index copied back and the profile list refilled.
  if (settings_->exec() != QDialog::Accepted) return;
  cbOutputFormat->setCurrentIndex(settings_->cbOutputFormat->currentIndex());
  chooser_->FillProfileList();
}

void TfrmMain::ShowFileInfo() {
  if (!fileInfo_) {
    fileInfo_ = new TfrmFileInfo(LibraryFolder().toStdString(), services_.Messages, this);
  }
  const TlvFilesRecord* record = files_->Record(lvFIles->SelectedRow());
  fileInfo_->SetSourceFile(record ? record->SourceFile : std::string());
  fileInfo_->exec();
}

void TfrmMain::ShowCrop() {
  preview_->StopPlayback();
  // Crop and watermark dialogs are rebuilt on each open, with the old one destroyed first; the
  // trim dialog is kept.
  crop_.reset();
  crop_ = std::make_unique<TfrmCrop>(global_, *editRows_, LibraryFolder().toStdString(), this);
  crop_->exec();
  preview_->LoadVolume();
  // The saved queue is told after the dialog closes, since row edits may have changed.
  queue_->Changed();
}

void TfrmMain::ShowWaterMark() {
  preview_->StopPlayback();
  waterMark_.reset();
  waterMark_ = std::make_unique<TfrmWaterMark>(global_, *editRows_, services_,
                                               LibraryFolder().toStdString(), this);
  waterMark_->exec();
  queue_->Changed();
}

void TfrmMain::ShowTrim() {
  preview_->StopPlayback();
  if (!trim_) trim_ = new TfrmTrim(global_, *editRows_, LibraryFolder().toStdString(), this);
  trim_->exec();
  queue_->Changed();
}

void TfrmMain::AppendLog(const QString& line) {
  logWindow_->AddLine({}, line, llInfo);
}

void TfrmMain::EndSession() {
  endingSession_ = true;
  // Open dialogs close too, so that their own event loops return.
  QApplication::closeAllWindows();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  // While the session is ending, no question is asked.
  if (!endingSession_ && !services_.Messages.Question("Warning", "Do you really want to exit?")) {
    event->ignore();
    return;
  }
  chooser_->SaveGroupStates();
  placement_->Save();
  adder_->Cancel();
  // The converter's callbacks are cleared before it stops, so none reaches the window during
  // shutdown.
  converter_.SetOnCustomHook(nullptr);
  converter_.SetOnProgress(nullptr);
  converter_.SetOnTerminate(nullptr);
  converter_.Stop(true);
  player_.Stop(true);
  // A normal exit discards the saved list; at session end it is kept, so the next start can offer
  // it.
  if (!endingSession_) queue_->Discard();
  event->accept();
}

void TfrmMain::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Back from a dialog, which may have changed a row's edits without the list knowing.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) queue_->Changed();
}

}  // namespace marten
