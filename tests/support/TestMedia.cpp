#include "support/TestMedia.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace marten::test {

std::string TestMediaDir() {
  const char* env = std::getenv("MARTEN_TEST_MEDIA_DIR");
  std::string dir = env && *env ? env : std::string(MARTEN_TEST_BINARY_DIR) + "/test-media";
  std::filesystem::create_directories(dir);
  return dir;
}

std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

int RunCommand(const std::string& command, std::string* output) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
  const int status = pclose(pipe);
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string MakeMedia(const std::string& name, const std::string& ffmpegArgs) {
  const std::string path = TestMediaDir() + "/" + name;
  if (FileExists(path)) return path;
  const std::string ext = std::filesystem::path(name).extension().string();
  const std::string temp = TestMediaDir() + "/.tmp-" + std::to_string(getpid()) + "-" +
                           std::filesystem::path(name).stem().string() + ext;
  const std::string cmd = "ffmpeg -y -nostdin -hide_banner -loglevel error " + ffmpegArgs + " " +
                          ShellQuote(temp) + " 2>&1";
  std::string out;
  const int rc = RunCommand(cmd, &out);
  if (rc != 0) {
    ADD_FAILURE() << "ffmpeg failed (" << rc << "): " << cmd << "\n" << out;
    std::filesystem::remove(temp);
    return "";
  }
  std::filesystem::rename(temp, path);
  return path;
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "marten-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

long long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

}  // namespace marten::test
