// The marten-convert program: reads the command line and runs the mode it asks for.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "profiles/GlobalObject.h"

namespace marten {

// args without the program name; the process's exit status.
int RunConvertProgram(const std::vector<std::string>& args);

// Runs program and gives its status; a failure thrown out of it is printed and gives exit status 1,
// so that no exception ends the process without a word.
int ExitOnException(const std::function<int()>& program);

// The code of --profile: a code, a display name, or a display name in any letter case when
// only one profile has it; empty text takes the settings' "FormatCode". -1 with error.
int ResolveProfile(const std::string& text, const TGlobalObject& global, std::string& error);

}  // namespace marten
