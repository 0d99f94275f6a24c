/*
 * Lets the user pick, type or create a folder in a tree of the file system, and refuses folders
 * nothing can be saved in. Each showing clears result_, rebuilds the tree's QFileSystemModel and
 * selects the start folder, or the nearest existing folder above it. A selection change copies the
 * path into edtFolder and re-enables the buttons. Enter in edtFolder jumps to a typed existing
 * folder; otherwise Ok checks the path, offers to make a missing folder, and tests it before it
 * stores result_ and accepts. TDirectoryChooser keeps one dialog per owner and returns its Result
 * after exec.
 */
#include "dialogs/FolderChooser.h"

#include <sys/statfs.h>
#include <sys/statvfs.h>

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <filesystem>

namespace marten {

namespace {

constexpr long kIso9660Magic = 0x9660;
constexpr long kUdfMagic = 0x15013346;

}  // namespace

bool IsOnCdRom(const std::string& folder) {
  std::filesystem::path path(folder);
  std::error_code ec;
  // Walks up to the nearest existing folder, because statfs needs a path that is there. For
  // example, a missing "/media/disc/new/sub" is tested at "/media/disc" if that exists. The walk
  // stops at "/", whose parent_path is itself. A relative name ends as an empty path, and both
  // calls below then fail, giving false. Passing ec turns errors into "not there" instead of
  // exceptions.
  while (!path.empty() && !std::filesystem::exists(path, ec) && path != path.parent_path()) {
    path = path.parent_path();
  }
  struct statfs fs {};
  // The file system type decides first. If statfs fails or names another type, the read-only mount
  // flag decides below.
  if (::statfs(path.c_str(), &fs) == 0 && (static_cast<long>(fs.f_type) == kIso9660Magic ||
                                           static_cast<long>(fs.f_type) == kUdfMagic)) {
    return true;
  }
  struct statvfs vfs {};
  // Any failure of statvfs counts as not read-only.
  return ::statvfs(path.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0;
}

bool IsSystemFolder(const QString& folder) {
  static const QStringList kFolders{QStringLiteral("/dev"), QStringLiteral("/proc"),
                                    QStringLiteral("/run"), QStringLiteral("/sys")};
  // cleanPath makes "/proc/" match as well as "/proc". A sub-folder such as "/proc/1" is not in
  // the list, so Ok stays enabled there.
  return kFolders.contains(QDir::cleanPath(folder));
}

std::string ReadOnlyFolderText(const std::string& folder) {
  return "The folder " + folder +
         " is on a read-only disc or drive: nothing can be saved there.\nPlease choose another "
         "folder.";
}

std::string UnwritableFolderText(const std::string& folder) {
  return "You have no permission to save files in the folder " + folder +
         ".\nPlease choose another folder.";
}

TfmDirectory::TfmDirectory(const TGlobalObject& global, TMessageService& messages, QWidget* parent)
    : QDialog(parent), global_(global), messages_(messages) {
  setObjectName(QStringLiteral("fmDirectory"));
  setWindowTitle(QStringLiteral("Browse"));
  resize(kWidth, kHeight);

  lblSelect = new QLabel(QStringLiteral("Please select an output directory:"), this);
  lblSelect->setObjectName(QStringLiteral("lblSelect"));

  stview_selectdir = new QTreeView(this);
  stview_selectdir->setObjectName(QStringLiteral("stview_selectdir"));
  stview_selectdir->setAccessibleName(QStringLiteral("Folders"));
  stview_selectdir->setHeaderHidden(true);
  stview_selectdir->setSelectionMode(QAbstractItemView::SingleSelection);
  stview_selectdir->setEditTriggers(QAbstractItemView::EditKeyPressed);
  lblSelect->setBuddy(stview_selectdir);
  // Built once here so the view has a model from the start. showEvent builds it again at each
  // opening.
  ReadFolders();

  auto* folderLabel = new QLabel(QStringLiteral("&Folder:"), this);
  edtFolder = new QLineEdit(this);
  edtFolder->setObjectName(QStringLiteral("edtFolder"));
  edtFolder->setAccessibleName(QStringLiteral("Folder"));
  edtFolder->setToolTip(
      QStringLiteral("The selected folder; type a path and press Enter to go there"));
  folderLabel->setBuddy(edtFolder);

  btnNewFolder = new QPushButton(QStringLiteral("&New Folder"), this);
  btnNewFolder->setObjectName(QStringLiteral("btnNewFolder"));
  btnNewFolder->setToolTip(QStringLiteral("Make a folder in the selected one"));
  btnOk = new QPushButton(QStringLiteral("Ok"), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));

  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(folderLabel);
  folderRow->addWidget(edtFolder, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnNewFolder);
  buttons->addStretch();
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblSelect);
  layout->addWidget(stview_selectdir, 1);
  layout->addLayout(folderRow);
  layout->addLayout(buttons);

