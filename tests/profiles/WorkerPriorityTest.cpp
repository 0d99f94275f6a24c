/*
 * Checks how ApplyWorkerPriority turns the stored "priority" key of the settings file into the
 * converter's thread priority. Each case rewrites the file before applying it. The expectations
 * show that 3 and above, and negatives, end at tpLowest, while a missing key gives tpNormal.
 */
#include <gtest/gtest.h>

#include "profiles/IniFile.h"
#include "profiles/WorkerPriority.h"
#include "support/TestMedia.h"

namespace marten {
namespace {

TEST(WorkerPriority, TheSettingsValuesAndThoseLeftAlone) {
  test::TempDir dir;
  TGlobalObject global;
  global.SetSettingsFile(dir.File("settings.ini"));
  TMediaConverter converter;
  const struct {
    const char* stored;  // nullptr: no key
    TThreadPriority expected;
  } cases[] = {
      {"0", tpIdle},   {"2", tpLower},  {"3", tpLowest},  {nullptr, tpNormal},
      {"3", tpLowest}, {"4", tpLowest}, {"-1", tpLowest}, {"x", tpNormal},  // "x" reads as 1
  };
  for (const auto& c : cases) {
    // An empty file leaves no key at all, so the previous case's value cannot carry over into a
    // "no key" case.
    test::WriteFile(global.SettingsFile(),
                    c.stored ? std::string("[settings]\npriority=") + c.stored + "\n" : "");
    ApplyWorkerPriority(converter, global);
    EXPECT_EQ(converter.ThreadPriority(), c.expected) << (c.stored ? c.stored : "(none)");
  }
}

}  // namespace
}  // namespace marten
