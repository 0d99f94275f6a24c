#include "dialogs/FolderChooser.h"

#include <sys/statfs.h>
#include <sys/statvfs.h>

#include <QDir>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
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
  while (!path.empty() && !std::filesystem::exists(path, ec) && path != path.parent_path()) {
    path = path.parent_path();
  }
  struct statfs fs {};
  if (::statfs(path.c_str(), &fs) == 0 && (static_cast<long>(fs.f_type) == kIso9660Magic ||
                                           static_cast<long>(fs.f_type) == kUdfMagic)) {
    return true;
  }
  struct statvfs vfs {};
  return ::statvfs(path.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0;
}

bool IsSystemFolder(const QString& folder) {
  static const QStringList kFolders{QStringLiteral("/dev"), QStringLiteral("/proc"),
                                    QStringLiteral("/run"), QStringLiteral("/sys")};
  return kFolders.contains(QDir::cleanPath(folder));
}

TfmDirectory::TfmDirectory(const TGlobalObject& global, TMessageService& messages, QWidget* parent)
    : QDialog(parent), global_(global), messages_(messages) {
  setObjectName(QStringLiteral("fmDirectory"));
  setWindowTitle(QStringLiteral("Browse"));
  resize(322, 351);

  lblSelect = new QLabel(QStringLiteral("Please select an output directory:"), this);
  lblSelect->setObjectName(QStringLiteral("lblSelect"));

  model_ = new QFileSystemModel(this);
  model_->setOption(QFileSystemModel::DontWatchForChanges);
  model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  model_->setRootPath(QStringLiteral("/"));

  stview_selectdir = new QTreeView(this);
  stview_selectdir->setObjectName(QStringLiteral("stview_selectdir"));
  stview_selectdir->setAccessibleName(QStringLiteral("Folders"));
  stview_selectdir->setModel(model_);
  stview_selectdir->setRootIndex(model_->index(QStringLiteral("/")));
  stview_selectdir->setHeaderHidden(true);
  for (int column = 1; column < model_->columnCount(); ++column) {
    stview_selectdir->hideColumn(column);
  }
  stview_selectdir->setSelectionMode(QAbstractItemView::SingleSelection);
  stview_selectdir->setSortingEnabled(true);
  stview_selectdir->sortByColumn(0, Qt::AscendingOrder);
  lblSelect->setBuddy(stview_selectdir);

  btnOk = new QPushButton(QStringLiteral("Ok"), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblSelect);
  layout->addWidget(stview_selectdir, 1);
  layout->addLayout(buttons);

  connect(stview_selectdir->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TfmDirectory::UpdateOk);
  connect(btnOk, &QPushButton::clicked, this, &TfmDirectory::OkClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfmDirectory::CancelClick);
}

QString TfmDirectory::SelectedFolder() const {
  const QModelIndex current = stview_selectdir->currentIndex();
  return current.isValid() ? model_->filePath(current) : QString();
}

void TfmDirectory::SelectFolder(const QString& folder) {
  const QModelIndex index = model_->index(folder);
  if (!index.isValid()) return;
  stview_selectdir->setCurrentIndex(index);
  stview_selectdir->scrollTo(index);
  stview_selectdir->expand(index);
  UpdateOk();
}

void TfmDirectory::showEvent(QShowEvent* event) {
  // Closing by Escape or the window frame must not hand back the previous choice.
  result_.clear();
  resize(322, 351);
  if (parentWidget()) {
    QRect frame = geometry();
    frame.moveCenter(parentWidget()->window()->geometry().center());
    move(frame.topLeft());
  }
  // Always starts at the home folder; the current output folder is not preselected.
  SelectFolder(QDir::homePath());
  UpdateOk();
  QDialog::showEvent(event);
}

void TfmDirectory::UpdateOk() {
  const QString folder = SelectedFolder();
  btnOk->setEnabled(!folder.isEmpty() && !IsSystemFolder(folder));
}

void TfmDirectory::OkClick() {
  const QString folder = SelectedFolder();
  if (folder.isEmpty()) return;
  if (isOnCdRom_(folder.toStdString())) {
    result_.clear();
    messages_.Show({global_.ProductTitle(),
                    "Output folder cannot be located in CD-ROM.Please select another folder.",
                    miInformation, mbOk});
    return;
  }
  result_ = folder;
  accept();
}

void TfmDirectory::CancelClick() {
  result_.clear();
  reject();
}

QString TDirectoryChooser::Choose(QWidget* owner) {
  if (!dialog_ || dialog_->parentWidget() != owner) {
    dialog_ = new TfmDirectory(global_, messages_, owner);
  }
  dialog_->exec();
  return dialog_->Result();
}

}  // namespace marten