  // The filter sees Enter before the line edit and the dialog's default button do, so a typed
  // folder can be opened in the tree instead of confirmed.
  edtFolder->installEventFilter(this);
  // textEdited fires only for the user's typing, not for setText. SelectionChanged calls UpdateOk
  // itself after setting the text.
  connect(edtFolder, &QLineEdit::textEdited, this, &TfmDirectory::UpdateOk);
  connect(btnNewFolder, &QPushButton::clicked, this, &TfmDirectory::NewFolder);
  connect(btnOk, &QPushButton::clicked, this, &TfmDirectory::OkClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfmDirectory::CancelClick);
  setTabOrder(stview_selectdir, edtFolder);
  setTabOrder(edtFolder, btnNewFolder);
  setTabOrder(btnNewFolder, btnOk);
  setTabOrder(btnOk, btnCancel);
}

void TfmDirectory::ReadFolders() {
  // A new model each time: folders made or removed since the last opening are listed as they are.
  QFileSystemModel* old = model_;
  model_ = new QFileSystemModel(this);
  // Lists only directories and drives, without "." and "..".
  model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  model_->setReadOnly(false);  // a new folder's name is edited in place
  model_->setRootPath(QStringLiteral("/"));
  stview_selectdir->setModel(model_);
  stview_selectdir->setRootIndex(model_->index(QStringLiteral("/")));
  // Only the name column stays. Size, type and date columns are hidden again for every new model.
  for (int column = 1; column < model_->columnCount(); ++column) {
    stview_selectdir->hideColumn(column);
  }
  stview_selectdir->setSortingEnabled(true);
  stview_selectdir->sortByColumn(0, Qt::AscendingOrder);
  // setModel gives the view a new selection model, so this connection has to be made again after
  // each setModel.
  connect(stview_selectdir->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TfmDirectory::SelectionChanged);
  // After an in-place rename, the edit box is refreshed with the folder's new path.
  connect(model_, &QFileSystemModel::fileRenamed, this, [this] { SelectionChanged(); });
  // The old model is freed only once the view holds the new one, so the view never points at a
  // freed model.
  delete old;
}

QString TfmDirectory::SelectedFolder() const {
  const QModelIndex current = stview_selectdir->currentIndex();
  // With nothing current the result is empty, and UpdateOk then disables New Folder.
  return current.isValid() ? model_->filePath(current) : QString();
}

void TfmDirectory::SelectFolder(const QString& folder) {
  // A path the model does not know, such as a missing folder, gives an invalid index, and the
  // selection is left unchanged.
  const QModelIndex index = model_->index(QDir::cleanPath(folder));
  if (!index.isValid()) return;
  stview_selectdir->setCurrentIndex(index);
  stview_selectdir->expand(index);
  // The tree fills in as the folders are read: scrolled to it again once they are.
  stview_selectdir->scrollTo(index, QAbstractItemView::PositionAtCenter);
  // The persistent index follows the row while the model reads and sorts. If the row is gone when
  // the timer fires, the scroll is skipped. The view is the context object, so the call is dropped
  // if the view is destroyed first.
  QTimer::singleShot(200, stview_selectdir,
                     [view = stview_selectdir, index = QPersistentModelIndex(index)] {
                       if (index.isValid())
                         view->scrollTo(index, QAbstractItemView::PositionAtCenter);
                     });
  // Called directly because setCurrentIndex emits no change when the index was already current,
  // and the edit box must still show the path.
  SelectionChanged();
}

void TfmDirectory::SelectionChanged() {
  edtFolder->setText(SelectedFolder());
  UpdateOk();
}

bool TfmDirectory::FolderTyped() {
  // Normalises the typed text, so " /home/u//videos/ " becomes "/home/u/videos".
  const QString typed = QDir::cleanPath(QDir::fromNativeSeparators(edtFolder->text().trimmed()));
  // Returning false lets Enter go on to the default Ok button. That happens for the folder already
  // selected and for a path that is not a directory; OkClick then handles it, for example by
  // offering to make it.
  if (typed == SelectedFolder() || !QFileInfo(typed).isDir()) return false;
  SelectFolder(typed);
  return true;
}

bool TfmDirectory::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edtFolder && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && FolderTyped()) return true;
  }
  return QDialog::eventFilter(watched, event);
}

