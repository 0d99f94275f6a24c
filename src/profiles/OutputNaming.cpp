/*
 * Chooses and reserves output file names in the settings' output folder. OutputFolder resolves the
 * folder, creating it or falling back to the default and storing that. WalkNames then offers
 * "_(new)", "_(new_1)", "_(new_2)" and so on, each shortened by FitFileName, until a callback
 * accepts one. MakeOutputPath accepts the first name that does not exist, while the claim
 * functions accept only a name they create with O_EXCL, so losing a race to another process moves
 * on to the next number. TOutputClaim owns that empty file and deletes it on destruction or
 * reassignment unless Keep was called.
 */
#include "profiles/OutputNaming.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "codec/CodecLogger.h"
#include "profiles/IniFile.h"
#include "profiles/ProfileCatalogue.h"

namespace marten {

namespace fs = std::filesystem;

namespace {

// Errors land in ec and the result rests on is_directory alone, so a folder that already existed
// counts as success and an empty setting never does.
bool MakeFolder(const std::string& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  fs::create_directories(folder, ec);
  return fs::is_directory(folder, ec);
}

// A dangling link counts as taken: writing to it would create its target somewhere else.
bool NameTaken(const std::string& path) {
  std::error_code ec;
  // symlink_status does not follow the link, so a link whose target is missing still exists here,
  // where fs::exists(path) would report false.
  return fs::exists(fs::symlink_status(path, ec));
}

// The longest file name the folder's file system takes, in bytes.
size_t NameLimit(const std::string& folder) {
  // pathconf gives -1 when the limit is unknown or the folder cannot be queried; 255 bytes is
  // assumed then.
  const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : 255;
}

// The settings' output folder (created when missing, else the fallback), ending in "/".
std::string OutputFolder(const TGlobalObject& global, TMessageService& messages) {
  TIniFile settings = global.Settings();
  const std::string fallback = DefaultOutputFolder();
  std::string folder = settings.ReadString(kSettingsSection, "OutPutDir", fallback);
  if (!MakeFolder(folder)) {
    messages.Warning("Cannot create output directory:" + folder +
                     ".It will create default directory " + fallback + "!");
    if (!MakeFolder(fallback)) {
      CodecLogFmt(nullptr, llError, "Cannot create the output folder %s", fallback.c_str());
    }
    // The fallback is written back so that later calls start from it instead of the folder that
    // failed.
    settings.WriteString(kSettingsSection, "OutPutDir", fallback);
    folder = fallback;
  }
  // The trailing slash lets callers append a file name directly.
  if (folder.back() != '/') folder += '/';
  return folder;
}

// The numbered names of a source in order, until take accepts one.
template <typename Take>
void WalkNames(const std::string& folder, const std::string& source, const std::string& suffix,
               Take take) {
  const std::string base = BaseNameWithoutExtension(source);
  const size_t limit = NameLimit(folder);
  // The unnumbered name is tried first; numbering starts at 1 only after it is rejected.
  if (take(folder + FitFileName(base, "_(new)", suffix, limit))) return;
  // No bound: the loop ends only when take accepts a name.
  for (int n = 1;; ++n) {
    const std::string mark = "_(new_" + std::to_string(n) + ")";
    if (take(folder + FitFileName(base, mark, suffix, limit))) return;
  }
}

// Creates path exclusively (see ClaimOutputFile).
std::optional<TOutputClaim> TakeName(const std::string& path) {
  // O_CREAT with O_EXCL fails with EEXIST when anything already has the name, a dangling link
  // included, so the check and the creation are one atomic step; 0666 is reduced by the umask.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    struct stat st {};
    // Device and inode are kept so that GiveBack removes only this same file; when fstat fails the
    // claim has no identity.
    const bool known = ::fstat(fd, &st) == 0;
    ::close(fd);
    return TOutputClaim(path, true,
                        known ? std::optional(TFileIdentity{st.st_dev, st.st_ino}) : std::nullopt);
  }
  // EEXIST returns nothing so the walk tries the next number; any other error returns a claim with
  // created false, which stops the walk at this name.
  if (errno == EEXIST) return std::nullopt;
  return TOutputClaim(path, false);
}

}  // namespace

TOutputClaim::~TOutputClaim() {
  GiveBack();
}

TOutputClaim::TOutputClaim(TOutputClaim&& other) noexcept
    : path_(std::move(other.path_)), created_(other.created_), identity_(other.identity_) {
  // Clearing created_ makes the moved-from destructor do nothing, so the file is removed at most
  // once.
  other.created_ = false;
}

TOutputClaim& TOutputClaim::operator=(TOutputClaim&& other) noexcept {
  if (this != &other) {
    // The name this claim held is released before it takes over the other's.
    GiveBack();
    path_ = std::move(other.path_);
    created_ = other.created_;
    identity_ = other.identity_;
    other.created_ = false;
  }
  return *this;
}

void TOutputClaim::GiveBack() {
  if (!created_) return;
  created_ = false;
  struct stat st {};
  // lstat does not follow a link placed at the path; the file is removed only while it is still a
  // regular empty file and, when the identity is known, the same device and inode, so a file
  // written to or replaced since stays.
  if (::lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 &&
      (!identity_ || *identity_ == TFileIdentity{st.st_dev, st.st_ino})) {
    ::unlink(path_.c_str());
  }
}

std::optional<TOutputClaim> ClaimOutputFile(const std::string& path) {
  const fs::path folder = fs::path(path).parent_path();
  // A bare file name has no parent, so the current folder is swept.
  RemoveLeftovers(folder.empty() ? "." : folder.string());
  return TakeName(path);
}

std::string FitFileName(const std::string& base, const std::string& mark, const std::string& suffix,
                        size_t maxBytes) {
  const size_t fixed = mark.size() + suffix.size();
  if (base.size() + fixed <= maxBytes || fixed >= maxBytes) return base + mark + suffix;
  // Example: base "abcdef", mark "_(new)", suffix ".mp4", maxBytes 12 gives fixed 10 and cut 2, so
  // "ab_(new).mp4"; cut is below base.size() here, so base[cut] is in range.
  size_t cut = maxBytes - fixed;
  // Back to the first byte of a character: continuation bytes are 10xxxxxx.
  while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
  return base.substr(0, cut) + mark + suffix;
}

std::string BaseNameWithoutExtension(const std::string& path) {
  const auto slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  // A name that starts with its only dot, such as ".hidden", yields an empty base.
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

std::string MakeOutputPath(const TGlobalObject& global, TMessageService& messages,
                           const std::string& source, const std::string& suffix) {
  std::string chosen;
  // The callback records each candidate so chosen ends as the accepted one; the name is only
  // checked, so another process can still create it before it is written.
  WalkNames(OutputFolder(global, messages), source, suffix, [&](const std::string& candidate) {
    chosen = candidate;
    return !NameTaken(candidate);
  });
  return chosen;
}

TOutputClaim ClaimOutputPath(const TGlobalObject& global, TMessageService& messages,
                             const std::string& source, const std::string& suffix) {
  TOutputClaim chosen;
  const std::string folder = OutputFolder(global, messages);
  // Leftovers are swept once for the whole walk; TakeName is used directly, not ClaimOutputFile,
  // which would sweep for every candidate.
  RemoveLeftovers(folder);
  WalkNames(folder, source, suffix, [&](const std::string& candidate) {
    std::optional<TOutputClaim> claim = TakeName(candidate);
    // A claim that did not create its file still has a value, so a folder where creation keeps
    // failing stops at the first name instead of looping forever.
    if (claim) chosen = std::move(*claim);
    return claim.has_value();
  });
  return chosen;
}

}  // namespace marten
