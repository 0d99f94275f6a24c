// Serves the core's main-thread call queue from the Qt event loop: a worker queuing a call wakes
// the loop, which runs the call at its next turn (also inside modal dialogs' loops).
#pragma once

namespace marten {

class TMainThreadPump {
 public:
  // Registers the calling thread (the GUI thread) as the main thread and installs the wake-up.
  TMainThreadPump();
  ~TMainThreadPump();
  TMainThreadPump(const TMainThreadPump&) = delete;
  TMainThreadPump& operator=(const TMainThreadPump&) = delete;
};

}  // namespace marten
