#include "codec/CodecLoader.h"

#include <SDL2/SDL.h>

#include "base/MainThreadQueue.h"
#include "codec/CodecLogger.h"
#include "codec/CodecUtils.h"
#include "codec/FFmpeg.h"

namespace marten {
namespace {

// Loader state; every member guarded by mutex.
struct LoaderState {
  std::mutex mutex;
  std::string folder;
  std::string lastError;
  bool loaded[clCount] = {};
  bool setUpDone[clCount] = {};
  TLibraryCheck check;
};

LoaderState& State() {
  static LoaderState s;
  return s;
}

std::string VersionMismatch(unsigned runtime, unsigned buildMajor) {
  if ((runtime >> 16) == buildMajor) return {};
  return Format("version %u.%u.%u found, major version %u required", runtime >> 16,
                (runtime >> 8) & 0xff, runtime & 0xff, buildMajor);
}

std::string RealCheck(TCodecLibrary lib) {
  switch (lib) {
    case clAVCodec:
      return VersionMismatch(avcodec_version(), LIBAVCODEC_VERSION_MAJOR);
    case clAVDevice:
      return VersionMismatch(avdevice_version(), LIBAVDEVICE_VERSION_MAJOR);
    case clAVFilter:
      return VersionMismatch(avfilter_version(), LIBAVFILTER_VERSION_MAJOR);
    case clAVFormat:
      return VersionMismatch(avformat_version(), LIBAVFORMAT_VERSION_MAJOR);
    case clAVUtil:
      return VersionMismatch(avutil_version(), LIBAVUTIL_VERSION_MAJOR);
    case clSwScale:
      return VersionMismatch(swscale_version(), LIBSWSCALE_VERSION_MAJOR);
    case clSwResample:
      return VersionMismatch(swresample_version(), LIBSWRESAMPLE_VERSION_MAJOR);
    case clSDL: {
      SDL_version v;
      SDL_GetVersion(&v);
      if (v.major == SDL_MAJOR_VERSION) return {};
      return Format("version %d.%d.%d found, major version %d required", v.major, v.minor, v.patch,
                    SDL_MAJOR_VERSION);
    }
    default:
      return "unknown library";
  }
}

// One-time set-up after a library is found (caller holds the state lock).
void SetUp(LoaderState& s, TCodecLibrary lib) {
  if (s.setUpDone[lib]) return;
  s.setUpDone[lib] = true;
  switch (lib) {
    case clAVUtil:
      TCodecLogger::Instance().Install();
      break;
    case clAVDevice:
      avdevice_register_all();
      break;
    case clAVFormat:
      avformat_network_init();
      break;
    default:
      break;
  }
}

}  // namespace

TLibrarySet EngineLibraries() {
  return {clAVCodec, clAVFilter, clAVFormat, clAVUtil, clSwScale, clSwResample};
}
TLibrarySet ProbeLibraries() {
  return {clAVCodec, clAVFormat, clAVUtil, clSwScale};
}
TLibrarySet PlayerLibraries() {
  return {clAVCodec, clAVFilter, clAVFormat, clAVUtil, clSwScale, clSwResample, clSDL};
}

std::string LibraryFileName(TCodecLibrary lib) {
  switch (lib) {
    case clAVCodec:
      return Format("libavcodec.so.%d", LIBAVCODEC_VERSION_MAJOR);
    case clAVDevice:
      return Format("libavdevice.so.%d", LIBAVDEVICE_VERSION_MAJOR);
    case clAVFilter:
      return Format("libavfilter.so.%d", LIBAVFILTER_VERSION_MAJOR);
    case clAVFormat:
      return Format("libavformat.so.%d", LIBAVFORMAT_VERSION_MAJOR);
    case clAVUtil:
      return Format("libavutil.so.%d", LIBAVUTIL_VERSION_MAJOR);
    case clSwScale:
      return Format("libswscale.so.%d", LIBSWSCALE_VERSION_MAJOR);
    case clSwResample:
      return Format("libswresample.so.%d", LIBSWRESAMPLE_VERSION_MAJOR);
    case clSDL:
      return "libSDL2-2.0.so.0";
    default:
      return "unknown";
  }
}

namespace CodecLoader {

void SetLibraryFolder(const std::string& folder) {
  std::lock_guard lock(State().mutex);
  State().folder = folder;
}

std::string LibraryFolder() {
  std::lock_guard lock(State().mutex);
  return State().folder;
}

bool LoadSet(TLibrarySet set) {
  LoaderState& s = State();
  std::lock_guard lock(s.mutex);
  for (int i = 0; i < clCount; ++i) {
    const auto lib = static_cast<TCodecLibrary>(i);
    if (!set.Contains(lib) || s.loaded[i]) continue;
    const std::string reason = s.check ? s.check(lib) : RealCheck(lib);
    if (!reason.empty()) {
      std::string name = LibraryFileName(lib);
      if (!s.folder.empty()) name = s.folder + "/" + name;
      s.lastError = Format("Load library %s error: %s", name.c_str(), reason.c_str());
      for (int j = 0; j < clCount; ++j) {
        if (set.Contains(static_cast<TCodecLibrary>(j))) s.loaded[j] = false;
      }
      return false;
    }
    s.loaded[i] = true;
    SetUp(s, lib);
  }
  return true;
}

bool Loaded(TLibrarySet set) {
  LoaderState& s = State();
  std::lock_guard lock(s.mutex);
  for (int i = 0; i < clCount; ++i) {
    if (set.Contains(static_cast<TCodecLibrary>(i)) && !s.loaded[i]) return false;
  }
  return true;
}

void UnloadSet(TLibrarySet set) {
  LoaderState& s = State();
  std::lock_guard lock(s.mutex);
  for (int i = 0; i < clCount; ++i) {
    if (set.Contains(static_cast<TCodecLibrary>(i))) s.loaded[i] = false;
  }
}

std::string LastErrorText() {
  std::lock_guard lock(State().mutex);
  return State().lastError;
}

void SetLibraryCheck(TLibraryCheck check) {
  std::lock_guard lock(State().mutex);
  State().check = std::move(check);
}

}  // namespace CodecLoader

std::recursive_mutex& CodecLock() {
  static std::recursive_mutex lock;
  return lock;
}

TCodecLockGuard::TCodecLockGuard() : lock_(LockServingMainThread(CodecLock())) {}

}  // namespace marten
