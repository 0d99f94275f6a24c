// The command line of marten-convert: the input cut at NUL bytes is the argument list. What the
// parser accepts goes on as the program takes it: the profile is looked up in the delivered
// catalogue and the profile parameters are checked against that profile's lists.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "cli/CommandLine.h"
#include "cli/ConvertProgram.h"
#include "profiles/GlobalObject.h"
#include "profiles/ProfileCatalogue.h"
#include "profiles/ProfileParameters.h"

namespace {

marten::TGlobalObject global;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace marten;
  fuzz::QuietCodecLog();
  global.SetSettingsFile(fuzz::CopyToScratch(fuzz::DataFile(kSettingsFileName)));
  global.SetFormatFile(fuzz::CopyToScratch(fuzz::DataFile(kFormatFileName)));
  global.SetDeliveredSettingsFile(global.SettingsFile());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace marten;
  std::vector<std::string> args = fuzz::SplitAtNul(data, size);
  if (size == 0) args.clear();
  const TParsedCommandLine parsed = ParseCommandLine(args);
  if (!parsed.Error.empty()) return 0;
  const TCliOptions& o = parsed.Options;
  if (o.Mode != cmConvert && o.Mode != cmShowProfile) return 0;
  std::string error;
  const int code = ResolveProfile(o.Profile, global, error);
  if (code >= 0) OverrideSettings(global.Catalogue(), FormatSection(code), o.Overrides);
  return 0;
}
