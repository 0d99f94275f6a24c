#include "base/FileReading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace marten {

std::optional<std::string> ReadRegularFile(const std::string& path, int64_t maxBytes,
                                           TLinkRule links, std::string* why) {
  const auto fail = [why](std::string text) -> std::optional<std::string> {
    if (why) *why = std::move(text);
    return std::nullopt;
  };
  // Not blocking: opening a pipe for reading would wait for a writer.
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (links == lrRefuse ? O_NOFOLLOW : 0);
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return fail(std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  if (st.st_size > maxBytes) {
    return fail("larger than " + (maxBytes >= (1 << 20) ? std::to_string(maxBytes >> 20) + " MB"
                                                        : std::to_string(maxBytes) + " bytes"));
  }
  std::string text(static_cast<size_t>(st.st_size), '\0');
  size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(std::strerror(errno));
    if (n == 0) break;  // shorter than it was a moment ago
    got += static_cast<size_t>(n);
  }
  text.resize(got);
  return text;
}

}  // namespace marten
