// Reads the settings the way the windows do, from a fresh config folder: the profile chooser's
// fill and the settings dialog's values for every profile, ROUNDS times each, and prints the
// time per round.
//   marten-bench-settings [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "profiles/GlobalObject.h"
#include "profiles/IniFile.h"
#include "profiles/OptionBuilder.h"
#include "profiles/ProfileCatalogue.h"
#include "profiles/ProfileParameters.h"

int main(int argc, char** argv) {
  using namespace marten;
  using TClock = std::chrono::steady_clock;
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  TGlobalObject global;
  if (!PrepareConfigFolder(global)) return 1;

  const auto msSince = [](TClock::time_point start) {
    return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
  };
  double fillMs = 0;
  double dialogMs = 0;
  int enabledBoxes = 0;  // keeps the reads from being optimised away
  for (int round = 0; round < rounds; ++round) {
    auto start = TClock::now();
    TProfileChooserModel chooser;
    chooser.Fill(global.Settings());
    fillMs += msSince(start);
    start = TClock::now();
    for (int code : ProfileCodes()) {
      const TSettingsDialogState state =
          LoadSettingsDialog(global.Catalogue(), ProfileSettings(global, code), code, dlShow);
      for (const auto& box : state.Boxes) enabledBoxes += box.Enabled ? 1 : 0;
    }
    dialogMs += msSince(start);
  }
  std::printf(
      "profiles %zu; chooser fill %.2f ms; settings dialog values, all profiles %.1f ms "
      "(per round, %d rounds; %d boxes enabled)\n",
      ProfileCodes().size(), fillMs / rounds, dialogMs / rounds, rounds, enabledBoxes / rounds);
  return 0;
}
