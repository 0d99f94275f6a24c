// The marten-convert program: reads the command line and runs the mode it asks for.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editing/FrameDecoration.h"
#include "profiles/GlobalObject.h"

namespace marten {

// The watermark drawing of the program, which needs Qt and so comes from outside this library.
// Start is called in the main thread before the first conversion: it makes the renderer and gives
// each text watermark its box. Empty: the build has no watermark drawing.
struct TWaterMarkSupport {
  std::function<std::shared_ptr<const TWaterMarkRenderer>(std::vector<TWmRec>& marks)> Start;
};

// args without the program name; the process's exit status.
int RunConvertProgram(const std::vector<std::string>& args,
                      const TWaterMarkSupport& waterMarks = {});

// Runs program and gives its status; a failure thrown out of it is printed and gives exit status 1,
// so that no exception ends the process without a word.
int ExitOnException(const std::function<int()>& program);

// The code of --profile: a code, a display name, or a display name in any letter case when
// only one profile has it; empty text takes the settings' "FormatCode". -1 with error.
int ResolveProfile(const std::string& text, const TGlobalObject& global, std::string& error);

}  // namespace marten
