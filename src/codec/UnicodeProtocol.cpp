/*
 * Turns file names into forms FFmpeg accepts, and serves "unicode:utf8:" names through an
 * AVIOContext over a stdio FILE. TUnicodeFile::Open and Adopt pair a FILE with a context whose
 * callbacks (UniRead, UniWrite, UniSeek) reach the object through the context's opaque pointer.
 * OpenInputFile, OpenOutputFile and OpenOutputDescriptor attach such a context or let FFmpeg open
 * the name itself, and install DefaultIoOpen and DefaultIoClose. Files a demuxer or muxer opens on
 * its own then keep the parent's protocol lists and pass the TWriteFence in the context's opaque,
 * which records names and the first refusal or failure. A TUnicodeFile made by the hook belongs to
 * its context; one made by the Open functions must outlive the format context.
 */
#include "codec/UnicodeProtocol.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "codec/CodecUtils.h"

namespace marten {
namespace {

constexpr int kBufferSize = 32768;

int UniRead(void* opaque, uint8_t* buffer, int size) {
  // Reads go straight to stdio; a negative count is a stream error, which becomes EIO.
  const int n = static_cast<TUnicodeFile*>(opaque)->Read(buffer, size);
  if (n < 0) return AVERROR(EIO);
  return n == 0 ? AVERROR_EOF : n;  // an AVIO read must never answer 0
}

int UniWrite(void* opaque, uint8_t* buffer, int size) {
  auto* file = static_cast<TUnicodeFile*>(opaque);
  const int n = file->Write(buffer, size);
  // The errno saved by Write becomes the library error, so ENOSPC reaches the muxer as
  // AVERROR(ENOSPC) rather than a generic failure.
  return n < 0 ? AVERROR(file->WriteError()) : n;
}

int64_t UniSeek(void* opaque, int64_t position, int whence) {
  // AVSEEK_FORCE is only a hint, so it is masked off; Seek then sees SEEK_SET, SEEK_CUR, SEEK_END
  // or AVSEEK_SIZE alone.
  const int64_t r = static_cast<TUnicodeFile*>(opaque)->Seek(position, whence & ~AVSEEK_FORCE);
  return r < 0 ? AVERROR(EIO) : r;
}

// What a local file is allowed to open, as FFmpeg's file protocol gives it.
constexpr const char kLocalFileProtocols[] = "file,crypto,data";

// Whether a context's protocol lists let it open a protocol.
bool ProtocolAllowed(const AVFormatContext* s, const char* protocol) {
  // A whitelist, when set, must name the protocol; a blacklist, when set, must not.
  if (s->protocol_whitelist && av_match_list(protocol, s->protocol_whitelist, ',') <= 0) {
    return false;
  }
  return !s->protocol_blacklist || av_match_list(protocol, s->protocol_blacklist, ',') <= 0;
}

// Files opened by a demuxer or muxer (playlists, references, segments) keep the protocol lists
// of the file that names them, so a media file cannot make the program fetch addresses its
// opener would not. FFmpeg's own opener does the same; ours replaces it.
int DefaultIoOpen(AVFormatContext* s, AVIOContext** pb, const char* url, int flags,
                  AVDictionary** options) {
  // URL-form names are files of ours and are checked as "file", since avio_find_protocol_name
  // would read "unicode" from them.
  const bool ours = url && IsUnicodeUrl(url);
  // Refused here with a message that names the file; the lists handed on below cover the
  // protocols a protocol opens in turn (crypto over http, say).
  const char* protocol = ours ? "file" : url ? avio_find_protocol_name(url) : nullptr;
  if (protocol && !ProtocolAllowed(s, protocol)) {
    av_log(s, AV_LOG_ERROR, "Not opening '%s' named by '%s': protocol '%s' is not allowed\n", url,
           s->url ? s->url : "", protocol);
    return AVERROR(EPERM);
  }
  // Only output contexts carry a fence; the legs of a tee get their parent's.
  if ((flags & AVIO_FLAG_WRITE) && s->opaque && url) {
    auto* fence = static_cast<TWriteFence*>(s->opaque);
    // An empty Refusal function counts as allowing every URL; only the first refusal text is kept
    // in Refused.
    if (const std::string refusal = fence->Refusal ? fence->Refusal(url) : ""; !refusal.empty()) {
      av_log(s, AV_LOG_ERROR, "%s\n", refusal.c_str());
      if (fence->Refused.empty()) fence->Refused = refusal;
      return AVERROR(EPERM);
    }
  }
  // Files opened here are not entered in the fence's Open or Made; DefaultIoClose gets their names
  // from the TUnicodeFile itself.
  if (ours) {
    std::unique_ptr<TUnicodeFile> file;
    const int r = TUnicodeFile::Open(url, flags, file);
    if (r < 0) return r;
    *pb = file->Context();
    file.release();  // owned by the context now; freed in DefaultIoClose
    return 0;
  }
  // Without caller options the lists go into a temporary dictionary that is freed after the open;
  // with options they are added to the caller's dictionary.
  AVDictionary* own = nullptr;
  AVDictionary** dict = options ? options : &own;
  if (s->protocol_whitelist) av_dict_set(dict, "protocol_whitelist", s->protocol_whitelist, 0);
  if (s->protocol_blacklist) av_dict_set(dict, "protocol_blacklist", s->protocol_blacklist, 0);
  const int r = avio_open2(pb, url, flags, &s->interrupt_callback, dict);
  av_dict_free(&own);
  if ((flags & AVIO_FLAG_WRITE) && s->opaque) {
    auto* fence = static_cast<TWriteFence*>(s->opaque);
    if (r >= 0) {
      // The name is kept by context so that a failure at close time can be reported under the
      // file's name.
      fence->Open[*pb] = url ? url : "";
      fence->Made.push_back(url ? url : "");
    } else if (fence->Failed.empty()) {
      // Only the first failed open is recorded; later ones leave Failed as it is.
      fence->Failed = LibraryErrorText(url ? url : "", r);
    }
  }
  return r;
}

int DefaultIoClose(AVFormatContext* s, AVIOContext* pb) {
  int r;
  std::string name;
  // The owner frees the context and closes the FILE when the block ends, after Flush has taken the
  // write error; a file of ours counts whether it was read or written.
  if (TUnicodeFile* file = TUnicodeFile::FromContext(pb)) {
    name = file->Path();
    r = file->Flush();
    std::unique_ptr<TUnicodeFile> owner(file);
  } else {
    const bool writing = pb && pb->write_flag;
    // A write error met earlier stays in pb->error, and avio_close may still return 0, so the
    // earlier error wins below.
    const int earlier = writing ? pb->error : 0;
    if (writing && s && s->opaque) {
      auto* fence = static_cast<TWriteFence*>(s->opaque);
      if (const auto it = fence->Open.find(pb); it != fence->Open.end()) {
        name = it->second;
        fence->Open.erase(it);
      }
    }
    r = avio_close(pb);
    if (earlier < 0) r = earlier;
    // Closing a plain input records nothing in the fence.
    if (!writing) return r;
  }
  if (r < 0 && s && s->opaque) {
    auto* fence = static_cast<TWriteFence*>(s->opaque);
    if (fence->Failed.empty()) fence->Failed = LibraryErrorText(name, r);
  }
  return r;
}

}  // namespace

bool IsPassThroughProtocol(std::string_view protocol) {
  // A name holding ':' could span two entries of the list, and an empty name matches anywhere, so
  // both are refused.
  if (protocol.empty() || protocol.find(':') != std::string_view::npos) return false;
  // The list starts and ends with ':', so a name found between two colons is a whole entry.
  const std::string_view list = kPassThroughProtocols;
  for (size_t at = list.find(protocol); at != std::string_view::npos;
       at = list.find(protocol, at + 1)) {
    const size_t end = at + protocol.size();
    // The search starts again one past each hit, so "ht" found inside "http" is passed over
    // because the character after it is not ':'.
    if (at > 0 && list[at - 1] == ':' && end < list.size() && list[end] == ':') return true;
  }
  return false;
}

bool IsUnicodeUrl(const std::string& libraryName) {
  // The prefix alone is 13 characters, so at least one character must follow it: "unicode:utf8:a"
  // passes, "unicode:utf8:" does not.
  return libraryName.size() >= 14 && StartsWith(libraryName, kUnicodeUrlPrefix);
}

bool NeedsProtocol(const std::string& name) {
  const size_t colon = name.find(':');
  if (colon != std::string::npos &&
      IsPassThroughProtocol(std::string_view(name).substr(0, colon))) {
    return false;
  }
  // The file APIs take the UTF-8 bytes as they are, so every name survives the conversion.
  return false;
}

std::string ToLibraryName(const std::string& name) {
  if (NeedsProtocol(name)) return kUnicodeUrlPrefix + name;
  return name;
}

std::string LocalFileName(const std::string& path) {
  const size_t colon = path.find(':');
  // A '/' before the first colon means the colon lies in a directory or file part: "/tmp/a:b.mp4"
  // stays, while "pipe:1.mkv" becomes "./pipe:1.mkv".
  if (colon == std::string::npos || path.find('/') < colon) return path;
  return "./" + path;
}

std::string FromLibraryName(const std::string& libraryName) {
  if (!IsUnicodeUrl(libraryName)) return libraryName;
  std::string name = libraryName;
  // Only the two leading fields are cut: "unicode:utf8:/tmp/a:b.mp4" gives "/tmp/a:b.mp4", keeping
  // colons in the path.
  for (int i = 0; i < 2; ++i) name.erase(0, name.find(':') + 1);
  return name;
}

TUnicodeFile::~TUnicodeFile() {
  if (pb_) {
    // The context is flushed and freed while the FILE is still open, because the flush writes
    // through UniWrite into file_.
    avio_flush(pb_);
    av_freep(&pb_->buffer);  // the library may have replaced our buffer: free the current one
    avio_context_free(&pb_);
  }
  if (file_) fclose(file_);
}

int TUnicodeFile::Open(const std::string& url, int avioFlags, std::unique_ptr<TUnicodeFile>& file) {
  file.reset();
  const std::string path = FromLibraryName(url);
  // A plain name passes FromLibraryName unchanged, so it is opened as it stands.
  if (path.size() > kMaxLibraryNameBytes) return -2;
  const int access = avioFlags & AVIO_FLAG_READ_WRITE;
  // Both access flags give "w+b", which truncates, as the header states.
  const char* mode = access == AVIO_FLAG_READ ? "rb" : access == AVIO_FLAG_WRITE ? "wb" : "w+b";
  FILE* f = fopen(path.c_str(), mode);
  if (!f) return -2;
  auto result = std::make_unique<TUnicodeFile>(Passkey{});
  result->file_ = f;
  result->path_ = path;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
  // The FILE is already in result, so its destructor closes it on this early return.
  if (!buffer) return AVERROR(ENOMEM);
  const bool writable = access != AVIO_FLAG_READ;
  // The opaque pointer is the heap object, whose address stays fixed as the unique_ptr is moved to
  // the caller.
  result->pb_ = avio_alloc_context(buffer, kBufferSize, writable ? 1 : 0, result.get(),
                                   access == AVIO_FLAG_WRITE ? nullptr : &UniRead,
                                   writable ? &UniWrite : nullptr, &UniSeek);
  if (!result->pb_) {
    av_free(buffer);
    return AVERROR(ENOMEM);
  }
  file = std::move(result);
  return 0;
}

int TUnicodeFile::Adopt(int fd, const std::string& path, std::unique_ptr<TUnicodeFile>& file) {
  file.reset();
  FILE* f = fdopen(fd, "wb");
  if (!f) {
    // errno is saved before close can overwrite it.
    const int error = errno;
    ::close(fd);
    return AVERROR(error);
  }
  // The context buffers already; a write error then shows at the write that met it.
  setvbuf(f, nullptr, _IONBF, 0);
  auto result = std::make_unique<TUnicodeFile>(Passkey{});
  result->file_ = f;
  result->path_ = path;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
  if (!buffer) return AVERROR(ENOMEM);
  result->pb_ =
      avio_alloc_context(buffer, kBufferSize, 1, result.get(), nullptr, &UniWrite, &UniSeek);
  if (!result->pb_) {
    av_free(buffer);
    return AVERROR(ENOMEM);
  }
  file = std::move(result);
  return 0;
}

int TUnicodeFile::Read(uint8_t* buffer, int size) {
  const size_t n = fread(buffer, 1, static_cast<size_t>(size), file_);
  // A short read with some bytes is returned as data; only an empty read with the error flag set
  // is a failure, and an empty read at end of file gives 0, which UniRead turns into AVERROR_EOF.
  if (n == 0 && ferror(file_)) return -1;
  return static_cast<int>(n);
}

int TUnicodeFile::Write(const uint8_t* buffer, int size) {
  // Cleared so that a stale errno from an earlier call is not reported for this write.
  errno = 0;
  const size_t n = fwrite(buffer, 1, static_cast<size_t>(size), file_);
  if (n == static_cast<size_t>(size)) return size;
  writeError_ = errno ? errno : EIO;
  return -1;
}

int64_t TUnicodeFile::Seek(int64_t position, int whence) {
  if (whence == AVSEEK_SIZE) {
    // Bytes still in stdio's buffer would be missing from fstat's size; the position is left as it
    // was.
    fflush(file_);
    struct stat st;
    if (fstat(fileno(file_), &st) != 0) return -1;
    return st.st_size;
  }
  if (fseeko(file_, position, whence) != 0) return -1;
  return ftello(file_);
}

int TUnicodeFile::Flush() {
  if (!pb_) return 0;
  avio_flush(pb_);
  if (file_) fflush(file_);
  // The flush goes through UniWrite, so a failing write there shows in pb_->error, which is 0 or a
  // negative AVERROR code.
  return pb_->error;
}

TUnicodeFile* TUnicodeFile::FromContext(AVIOContext* pb) {
  // Every context made by Open or Adopt has at least one of these callbacks, so its opaque is
  // known to be a TUnicodeFile.
  if (pb && (pb->read_packet == &UniRead || pb->write_packet == &UniWrite)) {
    return static_cast<TUnicodeFile*>(pb->opaque);
  }
  return nullptr;
}

int OpenInputFile(AVFormatContext** ctx, const std::string& libraryName, const AVInputFormat* fmt,
                  AVDictionary** options, std::unique_ptr<TUnicodeFile>& io) {
  io.reset();
  // Freeing *ctx matches what avformat_open_input does on failure, so callers handle both paths
  // alike.
  if (libraryName.size() > kMaxLibraryNameBytes) {
    avformat_free_context(*ctx);
    *ctx = nullptr;
    return AVERROR(ENAMETOOLONG);
  }
  if (!IsUnicodeUrl(libraryName)) {
    if (*ctx) InstallUnicodeIOHooks(*ctx);
    return avformat_open_input(ctx, libraryName.c_str(), fmt, options);
  }
  // The file is opened before any context exists, so a missing file fails without allocating one.
  const int r = TUnicodeFile::Open(libraryName, AVIO_FLAG_READ, io);
  if (r < 0) {
    avformat_free_context(*ctx);
    *ctx = nullptr;
    return r;
  }
  if (!*ctx) *ctx = avformat_alloc_context();
  if (!*ctx) {
    // io is released, which frees its context along with it.
    io.reset();
    return AVERROR(ENOMEM);
  }
  // A file opened through our own context is a local file all the same.
  if (!(*ctx)->protocol_whitelist) (*ctx)->protocol_whitelist = av_strdup(kLocalFileProtocols);
  InstallUnicodeIOHooks(*ctx);
  (*ctx)->pb = io->Context();
  // The real path keeps probing by extension working.
  const int opened = avformat_open_input(ctx, io->Path().c_str(), fmt, options);
  // On failure FFmpeg has freed *ctx, which no longer uses io's context, so io can be freed after
  // it.
  if (opened < 0) io.reset();
  return opened;
}

int OpenOutputFile(AVFormatContext* oc, const std::string& libraryName, AVDictionary** options,
                   std::unique_ptr<TUnicodeFile>& io) {
  io.reset();
  // Hooks go on first, since formats without a file still open their own files through io_open.
  InstallUnicodeIOHooks(oc);
  if (oc->oformat->flags & AVFMT_NOFILE) return 0;
  if (libraryName.size() > kMaxLibraryNameBytes) return AVERROR(ENAMETOOLONG);
  if (!IsUnicodeUrl(libraryName)) {
    return avio_open2(&oc->pb, libraryName.c_str(), AVIO_FLAG_WRITE, &oc->interrupt_callback,
                      options);
  }
  const int r = TUnicodeFile::Open(libraryName, AVIO_FLAG_WRITE, io);
  if (r < 0) return r;
  oc->pb = io->Context();
  // Marks pb as the caller's, so that closing the format context does not close it;
  // CloseOutputFile frees it through io.
  oc->flags |= AVFMT_FLAG_CUSTOM_IO;
  return 0;
}

int OpenOutputDescriptor(AVFormatContext* oc, int fd, const std::string& path,
                         std::unique_ptr<TUnicodeFile>& io) {
  io.reset();
  InstallUnicodeIOHooks(oc);
  const int r = TUnicodeFile::Adopt(fd, path, io);
  if (r < 0) return r;
  // If the copy fails, io.reset closes the adopted descriptor through fclose.
  char* url = av_strdup(path.c_str());
  if (!url) {
    io.reset();
    return AVERROR(ENOMEM);
  }
  av_freep(&oc->url);
  oc->url = url;
  oc->pb = io->Context();
  oc->flags |= AVFMT_FLAG_CUSTOM_IO;
  return 0;
}

int CloseOutputFile(AVFormatContext* oc, std::unique_ptr<TUnicodeFile>& io) {
  int result = 0;
  if (io) {
    result = io->Flush();
    // pb is detached before io frees that context, so the format context keeps no pointer to freed
    // memory.
    if (oc && oc->pb == io->Context()) oc->pb = nullptr;
    io.reset();
  } else if (oc && oc->pb && !(oc->oformat->flags & AVFMT_NOFILE)) {
    // Only a pb opened by avio_open2 in OpenOutputFile is closed here; formats without a file own
    // none.
    result = avio_closep(&oc->pb);
  }
  return result;
}

void InstallUnicodeIOHooks(AVFormatContext* ctx) {
  ctx->io_open = &DefaultIoOpen;
  ctx->io_close2 = &DefaultIoClose;
}

}  // namespace marten
