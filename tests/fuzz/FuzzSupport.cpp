/*
 * Gives the fuzz harnesses one private scratch folder and a few string helpers. The folder is a
 * function-local static TScratch, made by the first ScratchDir call and removed with all its
 * contents when statics are destroyed at exit. WriteScratchFile and CopyToScratch both go through
 * ScratchDir, so either one creates the folder on first use.
 */
#include "FuzzSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "codec/CodecLogger.h"

namespace marten::fuzz {
namespace {

class TScratch {
 public:
  TScratch() {
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp; mkdtemp overwrites the six X in place, hence
    // pattern.data().
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/marten-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make " + pattern);
    path_ = pattern;
  }
  ~TScratch() {
    // The error_code overload keeps the destructor from throwing during exit.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

const std::string& ScratchDir() {
  static const TScratch scratch;
  return scratch.Path();
}

std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = ScratchDir() + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

std::vector<std::string> SplitAtNul(const uint8_t* data, size_t size) {
  // Starts with one empty piece: empty input gives {""}, and "a\0" gives {"a", ""}.
  std::vector<std::string> pieces(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      pieces.emplace_back();
    } else {
      pieces.back().push_back(static_cast<char>(data[i]));
    }
  }
  return pieces;
}

std::string CopyToScratch(const std::string& path) {
  const std::string copy = ScratchDir() + "/" + std::filesystem::path(path).filename().string();
  std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
  return copy;
}

std::string DataFile(const std::string& name) {
  return std::string(MARTEN_SOURCE_DATA_DIR) + "/" + name;
}

void QuietCodecLog() {
  TCodecLogger& logger = TCodecLogger::Instance();
  if (std::getenv("MARTEN_LOG_STDERR")) {
    logger.SetLogLevel(llVerbose);
    return;
  }
  // Called on the thread that logs (libFuzzer's only thread here).
  logger.SetOnLog([](const void*, uint32_t, TLogLevel, const std::string&) {});
  logger.SetLogLevel(llInfo);
}

}  // namespace marten::fuzz
