#include "profiles/GlobalObject.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "codec/CodecLogger.h"
#include "codec/CodecUtils.h"
#include "profiles/ProfileCatalogue.h"

namespace marten {

namespace fs = std::filesystem;

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

void SetIfLonger(std::string& field, const std::string& value) {
  if (value.size() > 3) field = value;
}

void SetIfNotEmpty(std::string& field, const std::string& value) {
  if (!value.empty()) field = value;
}

// Copies without ever replacing an existing destination. The copy is made under a private name
// and linked into place whole, so that another program starting at the same moment (a batch
// spread over many processes) never reads a half-written file.
bool CopyIfAbsent(const std::string& from, const std::string& to) {
  std::error_code ec;
  if (fs::exists(to, ec)) return true;
  std::ifstream in(from, std::ios::binary);
  if (!in) return false;
  static std::atomic<int> serial{0};
  const std::string temp =
      Format("%s.%d-%d.part", to.c_str(), static_cast<int>(::getpid()), ++serial);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return false;
  char buffer[65536];
  bool ok = true;
  while (ok && in) {
    in.read(buffer, sizeof buffer);
    const std::streamsize n = in.gcount();
    ok = n == 0 || ::write(fd, buffer, n) == n;
  }
  ok = ::close(fd) == 0 && ok && !in.bad();
  if (ok && ::link(temp.c_str(), to.c_str()) != 0) {
    // EEXIST: another program was first, with a whole copy. Without hard links (some FUSE and
    // network file systems) a rename may replace only what it finds absent now.
    ok = errno == EEXIST || (!fs::exists(to, ec) && ::rename(temp.c_str(), to.c_str()) == 0);
  }
  ::unlink(temp.c_str());
  return ok;
}

}  // namespace

void TGlobalObject::SetSettingsFile(const std::string& value) {
  SetIfLonger(settingsFile_, value);
}
void TGlobalObject::SetFormatFile(const std::string& value) {
  SetIfLonger(formatFile_, value);
}
void TGlobalObject::SetDeliveredSettingsFile(const std::string& value) {
  SetIfLonger(deliveredSettingsFile_, value);
}
void TGlobalObject::SetProductTitle(const std::string& value) {
  SetIfNotEmpty(productTitle_, value);
}
void TGlobalObject::SetVersionText(const std::string& value) {
  SetIfNotEmpty(versionText_, value);
}
void TGlobalObject::SetHelpUrl(const std::string& value) {
  SetIfNotEmpty(helpUrl_, value);
}
void TGlobalObject::SetHomeUrl(const std::string& value) {
  SetIfNotEmpty(homeUrl_, value);
}

std::string TGlobalObject::SpecialFolder(int id) {
  std::string folder;
  switch (id) {
    case 26:
    case 35:
      folder = ConfigFolder();
      break;
    case 40:
      folder = HomeFolder();
      break;
    case 5:
      folder = UserFolder("DOCUMENTS", "Documents");
      break;
    case 14:
      folder = UserFolder("VIDEOS", "Videos");
      break;
    case 39:
      folder = UserFolder("PICTURES", "Pictures");
      break;
    case 16:
      folder = UserFolder("DESKTOP", "Desktop");
      break;
    default:
      break;
  }
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

bool TGlobalObject::CanWriteDirectory(const std::string& dir) {
  if (dir.empty()) return false;
  std::string pattern = dir;
  if (pattern.back() != '/') pattern += '/';
  pattern += "DAXXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return false;
  ::close(fd);
  return ::unlink(pattern.c_str()) == 0;
}

std::string TGlobalObject::LoginUserName() {
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name) return pw->pw_name;
  return Env("USER");
}

std::string TGlobalObject::RightChars(const std::string& s, int n) {
  if (n <= 0) return "";
  size_t start = s.size();
  for (int count = 0; start > 0 && count < n; ++count) {
    --start;
    // Step over UTF-8 continuation bytes to the lead byte.
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  }
  return s.substr(start);
}

