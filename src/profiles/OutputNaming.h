// Output file names: the source's base name with "_(new)" in the output folder of the
// settings, numbered so that no existing file is ever proposed.
#pragma once

#include <string>

#include "profiles/GlobalObject.h"
#include "profiles/MessageService.h"

namespace marten {

// Suffix follows the base name, e.g. ".mp4" or "_ipod.mp4". Creates the output folder (with
// its parents) when it is missing; when that fails, warns, falls back to the default output
// folder and stores it as "OutPutDir". The output file itself is not created.
std::string MakeOutputPath(const TGlobalObject& global, TMessageService& messages,
                           const std::string& source, const std::string& suffix);

// The file name part of a path without everything from its last ".".
std::string BaseNameWithoutExtension(const std::string& path);

}  // namespace marten
