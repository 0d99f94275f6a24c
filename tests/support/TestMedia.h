// Test media made at test time with the ffmpeg program, and small helpers shared by the tests.
#pragma once

#include <string>

namespace marten::test {

// Folder for generated media: $MARTEN_TEST_MEDIA_DIR, else <build>/test-media. Created on demand.
std::string TestMediaDir();

// Makes <TestMediaDir>/<name> once with "ffmpeg -y -hide_banner -loglevel error <args> <file>"
// and returns its path. Files are written under a temporary name and renamed, so parallel test
// processes can share them. Fails the current test (and returns "") when ffmpeg fails.
std::string MakeMedia(const std::string& name, const std::string& ffmpegArgs);

// Runs a shell command; returns its exit status and, when asked, its standard output.
int RunCommand(const std::string& command, std::string* output = nullptr);

// Quotes a text for the shell.
std::string ShellQuote(const std::string& text);

// A fresh folder under the system's temporary folder, removed with its content at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

bool FileExists(const std::string& path);
long long FileSize(const std::string& path);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);

}  // namespace marten::test