bool TfmDirectory::NewFolder() {
  const QString parent = SelectedFolder().isEmpty() ? QDir::homePath() : SelectedFolder();
  QString name = QStringLiteral("New Folder");
  // Takes the first free name: "New Folder", then "New Folder (2)", "New Folder (3)" and so on.
  for (int n = 2; QFileInfo::exists(parent + QLatin1Char('/') + name); ++n) {
    name = QStringLiteral("New Folder (%1)").arg(n);
  }
  // Made through the model so the folder shows in the tree at once. An invalid index means the
  // folder could not be made.
  const QModelIndex made = model_->mkdir(model_->index(parent), name);
  if (!made.isValid()) {
    // A read-only disc gets its own text; any other failure names the parent.
    Refuse(isOnCdRom_(parent.toStdString())
               ? ReadOnlyFolderText(parent.toStdString())
               : "A folder cannot be made in " + parent.toStdString() + ".");
    return false;
  }
  SelectFolder(model_->filePath(made));
  // Possible because the model is not read-only. Renaming emits fileRenamed, which updates the
  // edit box.
  stview_selectdir->edit(made);
  return true;
}

void TfmDirectory::showEvent(QShowEvent* event) {
  // Closing by Escape or the window frame must not hand back the previous choice.
  result_.clear();
  // Back to the default size at each opening, then centred on the owner's window.
  resize(kWidth, kHeight);
  if (parentWidget()) {
    QRect frame = geometry();
    frame.moveCenter(parentWidget()->window()->geometry().center());
    move(frame.topLeft());
  }
  ReadFolders();
  // On the folder in use, or the nearest one above it that is there.
  QString start = start_.isEmpty() ? QDir::homePath() : QDir::cleanPath(start_);
  // Drops one level per pass, so "/home/u/gone/deeper" becomes "/home/u/gone" and then "/home/u".
  // The loop stops at the root or at an empty string.
  while (!QFileInfo(start).isDir() && start != QDir::rootPath() && !start.isEmpty()) {
    start = QFileInfo(start).absolutePath();
  }
  // If no existing folder was found, the home folder is used.
  SelectFolder(QFileInfo(start).isDir() ? start : QDir::homePath());
  UpdateOk();
  QDialog::showEvent(event);
}

void TfmDirectory::UpdateOk() {
  const QString folder = edtFolder->text().trimmed();
  // Based on the edit box, not the tree, so a typed path can enable Ok as well. The box is empty
  // or a system folder disables it.
  btnOk->setEnabled(!folder.isEmpty() && !IsSystemFolder(folder));
  btnNewFolder->setEnabled(!SelectedFolder().isEmpty());
}

void TfmDirectory::Refuse(const std::string& text) {
  messages_.Show({global_.ProductTitle(), text, miWarning, mbOk});
}

void TfmDirectory::OkClick() {
  QString folder = QDir::cleanPath(QDir::fromNativeSeparators(edtFolder->text().trimmed()));
  // "~" is read as the home folder, so "~/videos" becomes home + "/videos".
  if (folder.startsWith(QLatin1String("~"))) folder = QDir::homePath() + folder.mid(1);
  // An empty box does nothing, and the dialog stays open.
  if (folder.isEmpty()) return;
  // Cleared first, so any refusal below leaves Result empty.
  result_.clear();
  if (!QFileInfo(folder).isAbsolute()) {
    Refuse("The path " + folder.toStdString() + " is not a valid directory.");
    return;
  }
  // Tested before the existence check, so a missing folder on a disc is judged by its nearest
  // existing parent and its creation is never offered.
  if (isOnCdRom_(folder.toStdString())) {
    Refuse(ReadOnlyFolderText(folder.toStdString()));
    return;
  }
  if (!QFileInfo(folder).isDir()) {
    // A typed folder that is not there yet is made, when the user wants it.
    if (!messages_.Question(global_.ProductTitle(),
                            "The folder " + folder.toStdString() + " does not exist. Make it?")) {
      return;
    }
    // mkpath also makes any missing folders above it.
    if (!QDir().mkpath(folder)) {
      Refuse("The folder " + folder.toStdString() + " cannot be made.");
      return;
    }
  }
  // Tested last, so a folder made just above is checked too.
  if (!TGlobalObject::CanWriteDirectory(folder.toStdString())) {
    Refuse(UnwritableFolderText(folder.toStdString()));
    return;
  }
  result_ = folder;
  accept();
}

void TfmDirectory::CancelClick() {
  result_.clear();
  reject();
}

QString TDirectoryChooser::Choose(QWidget* owner, const QString& current) {
  // A new dialog is made when none exists yet (QPointer turns null when it is destroyed) or when
  // the owner differs. An earlier dialog stays with its own parent.
  if (!dialog_ || dialog_->parentWidget() != owner) {
    dialog_ = new TfmDirectory(global_, messages_, owner);
  }
  dialog_->SetStartFolder(current);
  // Modal. Result is empty after Cancel, Escape, the window frame or a refusal.
  dialog_->exec();
  return dialog_->Result();
}

}  // namespace marten
