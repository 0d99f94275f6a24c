// A local HTTP listener for tests that must show that no request is sent: it counts the
// connections it accepts and answers each with "404 Not Found".
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace marten::test {

class THttpListener {
 public:
  // Listens on 127.0.0.1 at a free port.
  THttpListener();
  ~THttpListener();
  THttpListener(const THttpListener&) = delete;
  THttpListener& operator=(const THttpListener&) = delete;

  bool Listening() const { return socket_ >= 0; }
  // "http://127.0.0.1:PORT" + path.
  std::string Url(const std::string& path) const;
  int Requests() const { return requests_; }

 private:
  void Serve();  // the listener's own thread

  int socket_ = -1;
  int port_ = 0;
  std::atomic<int> requests_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace marten::test
