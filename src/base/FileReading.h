// Reading a file that anyone may have put in place: only a regular file is read (a pipe would
// wait for a writer for ever, a device may never end), and only up to a size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace marten {

enum TLinkRule { lrFollow, lrRefuse };

// The whole file; nothing, with why when asked, when it cannot be opened, is not a regular file
// or is larger than maxBytes. lrRefuse also refuses a symbolic link in the place of the file.
std::optional<std::string> ReadRegularFile(const std::string& path, int64_t maxBytes,
                                           TLinkRule links = lrFollow, std::string* why = nullptr);

}  // namespace marten
