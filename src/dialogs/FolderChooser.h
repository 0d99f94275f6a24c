// The folder chooser TfmDirectory: a tree of the file system's folders with "Ok" and "Cancel".
// Used by the main window's "Browse" and by the preferences' "&Brows".
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <string>

#include "app/Services.h"
#include "profiles/GlobalObject.h"

class QFileSystemModel;
class QLabel;
class QPushButton;
class QTreeView;

namespace marten {

// True when the folder (or, for a missing one, its nearest existing parent) lies on an optical
// disc file system (iso9660, udf) or on a read-only mount.
bool IsOnCdRom(const std::string& folder);

// The direct children of "/" that hold the system's virtual file systems; "Ok" is disabled on
// them (their sub-folders enable it again).
bool IsSystemFolder(const QString& folder);

class TfmDirectory : public QDialog {
  Q_OBJECT

 public:
  TfmDirectory(const TGlobalObject& global, TMessageService& messages, QWidget* parent = nullptr);

  // The chosen folder; empty when the dialog was cancelled or the choice refused.
  const QString& Result() const { return result_; }

  // The selected folder of the tree, empty when none.
  QString SelectedFolder() const;
  void SelectFolder(const QString& folder);

  // Replaces the optical-disc test (tests).
  void SetCdRomTest(std::function<bool(const std::string&)> test) { isOnCdRom_ = std::move(test); }

  QLabel* lblSelect;
  QTreeView* stview_selectdir;
  QPushButton* btnOk;
  QPushButton* btnCancel;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void UpdateOk();
  void OkClick();
  void CancelClick();

  const TGlobalObject& global_;
  TMessageService& messages_;
  QFileSystemModel* model_;
  QString result_;
  std::function<bool(const std::string&)> isOnCdRom_ = IsOnCdRom;
};

// The program's folder chooser service: one TfmDirectory per owner window, made on first use and
// kept (the owner frees it).
class TDirectoryChooser : public TFolderChooser {
 public:
  TDirectoryChooser(const TGlobalObject& global, TMessageService& messages)
      : global_(global), messages_(messages) {}

  QString Choose(QWidget* owner) override;

 private:
  const TGlobalObject& global_;
  TMessageService& messages_;
  QPointer<TfmDirectory> dialog_;
};

}  // namespace marten
