#include "base/WritingFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "base/ProcessIdentity.h"

namespace marten {
namespace {

constexpr std::string_view kMark = ".marten-";
constexpr std::string_view kEnd = ".part";

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

size_t NameLimit(const std::string& folder) {
  const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : 255;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

template <typename T>
bool ParseNumber(std::string_view text, T& value, int base) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size();
}

// Gives a final name to a file without replacing anything found there: a file systems that lacks
// the flag takes a hard link instead.
int RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

// Kind, size and last change of a file: the same inode number with another stamp is another file
// or one that was changed.
std::string StampOf(const struct stat& st) {
  return std::to_string(st.st_mode & S_IFMT) + ":" + std::to_string(st.st_size) + ":" +
         std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
}

}  // namespace

std::string FileStamp(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "";
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + StampOf(st);
}

std::optional<TFileIdentity> IdentityOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return TFileIdentity{st.st_dev, st.st_ino};
}

std::string WritingNameOf(std::string_view finalName, std::string_view writerTag, uint64_t number,
                          uint64_t finalInode, size_t maxBytes) {
  char numbers[48];
  std::snprintf(numbers, sizeof numbers, "-%llu-%llx", static_cast<unsigned long long>(number),
                static_cast<unsigned long long>(finalInode));
  const std::string tail =
      std::string(kMark) + std::string(writerTag) + numbers + std::string(kEnd);
  size_t keep = finalName.size();
  if (1 + keep + tail.size() > maxBytes && 1 + tail.size() < maxBytes) {
    keep = maxBytes - 1 - tail.size();
    // Back to the first byte of a character: continuation bytes are 10xxxxxx.
    while (keep > 0 && (static_cast<unsigned char>(finalName[keep]) & 0xC0) == 0x80) --keep;
  }
  return "." + std::string(finalName.substr(0, keep)) + tail;
}

std::optional<TWritingName> ParseWritingName(std::string_view name) {
  if (name.size() < 2 || name[0] != '.' || !name.ends_with(kEnd)) return std::nullopt;
  name.remove_suffix(kEnd.size());
  const size_t mark = name.rfind(kMark);
  if (mark == std::string_view::npos || mark == 0) return std::nullopt;
  std::string_view rest = name.substr(mark + kMark.size());
  // HOST-PID-TOKEN-NUMBER-INODE
  std::string_view fields[5];
  for (int i = 0; i < 5; ++i) {
    const size_t dash = rest.find('-');
    if (i < 4 && dash == std::string_view::npos) return std::nullopt;
    if (i == 4 && dash != std::string_view::npos) return std::nullopt;
    fields[i] = rest.substr(0, dash);
    if (fields[i].empty()) return std::nullopt;
    if (i < 4) rest.remove_prefix(dash + 1);
  }
  uint64_t number = 0;
  TWritingName parsed;
  if (!ParseNumber(fields[3], number, 10) || !ParseNumber(fields[4], parsed.FinalInode, 16)) {
    return std::nullopt;
  }
  parsed.WriterTag =
      std::string(fields[0]) + "-" + std::string(fields[1]) + "-" + std::string(fields[2]);
  return parsed;
}

bool TWritingFile::Suits(const std::string& finalPath) {
  struct stat st {};
  if (::lstat(finalPath.c_str(), &st) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode);
}

