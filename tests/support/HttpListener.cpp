/*
 * The constructor opens a loopback TCP socket on a port the system picks, reads that port back and
 * starts Serve on its own thread. Serve polls, accepts, counts, reads one request and answers 404
 * until stop_ is set. The destructor sets stop_, joins the thread, then closes the socket.
 */
#include "support/HttpListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace marten::test {

THttpListener::THttpListener() {
  socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (socket_ < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, and getsockname below writes the chosen one back
  // into address.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 ||
      ::listen(socket_, 8) < 0 ||
      ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) < 0) {
    ::close(socket_);
    socket_ = -1;
    return;
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

THttpListener::~THttpListener() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (socket_ >= 0) ::close(socket_);
}

std::string THttpListener::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void THttpListener::Serve() {
  while (!stop_) {
    pollfd waiting{socket_, POLLIN, 0};
    // The 50 ms timeout lets the loop see stop_ soon after the destructor sets it, where a bare
    // accept would block with no connection coming.
    if (::poll(&waiting, 1, 50) <= 0) continue;
    const int client = ::accept(socket_, nullptr, nullptr);
    if (client < 0) continue;
    ++requests_;
    char request[4096];
    (void)!::recv(client, request, sizeof request, 0);
    static constexpr char kAnswer[] =
        "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    (void)!::send(client, kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL);
    ::close(client);
  }
}

}  // namespace marten::test
