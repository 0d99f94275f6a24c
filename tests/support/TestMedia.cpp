/*
 * Generated media are cached in TestMediaDir by name. MakeMedia runs ffmpeg into a per-process
 * temporary name and renames the result into place. MakeTurnedMedia builds a plain file through
 * MakeMedia, rewrites the rotation entries of each picture track header in its bytes and renames
 * that the same way. The other helpers find shared media, run shell commands, make self-removing
 * folders and read or write whole files.
 */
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
#include <vector>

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
    // Each quote closes the quoted text, adds an escaped quote and reopens it, so it's becomes
    // 'it'\''s'.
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
  // A command ended by a signal gives -1, like a popen that could not start.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string MakeMedia(const std::string& name, const std::string& ffmpegArgs) {
  const std::string path = TestMediaDir() + "/" + name;
  // An existing file is reused whatever arguments made it, so changing ffmpegArgs needs a new
  // name.
  if (FileExists(path)) return path;
  const std::string ext = std::filesystem::path(name).extension().string();
  // The process id keeps parallel processes off each other's temporary files, and the extension
  // stays last because ffmpeg picks the output container from it.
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

namespace {

void PutBigEndian32(std::string& bytes, size_t at, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

uint32_t BigEndian32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

}  // namespace

std::string MakeTurnedMedia(const std::string& name, const std::string& ffmpegArgs, int degrees) {
  const std::string path = TestMediaDir() + "/" + name;
  if (FileExists(path)) return path;
  const std::string plain = MakeMedia(".plain-" + name, ffmpegArgs);
  if (plain.empty()) return "";
  std::string bytes = ReadFile(plain);
  // The rotation part of the track header's matrix (a, b, c, d in 16.16), clockwise turns.
  const int32_t one = 0x10000;
  int32_t a = one, b = 0, c = 0, d = one;
  // Any other degrees value keeps the identity matrix, so a file is still written, unturned.
  if (degrees == 90) a = 0, b = one, c = -one, d = 0;
  if (degrees == 180) a = -one, d = -one;
  if (degrees == 270) a = 0, b = -one, c = one, d = 0;
  bool patched = false;
  // Every occurrence of the four letters is tried; the box's size field sits four bytes before its
  // type.
  for (size_t at = bytes.find("tkhd"); at != std::string::npos; at = bytes.find("tkhd", at + 4)) {
    const size_t box = at - 4;
    const bool version1 = bytes[at + 4] == 1;
    // A version 1 header has 64-bit times and duration, which moves the matrix from 48 to 60 bytes
    // past the box start.
    const size_t matrix = box + (version1 ? 60 : 48);
    // The 36-byte matrix plus width and height must lie inside the file; a match too near the end
    // stops the search.
    if (matrix + 44 > bytes.size()) break;
    if (BigEndian32(bytes, matrix + 36) == 0) continue;  // no width: not the picture's track
    // Offsets 0, 4, 12 and 16 hold a, b, c and d of the nine-entry matrix, and the other entries
    // stay. For 90 degrees this writes 0, 0x10000, -0x10000 and 0.
    PutBigEndian32(bytes, matrix, a);
    PutBigEndian32(bytes, matrix + 4, b);
    PutBigEndian32(bytes, matrix + 12, c);
    PutBigEndian32(bytes, matrix + 16, d);
    patched = true;
  }
  if (!patched) {
    ADD_FAILURE() << "no picture track header in " << plain;
    return "";
  }
  const std::string temp = TestMediaDir() + "/.tmp-" + std::to_string(getpid()) + "-" + name;
  WriteFile(temp, bytes);
  std::filesystem::rename(temp, path);
  return path;
}

std::string SharedMediaFile(const std::string& name) {
  std::vector<std::string> folders;
  if (const char* env = std::getenv("MARTEN_SHARED_MEDIA_DIR"); env && *env) {
    folders.push_back(env);
  } else {
    const std::string source = MARTEN_TEST_SOURCE_DIR;
    folders = {source + "/../shared/media", source + "/../../shared/media"};
  }
  for (const std::string& folder : folders) {
    if (FileExists(folder + "/" + name)) return folder + "/" + name;
  }
  return "";
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "marten-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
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
