#include "profiles/WorkerPriority.h"

#include "profiles/IniFile.h"
#include "profiles/ProfileCatalogue.h"

namespace marten {

std::optional<TThreadPriority> WorkerPriorityOfSetting(int value) {
  static const TThreadPriority kPriorities[] = {tpIdle, tpNormal, tpLower, tpLowest};
  if (value < 0 || value >= 4) return std::nullopt;
  return kPriorities[value];
}

void ApplyWorkerPriority(TCustomMediaConverter& converter, const TGlobalObject& global) {
  const int value = global.Settings().ReadInteger(kSettingsSection, "priority", 1);
  if (const auto priority = WorkerPriorityOfSetting(value)) converter.SetThreadPriority(*priority);
}

}  // namespace marten
