#include "app/EndSignals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace marten {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP};
// The writing end for the handler; written by the GUI thread before the handlers are set and
// after they are taken back, read by the handler on whatever thread the signal lands.
std::atomic<int> gWriteFd{-1};

extern "C" void OnEndSignal(int number) {
  const int saved = errno;
  const int fd = gWriteFd.load();
  if (fd >= 0) {
    const auto byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
  }
  errno = saved;
}

}  // namespace

TEndSignals::TEndSignals(QObject* parent) : QObject(parent) {
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds_) != 0) return;
  gWriteFd.store(fds_[1]);
  notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &TEndSignals::Read);
  struct sigaction action = {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int number : kSignals) sigaction(number, &action, nullptr);
}

TEndSignals::~TEndSignals() {
  for (const int number : kSignals) std::signal(number, SIG_DFL);
  gWriteFd.store(-1);
  notifier_.reset();
  for (const int fd : fds_) {
    if (fd >= 0) close(fd);
  }
}

void TEndSignals::Read() {
  char numbers[16];
  const ssize_t count = read(fds_[0], numbers, sizeof numbers);
  // Several signals end the program once.
  if (count > 0) emit endAsked(numbers[count - 1]);
}

}  // namespace marten
