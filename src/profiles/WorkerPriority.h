// The priority conversions run at, from the settings' "priority" (the preferences set it).
#pragma once

#include <optional>

#include "converter/MediaConverter.h"
#include "profiles/GlobalObject.h"

namespace marten {

// 0 idle, 1 normal, 2 lower, 3 lowest; nothing for any other value.
std::optional<TThreadPriority> WorkerPriorityOfSetting(int value);
// Gives the converter the stored priority (default 1); any other value leaves its priority as it
// was.
void ApplyWorkerPriority(TCustomMediaConverter& converter, const TGlobalObject& global);

}  // namespace marten
