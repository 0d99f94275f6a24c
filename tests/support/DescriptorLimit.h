// Lowers one of the process's soft limits (open files, stack) for one test and restores it
// afterwards.
#pragma once

#include <sys/resource.h>

#include <filesystem>

namespace marten::test {

// Files the process has open just now.
inline int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

template <int Resource>
class TResourceLimit {
 public:
  explicit TResourceLimit(rlim_t soft) {
    getrlimit(Resource, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = soft;
    ok_ = setrlimit(Resource, &lowered) == 0;
  }
  ~TResourceLimit() { setrlimit(Resource, &saved_); }
  TResourceLimit(const TResourceLimit&) = delete;
  TResourceLimit& operator=(const TResourceLimit&) = delete;
  bool Ok() const { return ok_; }

 private:
  rlimit saved_{};
  bool ok_ = false;
};

using TDescriptorLimit = TResourceLimit<RLIMIT_NOFILE>;
// The main thread's stack: the limit holds where the stack grows from now on.
using TStackLimit = TResourceLimit<RLIMIT_STACK>;

}  // namespace marten::test
