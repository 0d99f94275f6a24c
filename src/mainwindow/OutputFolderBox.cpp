/*
 * Keeps the output folder box and its two buttons in step with the stored "OutPutDir" setting. The
 * widgets are children of the window, not of this object. The box is read-only, so its text
 * changes only through LoadFolder, ShowStoredFolder or a folder accepted after Browse. Open goes
 * to the stored setting rather than to the box text.
 */
#include "mainwindow/OutputFolderBox.h"

#include "dialogs/FolderChoice.h"
#include "profiles/IniFile.h"
#include "profiles/ProfileCatalogue.h"

namespace marten {

TOutputFolderBox::TOutputFolderBox(const TGlobalObject& global, const TServices& services,
                                   QWidget* window)
    : QObject(window), global_(global), services_(services), window_(window) {
  edDirectory = new QLineEdit(window);
  edDirectory->setObjectName(QStringLiteral("edDirectory"));
  edDirectory->setReadOnly(true);
  edDirectory->setAccessibleName(QStringLiteral("Output folder"));
  // Its own light field, as the profile box beside it, with a text that stays readable on it
  // under a dark desktop palette.
  QPalette pal = edDirectory->palette();
  pal.setColor(QPalette::Base, QColor(0xF6, 0xF7, 0xF8));
  pal.setColor(QPalette::Text, Qt::black);
  edDirectory->setPalette(pal);
  btnBrows = new QPushButton(QStringLiteral("Browse"), window);
  btnBrows->setObjectName(QStringLiteral("btnBrows"));
  btnBrows->setToolTip(QStringLiteral("Choose the folder converted files go to"));
  btnOpen = new QPushButton(QStringLiteral("Open"), window);
  btnOpen->setObjectName(QStringLiteral("btnOpen"));
  btnOpen->setToolTip(QStringLiteral("Open the output folder in the file manager"));
  btnOpen->setAccessibleName(QStringLiteral("Open the output folder"));
  connect(btnBrows, &QPushButton::clicked, this, &TOutputFolderBox::BrowseClick);
  connect(btnOpen, &QPushButton::clicked, this, &TOutputFolderBox::OpenClick);
}

void TOutputFolderBox::LoadFolder() {
  TIniFile settings = global_.Settings();
  edDirectory->setText(WritableFolderSetting(settings, "OutPutDir"));
  // setText leaves the cursor at the end, which scrolls a long path to its tail, so moving the
  // cursor to 0 shows the start of the path.
  edDirectory->setCursorPosition(0);
}

void TOutputFolderBox::ShowStoredFolder() {
  const std::string folder =
      global_.Settings().ReadString(kSettingsSection, "OutPutDir", DefaultOutputFolder());
  // The text is set only when it differs, so an unchanged path keeps its scroll position.
  if (edDirectory->text() != QString::fromStdString(folder)) {
    edDirectory->setText(QString::fromStdString(folder));
    edDirectory->setCursorPosition(0);
  }
}

void TOutputFolderBox::BrowseClick() {
  const QString chosen = services_.Folders.Choose(window_, edDirectory->text());
  TIniFile settings = global_.Settings();
  // ApplyChosenFolder is given both the choice and the current text. When it returns no value, the
  // box is left as it was.
  if (auto shown = ApplyChosenFolder(chosen, edDirectory->text(), settings, "OutPutDir",
                                     services_.Messages)) {
    edDirectory->setText(*shown);
    edDirectory->setCursorPosition(0);
  }
}

void TOutputFolderBox::OpenClick() {
  const std::string folder =
      global_.Settings().ReadString(kSettingsSection, "OutPutDir", DefaultOutputFolder());
  // Nothing opens while the box holds two characters or fewer, for example when it is empty. The
  // folder opened is the stored one, with the default folder as its fallback.
  if (edDirectory->text().size() > 2) services_.Desktop.OpenFolder(QString::fromStdString(folder));
}

}  // namespace marten