std::string TGlobalObject::FileVersionText() {
  return Format(" %d.%d%d%d ", MARTEN_VERSION_MAJOR, MARTEN_VERSION_MINOR, MARTEN_VERSION_PATCH,
                MARTEN_VERSION_TWEAK);
}

std::string ConfigFolder() {
  if (std::string dir = Env("MARTEN_CONFIG_DIR"); !dir.empty()) return dir;
  std::string base = Env("XDG_CONFIG_HOME");
  if (base.empty()) base = HomeFolder() + "/.config";
  return base + "/marten-video-converter";
}

std::string HomeFolder() {
  if (std::string home = Env("HOME"); !home.empty()) return home;
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

std::string UserFolder(const std::string& xdgName, const std::string& fallback) {
  const std::string home = HomeFolder();
  std::string config = Env("XDG_CONFIG_HOME");
  if (config.empty()) config = home + "/.config";
  // Lines look like XDG_VIDEOS_DIR="$HOME/Videos".
  std::ifstream in(config + "/user-dirs.dirs");
  const std::string prefix = "XDG_" + xdgName + "_DIR=";
  for (std::string line; std::getline(in, line);) {
    line = Trim(line);
    if (!StartsWith(line, prefix)) continue;
    std::string value = line.substr(prefix.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    if (StartsWith(value, "$HOME")) value = home + value.substr(5);
    // A folder set to the home folder itself means "not configured".
    if (!value.empty() && value.front() == '/' && value != home && value != home + "/") {
      return value;
    }
  }
  return home + "/" + fallback;
}

std::string DefaultOutputFolder() {
  return UserFolder("VIDEOS", "Videos") + "/ridadidudavodi";
}

std::string FallbackOutputFolder() {
  return HomeFolder() + "/ridadidudavodi";
}

std::string DeliveredDataFolder() {
  if (std::string dir = Env("MARTEN_DATA_DIR"); !dir.empty()) return dir;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const fs::path installed = exe.parent_path().parent_path() / "share" / "marten-video-converter";
    if (fs::exists(installed / kFormatFileName, ec)) return installed.string();
  }
  return MARTEN_SOURCE_DATA_DIR;
}

bool PrepareConfigFolder(TGlobalObject& global) {
  const std::string folder = TGlobalObject::SpecialFolder(35);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder, ec)) {
    CodecLogFmt(nullptr, llError, "Cannot create the settings folder %s", folder.c_str());
    return false;
  }
  const std::string data = DeliveredDataFolder() + "/";
  global.SetSettingsFile(folder + kSettingsFileName);
  global.SetFormatFile(folder + kFormatFileName);
  global.SetDeliveredSettingsFile(data + kSettingsFileName);
  bool ok = true;
  for (const char* name : {kFormatFileName, kSettingsFileName}) {
    if (!CopyIfAbsent(data + name, folder + name)) {
      CodecLogFmt(nullptr, llError, "Cannot copy %s%s into %s", data.c_str(), name, folder.c_str());
      ok = false;
    }
  }
  return ok;
}

bool FallBackToDeliveredFiles(TGlobalObject& global, std::vector<std::string>& taken) {
  const std::string folder = TGlobalObject::SpecialFolder(35);
  const std::string data = DeliveredDataFolder() + "/";
  global.SetDeliveredSettingsFile(data + kSettingsFileName);
  bool ok = true;
  const auto choose = [&](const char* name) {
    std::error_code ec;
    if (fs::is_regular_file(folder + name, ec)) return folder + name;
    taken.push_back(data + name);
    ok &= fs::is_regular_file(data + name, ec);
    return data + name;
  };
  global.SetSettingsFile(choose(kSettingsFileName));
  global.SetFormatFile(choose(kFormatFileName));
  return ok;
}

}  // namespace marten
