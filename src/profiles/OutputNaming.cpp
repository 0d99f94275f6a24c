#include "profiles/OutputNaming.h"

#include <filesystem>
#include <system_error>

#include "codec/CodecLogger.h"
#include "profiles/IniFile.h"
#include "profiles/ProfileCatalogue.h"

namespace marten {

namespace fs = std::filesystem;

namespace {

bool MakeFolder(const std::string& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  fs::create_directories(folder, ec);
  return fs::is_directory(folder, ec);
}

// A dangling link counts as taken: writing to it would create its target somewhere else.
bool NameTaken(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

}  // namespace

std::string BaseNameWithoutExtension(const std::string& path) {
  const auto slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

std::string MakeOutputPath(const TGlobalObject& global, TMessageService& messages,
                           const std::string& source, const std::string& suffix) {
  TIniFile settings = global.Settings();
  const std::string fallback = DefaultOutputFolder();
  std::string folder = settings.ReadString(kSettingsSection, "OutPutDir", fallback);
  if (!MakeFolder(folder)) {
    messages.Warning("Cannot create output directory:" + folder +
                     ".It will create default directory " + fallback + "!");
    if (!MakeFolder(fallback)) {
      CodecLogFmt(nullptr, llError, "Cannot create the output folder %s", fallback.c_str());
    }
    settings.WriteString(kSettingsSection, "OutPutDir", fallback);
    folder = fallback;
  }
  if (folder.back() != '/') folder += '/';
  const std::string base = folder + BaseNameWithoutExtension(source);
  std::string candidate = base + "_(new)" + suffix;
  for (int n = 1; NameTaken(candidate); ++n) {
    candidate = base + "_(new_" + std::to_string(n) + ")" + suffix;
  }
  return candidate;
}

}  // namespace marten
