/*
 * Keeps a stored folder setting pointing at a folder that can be written. WritableFolderSetting
 * checks the stored value at start and quietly replaces and stores the fallback folder.
 * ApplyChosenFolder vets a folder the user picked, warns through the message service, and stores
 * the result. Both use kSettingsSection and TGlobalObject::CanWriteDirectory.
 */
#include "dialogs/FolderChoice.h"

#include "profiles/GlobalObject.h"
#include "profiles/ProfileCatalogue.h"

namespace marten {

QString WritableFolderSetting(TIniFile& settings, const char* key) {
  std::string folder = settings.ReadString(kSettingsSection, key, DefaultOutputFolder());
  if (!TGlobalObject::CanWriteDirectory(folder)) {
    folder = FallbackOutputFolder();
    settings.WriteString(kSettingsSection, key, folder);
  }
  return QString::fromStdString(folder);
}

std::optional<QString> ApplyChosenFolder(const QString& chosen, const QString& shown,
                                         TIniFile& settings, const char* key,
                                         TMessageService& messages) {
  // With no value the caller keeps `shown`, and nothing is written to the settings in these cases.
  if (chosen.isEmpty() || chosen == shown) return std::nullopt;
  if (chosen.size() < 4) {
    messages.Warning("The path " + chosen.toStdString() + " is not a valid directory.");
    return std::nullopt;
  }
  std::string folder = chosen.toStdString();
  // An unwritable choice is still answered with a stored folder, the fallback, so the setting
  // never keeps a folder that failed the test.
  if (!TGlobalObject::CanWriteDirectory(folder)) {
    messages.Warning(
        "You login as " +
        QString::fromStdString(TGlobalObject::LoginUserName()).trimmed().toStdString() +
        " .You don't have permission to write to directory:" + folder);
    folder = FallbackOutputFolder();
  }
  settings.WriteString(kSettingsSection, key, folder);
  return QString::fromStdString(folder);
}

}  // namespace marten
