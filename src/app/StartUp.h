// The program's start: the global object with its paths, title, version and web pages, and the
// files named on the command line.
#pragma once

#include <QStringList>
#include <memory>

#include "profiles/GlobalObject.h"

namespace marten {

inline constexpr const char* kProductTitle = "Marten Video Converter";

// Prepares the config folder (delivered INI files copied where the user has none), then sets
// the INI paths, the title, the first version text and the web pages.
void InitGlobalObject(TGlobalObject& global);
std::unique_ptr<TGlobalObject> CreateGlobalObject();

// The arguments after the program name that are not options, as absolute paths ("--" ends the
// options; "-" alone is not a file).
QStringList FilesFromArguments(const QStringList& arguments);

}  // namespace marten
