// File names handed to FFmpeg. Local names pass unchanged (the file APIs take UTF-8); names in
// the "unicode:utf8:" URL form are served by our own I/O context around the decoded file name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "codec/FFmpeg.h"

namespace marten {

inline constexpr const char kUnicodeUrlPrefix[] = "unicode:utf8:";
inline constexpr size_t kMaxLibraryNameBytes = 2047;

// Protocols whose names pass through unchanged.
inline constexpr const char kPassThroughProtocols[] =
    ":unicode:stream:gopher:http:pipe:rtp:tcp:udp:";

// True for a protocol name of that list ("http", not "ht" or "").
bool IsPassThroughProtocol(std::string_view protocol);
bool NeedsProtocol(const std::string& name);
// The name as the libraries get it: "unicode:utf8:" + name when it needs the protocol.
std::string ToLibraryName(const std::string& name);
// A local file's name as the libraries must get it. The components take URLs too, so a name
// whose start reads as a protocol ("http:x.mp4", "pipe:1.mkv", "ep1:pilot.mp4", "file:y.mp4")
// would fetch, write to standard output or open another file: it gets "./" before it. Other
// names come back unchanged.
std::string LocalFileName(const std::string& path);
// The file name back from a library name (the URL prefix removed).
std::string FromLibraryName(const std::string& libraryName);
// At least 14 characters and starting with "unicode:utf8:".
bool IsUnicodeUrl(const std::string& libraryName);

// One open file of the protocol: the file handle and the AVIOContext FFmpeg reads and writes.
class TUnicodeFile {
 public:
  ~TUnicodeFile();
  TUnicodeFile(const TUnicodeFile&) = delete;
  TUnicodeFile& operator=(const TUnicodeFile&) = delete;

  // Opens a "unicode:utf8:" URL (or a plain name) with AVIO_FLAG_READ / _WRITE / _READ_WRITE:
  // read: existing file only; write and read-write: always created (truncated).
  // Returns 0, or -2 when the file cannot be opened.
  static int Open(const std::string& url, int avioFlags, std::unique_ptr<TUnicodeFile>& file);
  // Writes to a descriptor open for writing, which it takes over (closed even on failure);
  // path names the file. Returns 0 or a library error code.
  static int Adopt(int fd, const std::string& path, std::unique_ptr<TUnicodeFile>& file);

  AVIOContext* Context() const { return pb_; }
  const std::string& Path() const { return path_; }

  // Protocol operations on the handle; -1 on failure.
  int Read(uint8_t* buffer, int size);
  int Write(const uint8_t* buffer, int size);
  // The system's error number of the last failed write (EIO when it gave none).
  int WriteError() const { return writeError_; }
  // whence SEEK_SET/SEEK_CUR/SEEK_END, or AVSEEK_SIZE (0x10000) for the file size.
  int64_t Seek(int64_t position, int whence);

  // Flushes the context and reports its write error (0 when none).
  int Flush();

  // The TUnicodeFile behind a context made here, else null.
  static TUnicodeFile* FromContext(AVIOContext* pb);

 private:
  struct Passkey {};

 public:
  explicit TUnicodeFile(Passkey) {}

 private:
  FILE* file_ = nullptr;
  AVIOContext* pb_ = nullptr;
  int writeError_ = 0;
  std::string path_;
};

// Opens an input for demuxing; a URL-form name goes through TUnicodeFile, which io must keep
// until the context is closed (close the context first, then io). *ctx may be pre-allocated; on
// failure FFmpeg frees it and sets it to null.
int OpenInputFile(AVFormatContext** ctx, const std::string& libraryName, const AVInputFormat* fmt,
                  AVDictionary** options, std::unique_ptr<TUnicodeFile>& io);

// Opens oc->pb for writing (nothing for formats without a file); URL-form names through
// TUnicodeFile. Also installs the nested-open hooks on oc.
int OpenOutputFile(AVFormatContext* oc, const std::string& libraryName, AVDictionary** options,
                   std::unique_ptr<TUnicodeFile>& io);
// Opens oc->pb on a descriptor open for writing, taken over (see TUnicodeFile::Adopt); the
// context's name becomes path, so that muxers reading their file back find it.
int OpenOutputDescriptor(AVFormatContext* oc, int fd, const std::string& path,
                         std::unique_ptr<TUnicodeFile>& io);
// Closes what OpenOutputFile or OpenOutputDescriptor opened; returns a write error of the custom
// context, else 0.
int CloseOutputFile(AVFormatContext* oc, std::unique_ptr<TUnicodeFile>& io);

// What the files a muxer opens for writing itself (segments, playlists, the legs of a tee) may
// be: set as the muxer context's opaque. Refusal gives why a URL may not be written (empty: it
// may); Refused keeps the first refusal, Failed the first such file that could not be opened or
// written. Used by the thread that runs the muxer.
struct TWriteFence {
  std::function<std::string(const std::string& url)> Refusal;
  std::string Refused;
  std::string Failed;
  std::map<const AVIOContext*, std::string> Open;  // files open for writing, by their names
  std::vector<std::string> Made;                   // every file opened for writing
};

// io_open / io_close2 hooks so that muxers and demuxers opening further files (image sequences,
// segments) also understand URL-form names.
void InstallUnicodeIOHooks(AVFormatContext* ctx);

}  // namespace marten
