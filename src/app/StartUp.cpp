#include "app/StartUp.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace marten {

void InitGlobalObject(TGlobalObject& global) {
  PrepareConfigFolder(global);
  global.SetProductTitle(kProductTitle);
  global.SetVersionText(" ver 3.30 ");
  global.SetHelpUrl(MARTEN_HELP_URL);
  global.SetHomeUrl(MARTEN_HOME_URL);
}

std::unique_ptr<TGlobalObject> CreateGlobalObject() {
  auto global = std::make_unique<TGlobalObject>();
  InitGlobalObject(*global);
  return global;
}

QStringList FilesFromArguments(const QStringList& arguments) {
  QStringList files;
  bool options = true;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (options && argument == QLatin1String("--")) {
      options = false;
      continue;
    }
    if (argument.isEmpty() || argument == QLatin1String("-")) continue;
    if (options && argument.startsWith(QLatin1Char('-'))) continue;
    // A desktop may hand over file URLs instead of paths; those have "//" after the scheme, so a
    // file named "file:y.mp4" stays that file.
    const QString path =
        argument.startsWith(QLatin1String("file://")) ? QUrl(argument).toLocalFile() : argument;
    if (!path.isEmpty()) files << QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  }
  return files;
}

}  // namespace marten
