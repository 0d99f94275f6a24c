// The folder chooser TfmDirectory: a tree of the file system's folders, read afresh at each
// opening, a box that shows the selected folder and takes a typed one, "New Folder", "Ok" and
// "Cancel". Used by the main window's "Browse" and by the preferences' "&Brows".
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <string>

#include "app/Services.h"
#include "profiles/GlobalObject.h"

class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace marten {

// True when the folder (or, for a missing one, its nearest existing parent) lies on an optical
// disc file system (iso9660, udf) or on a read-only mount.
bool IsOnCdRom(const std::string& folder);

// What the chooser says of a folder nothing can be saved in.
std::string ReadOnlyFolderText(const std::string& folder);
std::string UnwritableFolderText(const std::string& folder);

// The direct children of "/" that hold the system's virtual file systems; "Ok" is disabled on
// them (their sub-folders enable it again).
bool IsSystemFolder(const QString& folder);

class TfmDirectory : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 360;
  static constexpr int kHeight = 400;

  TfmDirectory(const TGlobalObject& global, TMessageService& messages, QWidget* parent = nullptr);

  // The chosen folder; empty when the dialog was cancelled or the choice refused.
  const QString& Result() const { return result_; }

  // The folder the chooser opens on (the one now in use); the nearest existing folder above it
  // when it is missing, the home folder when none is given.
  void SetStartFolder(const QString& folder) { start_ = folder; }

  // The selected folder of the tree, empty when none.
  QString SelectedFolder() const;
  void SelectFolder(const QString& folder);
  // Makes "New Folder" (numbered when taken) in the selected folder, selects it and opens its
  // name for editing; false, after saying why, when it cannot be made.
  bool NewFolder();

  // Replaces the optical-disc test (tests).
  void SetCdRomTest(std::function<bool(const std::string&)> test) { isOnCdRom_ = std::move(test); }

  QLabel* lblSelect;
  QTreeView* stview_selectdir;
  QLineEdit* edtFolder;
  QPushButton* btnNewFolder;
  QPushButton* btnOk;
  QPushButton* btnCancel;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ReadFolders();
  void SelectionChanged();
  // Enter in the folder box: goes to a typed folder other than the selected one (true), else
  // leaves Enter to Ok.
  bool FolderTyped();
  void UpdateOk();
  void OkClick();
  void CancelClick();
  void Refuse(const std::string& text);

  const TGlobalObject& global_;
  TMessageService& messages_;
  QFileSystemModel* model_ = nullptr;
  QString start_;
  QString result_;
  std::function<bool(const std::string&)> isOnCdRom_ = IsOnCdRom;
};

// The program's folder chooser service: one TfmDirectory per owner window, made on first use and
// kept (the owner frees it).
class TDirectoryChooser : public TFolderChooser {
 public:
  TDirectoryChooser(const TGlobalObject& global, TMessageService& messages)
      : global_(global), messages_(messages) {}

  QString Choose(QWidget* owner, const QString& current) override;

 private:
  const TGlobalObject& global_;
  TMessageService& messages_;
  QPointer<TfmDirectory> dialog_;
};

}  // namespace marten
