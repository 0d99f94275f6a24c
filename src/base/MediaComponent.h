#pragma once

namespace marten {

// Common base of the converter, the media probe, the player and the log sink; no behaviour.
class TMediaComponent {
 public:
  TMediaComponent() = default;
  TMediaComponent(const TMediaComponent&) = delete;
  TMediaComponent& operator=(const TMediaComponent&) = delete;
  virtual ~TMediaComponent() = default;
};

}  // namespace marten
