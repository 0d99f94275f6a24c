// The rules a stored output or snapshot folder follows: the write test at start (silent
// fallback) and the checks of a folder the user chose (messages, fallback).
#pragma once

#include <QString>
#include <optional>

#include "profiles/IniFile.h"
#include "profiles/MessageService.h"

namespace marten {

// The folder stored under key (default: the videos folder + "/ridadidudavodi"); when it cannot
// be written it is replaced by ~/ridadidudavodi, which is stored, without a message.
QString WritableFolderSetting(TIniFile& settings, const char* key);

// A folder chosen for key while `shown` is shown. Nothing happens (no value) when the choice is
// empty or equals `shown`, or when it is shorter than 4 characters (after the message "The path
// ... is not a valid directory."). A writable folder is stored; for one that cannot be written the
// permission message is shown and ~/ridadidudavodi is stored instead. Gives the folder to show.
std::optional<QString> ApplyChosenFolder(const QString& chosen, const QString& shown,
                                         TIniFile& settings, const char* key,
                                         TMessageService& messages);

}  // namespace marten
