// The one error type of the transcoding engine: a message text.
#pragma once

#include <stdexcept>
#include <string>

namespace marten {

class EngineException : public std::runtime_error {
 public:
  explicit EngineException(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace marten
