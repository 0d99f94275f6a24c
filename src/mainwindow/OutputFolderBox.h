// The output folder: the read-only box edDirectory with "Browse" (the folder chooser and its
// checks) and "Open" (the folder in the file manager). The folder is the setting "OutPutDir".
#pragma once

#include <QLineEdit>
#include <QObject>
#include <QPushButton>

#include "app/Services.h"
#include "profiles/GlobalObject.h"

namespace marten {

class TOutputFolderBox : public QObject {
  Q_OBJECT

 public:
  TOutputFolderBox(const TGlobalObject& global, const TServices& services, QWidget* window);

  // The stored folder, write-tested and replaced by the fallback when needed, in the box.
  void LoadFolder();
  // Shows the stored folder again (adding files may have replaced it).
  void ShowStoredFolder();

  void BrowseClick();
  void OpenClick();

  QLineEdit* edDirectory;
  QPushButton* btnBrows;
  QPushButton* btnOpen;

 private:
  const TGlobalObject& global_;
  TServices services_;
  QWidget* window_;
};

}  // namespace marten
