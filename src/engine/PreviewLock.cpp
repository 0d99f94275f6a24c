#include "engine/PreviewLock.h"

namespace marten {

std::mutex& PreviewLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace marten
