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

// Like MakeMedia for an MP4 or MOV file, whose picture track then carries a display matrix that
// shows it turned clockwise by `degrees` (90, 180 or 270), as phones write them. The ffmpeg
// program of this FFmpeg cannot write one itself.
std::string MakeTurnedMedia(const std::string& name, const std::string& ffmpegArgs, int degrees);

// A file of the shared folder of real media (phone clips, odd containers) that sits beside the
// project's clone or its parent ($MARTEN_SHARED_MEDIA_DIR when set); "" when it is not there, and
// the caller skips with a message.
std::string SharedMediaFile(const std::string& name);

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
