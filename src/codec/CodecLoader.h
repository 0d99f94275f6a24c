// The codec library set. The libraries are linked at build time; loading a set checks that the
// installed libraries are the ones we were built against, performs the one-time set-up (log
// sink, device registration, network) and reports a missing library with its text.
#pragma once

#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>

namespace marten {

enum TCodecLibrary {
  clAVCodec,
  clAVDevice,
  clAVFilter,
  clAVFormat,
  clAVUtil,
  clSwScale,
  clSwResample,
  clSDL,
  clCount
};

class TLibrarySet {
 public:
  TLibrarySet() = default;
  TLibrarySet(std::initializer_list<TCodecLibrary> libs) {
    for (TCodecLibrary l : libs) bits_ |= 1u << l;
  }
  bool Contains(TCodecLibrary l) const { return bits_ & (1u << l); }
  bool operator==(const TLibrarySet&) const = default;

 private:
  unsigned bits_ = 0;
};

// What each component needs.
TLibrarySet EngineLibraries();  // everything but avdevice and SDL
TLibrarySet ProbeLibraries();   // avcodec, avformat, avutil, swscale
TLibrarySet PlayerLibraries();  // the engine's set and SDL

// The file name a library is reported under ("libavcodec.so.59").
std::string LibraryFileName(TCodecLibrary lib);

// Empty when the library can be used, else the system's reason. Tests replace it.
using TLibraryCheck = std::function<std::string(TCodecLibrary)>;

namespace CodecLoader {

void SetLibraryFolder(const std::string& folder);
std::string LibraryFolder();

// Loads every library of the set in ascending order; at the first failure the whole set is
// unloaded and LastErrorText() says "Load library %s error: %s".
bool LoadSet(TLibrarySet set);
bool Loaded(TLibrarySet set);
void UnloadSet(TLibrarySet set);
std::string LastErrorText();

// nullptr restores the real check (runtime version against build-time version).
void SetLibraryCheck(TLibraryCheck check);

}  // namespace CodecLoader

// The process-wide codec lock: stream-information reading and every codec open and close in the
// engine, the probe and the player. Recursive, so a holder may call code that takes it again.
std::recursive_mutex& CodecLock();

// Holds the codec lock; on the main thread it serves main-thread calls while it waits, because
// the holder may be a worker waiting for the main thread.
class TCodecLockGuard {
 public:
  TCodecLockGuard();
  TCodecLockGuard(const TCodecLockGuard&) = delete;
  TCodecLockGuard& operator=(const TCodecLockGuard&) = delete;

 private:
  std::unique_lock<std::recursive_mutex> lock_;
};

}  // namespace marten
