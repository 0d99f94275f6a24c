#pragma once

#include <mutex>

namespace marten {

// The one process-wide lock of every job's preview flags and preview state.
std::mutex& PreviewLock();

}  // namespace marten