std::optional<TWritingFile> TWritingFile::Create(const std::string& finalPath, int* error) {
  static std::atomic<uint64_t> counter{0};
  TWritingFile file;
  file.finalPath_ = finalPath;
  struct stat st {};
  // A name nobody took yet is taken now, empty, as a claim of the caller's would take it.
  bool tookName = false;
  if (const int claim = ::open(finalPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      claim >= 0) {
    ::close(claim);
    tookName = true;
  } else if (errno != EEXIST) {
    if (error) *error = errno;
    return std::nullopt;
  }
  if (::lstat(finalPath.c_str(), &st) == 0) {
    file.finalAtStart_ = TFileIdentity{st.st_dev, st.st_ino};
    file.finalStamp_ = StampOf(st);
    file.finalWasEmpty_ = S_ISREG(st.st_mode) && st.st_size == 0;
  }
  const std::string folder = FolderOf(finalPath);
  const uint64_t inode = file.finalAtStart_ ? file.finalAtStart_->Inode : 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name =
        WritingNameOf(NameOf(finalPath), OwnWriterTag(), counter++, inode, NameLimit(folder));
    file.path_ = (folder == "/" ? "/" : folder + "/") + name;
    file.fd_ =
        ::open(file.path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (file.fd_ >= 0 || errno != EEXIST) break;
  }
  if (file.fd_ < 0 || ::fstat(file.fd_, &st) != 0) {
    if (error) *error = errno;
    file.Close();
    if (tookName) ::unlink(finalPath.c_str());
    return std::nullopt;
  }
  file.identity_ = TFileIdentity{st.st_dev, st.st_ino};
  file.owned_ = true;
  return file;
}

TWritingFile::~TWritingFile() {
  GiveUp(false);
  Close();
}

TWritingFile::TWritingFile(TWritingFile&& other) noexcept
    : path_(std::move(other.path_)),
      finalPath_(std::move(other.finalPath_)),
      fd_(other.fd_),
      identity_(other.identity_),
      finalAtStart_(other.finalAtStart_),
      finalStamp_(std::move(other.finalStamp_)),
      finalWasEmpty_(other.finalWasEmpty_),
      finished_(other.finished_),
      owned_(other.owned_) {
  other.fd_ = -1;
  other.owned_ = false;
}

TWritingFile& TWritingFile::operator=(TWritingFile&& other) noexcept {
  if (this != &other) {
    GiveUp(false);
    Close();
    path_ = std::move(other.path_);
    finalPath_ = std::move(other.finalPath_);
    fd_ = other.fd_;
    identity_ = other.identity_;
    finalAtStart_ = other.finalAtStart_;
    finalStamp_ = std::move(other.finalStamp_);
    finalWasEmpty_ = other.finalWasEmpty_;
    finished_ = other.finished_;
    owned_ = other.owned_;
    other.fd_ = -1;
    other.owned_ = false;
  }
  return *this;
}

void TWritingFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int TWritingFile::TakeDescriptor() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

std::string TWritingFile::Finish() {
  if (finished_) return "";
  const std::optional<TFileIdentity> now = IdentityOf(path_);
  if (!now || *now != identity_) {
    const std::string folder = FolderOf(finalPath_);
    if (!IsFolder(folder)) {
      return "the output folder " + folder + " was removed while " + finalPath_ + " was written";
    }
    return finalPath_ + " was removed while it was written";
  }
  const std::string replaced =
      finalPath_ +
      " was replaced by another file while it was written; the conversion is not "
      "put in its place";
  struct stat st {};
  const bool present = ::lstat(finalPath_.c_str(), &st) == 0;
  int failed = 0;
  if (!present) {
    failed = RenameWithoutReplacing(path_, finalPath_);
    if (failed == EEXIST) return replaced;
  } else if (TFileIdentity{st.st_dev, st.st_ino} != finalAtStart_ || StampOf(st) != finalStamp_) {
    return replaced;
  } else if (::rename(path_.c_str(), finalPath_.c_str()) != 0) {
    failed = errno;
  }
  if (failed) return finalPath_ + ": " + std::strerror(failed);
  finished_ = true;
  owned_ = false;
  return "";
}

void TWritingFile::GiveUp(bool giveBackName) {
  if (!owned_ || finished_) return;
  owned_ = false;
  Close();
  if (IdentityOf(path_) == identity_) ::unlink(path_.c_str());
  if (!giveBackName || !finalAtStart_ || !finalWasEmpty_) return;
  struct stat st {};
  if (::lstat(finalPath_.c_str(), &st) == 0 &&
      TFileIdentity{st.st_dev, st.st_ino} == *finalAtStart_ && StampOf(st) == finalStamp_) {
    ::unlink(finalPath_.c_str());
  }
}

int RemoveLeftovers(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  struct TEntry {
    std::string Name;
    std::optional<TWritingName> Writing;
  };
  std::vector<TEntry> entries;
  while (const dirent* entry = ::readdir(dir)) {
    entries.push_back({entry->d_name, ParseWritingName(entry->d_name)});
  }
  ::closedir(dir);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  int removed = 0;
  std::set<uint64_t> heldNames;  // inodes of the final names the gone writers held
  for (const TEntry& e : entries) {
    if (!e.Writing || WriterFate(e.Writing->WriterTag) != pfGone) continue;
    struct stat st {};
    if (::fstatat(fd, e.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
      continue;
    }
    if (::unlinkat(fd, e.Name.c_str(), 0) == 0) ++removed;
    if (e.Writing->FinalInode) heldNames.insert(e.Writing->FinalInode);
  }
  if (!heldNames.empty()) {
    struct stat self {};
    ::fstat(fd, &self);
    for (const TEntry& e : entries) {
      if (e.Writing) continue;
      struct stat st {};
      if (::fstatat(fd, e.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
          st.st_size != 0 || st.st_dev != self.st_dev || !heldNames.count(st.st_ino)) {
        continue;
      }
      if (::unlinkat(fd, e.Name.c_str(), 0) == 0) ++removed;
    }
  }
  ::close(fd);
  return removed;
}

}  // namespace marten
