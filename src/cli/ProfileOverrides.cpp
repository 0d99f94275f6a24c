/*
 * Words the refusals of the profile rules for the command line and makes the temporary settings
 * file one run works with. TRunSettings::Open creates a private folder under TMPDIR or /tmp,
 * copies the user's settings file into it and points its own TGlobalObject at the copy. The
 * destructor removes the folder again.
 */
#include "cli/ProfileOverrides.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "codec/CodecUtils.h"

namespace marten {
namespace {

namespace fs = std::filesystem;

const char* OptionOf(TProfileParameter parameter) {
  switch (parameter) {
    case ppVideoSize:
      return "--size";
    case ppVideoBitRate:
      return "--video-bitrate";
    case ppFrameRate:
      return "--frame-rate";
    case ppVideoEncoder:
      return "--video-codec";
    case ppSampleRate:
      return "--sample-rate";
    case ppAudioBitRate:
      return "--audio-bitrate";
    case ppChannel:
      return "--channels";
    case ppVolume:
      return "--volume";
    case ppAudioEncoder:
      return "--audio-codec";
  }
  // A value outside the switch gives an empty option name.
  return "";
}

}  // namespace

std::string OverrideRefusalText(const TParameterRefusal& r) {
  switch (r.Kind) {
    case rkNone:
      return "";
    case rkNoVideo:
      return "the profile has no video: --size, --video-bitrate, --frame-rate, --video-codec and "
             "--fit do not apply";
    case rkNoSound:
      return "the profile has no sound parameters to change";
    case rkNoAudioBitRate:
      return "the profile offers no audio bit rate";
    case rkNotOffered:
      break;
  }
  // The offered values are joined with ', '; with none the text ends 'the profile offers nothing'.
  std::string offered;
  for (const auto& e : r.Offered) offered += (offered.empty() ? "" : ", ") + e;
  return Format("%s %s: the profile offers %s", OptionOf(r.Parameter), r.Value.c_str(),
                offered.empty() ? "nothing" : offered.c_str());
}

std::string PlanRefusalText(const TPlanRefusal& r) {
  switch (r.Kind) {
    case prNone:
      return "";
    case prCropWithoutPicture:
      return "--crop: the file has no picture";
    case prCropLeavesNothing:
      return Format("--crop %d,%d,%d,%d leaves nothing of the %dx%d picture", r.Crop.Top,
                    r.Crop.Bottom, r.Crop.Left, r.Crop.Right, r.Width, r.Height);
  }
  return "";
}

TRunSettings::~TRunSettings() {
  if (folder_.empty()) return;
  std::error_code ec;
  // The error-code form keeps a removal failure from throwing in the destructor; the folder is
  // then left behind.
  fs::remove_all(folder_, ec);
}

std::string MakePrivateFolder(const std::vector<std::string>& bases, const std::string& prefix,
                              std::string& error) {
  std::string tried;
  // ENOENT is reported when bases is empty and no mkdtemp ran.
  int lastError = ENOENT;
  for (const std::string& base : bases) {
    std::string pattern = base + "/" + prefix + "XXXXXX";
    // mkdtemp replaces the XXXXXX in place and creates the folder with mode 0700, so pattern
    // becomes the folder's path.
    if (mkdtemp(pattern.data())) return pattern;
    lastError = errno;
    tried += (tried.empty() ? "" : ", ") + base;
  }
  error = "cannot make a temporary folder in " + (tried.empty() ? "no folder" : tried) + ": " +
          std::strerror(lastError);
  return "";
}

std::vector<std::string> TemporaryFolderBases() {
  std::vector<std::string> bases;
  if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) bases.emplace_back(tmp);
  // /tmp is added last unless TMPDIR is already exactly /tmp, so it is not tried twice.
  if (bases.empty() || bases.front() != "/tmp") bases.emplace_back("/tmp");
  return bases;
}

bool TRunSettings::Open(const TGlobalObject& user, std::string& error) {
  std::string why;
  folder_ = MakePrivateFolder(TemporaryFolderBases(), "marten-convert-", why);
  if (folder_.empty()) {
    error = "the run's settings: " + why;
    return false;
  }
  global_ = user;
  const std::string copy = folder_ + "/" + fs::path(user.SettingsFile()).filename().string();
  std::error_code ec;
  if (fs::exists(user.SettingsFile(), ec)) {
    fs::copy_file(user.SettingsFile(), copy, ec);
  } else {
    std::ofstream(copy).flush();  // reads as the user's missing file does: no keys
  }
  // Covers both a failed copy and an empty file that could not be created; folder_ is already set,
  // so the destructor still removes the folder.
  if (ec || !fs::exists(copy, ec)) {
    error = "cannot copy the settings file " + user.SettingsFile();
    return false;
  }
  global_.SetSettingsFile(copy);
  return true;
}

}  // namespace marten
