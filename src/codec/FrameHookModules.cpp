#include "codec/FrameHookModules.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#include "codec/CodecLogger.h"

namespace marten {
namespace {

// The process-wide module cache: file name -> handle, never unloaded before program end.
struct ModuleCache {
  std::mutex mutex;  // guards modules
  std::map<std::string, void*> modules;
};

ModuleCache& Cache() {
  static ModuleCache cache;
  return cache;
}

void* LoadModule(const std::string& fileName) {
  ModuleCache& cache = Cache();
  std::lock_guard lock(cache.mutex);
  auto it = cache.modules.find(fileName);
  if (it != cache.modules.end()) return it->second;
  // Modules find their own dependencies through their run path; the process's current folder
  // and environment are left alone, as other threads rely on them.
  void* handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = dlerror();
    CodecLog(nullptr, llError, reason ? reason : "cannot load module");
    return nullptr;
  }
  cache.modules.emplace(fileName, handle);
  return handle;
}

template <typename Fn>
Fn Bind(void* handle, const char* name) {
  return reinterpret_cast<Fn>(dlsym(handle, name));
}

}  // namespace

std::vector<std::string> SplitHookArguments(const std::string& value) {
  const char separator = value.find('|') != std::string::npos ? '|' : ' ';
  std::vector<std::string> args;
  size_t start = 0;
  while (start <= value.size() && static_cast<int>(args.size()) < kMaxHookArguments) {
    size_t end = value.find(separator, start);
    if (end == std::string::npos) end = value.size();
    if (end > start) args.push_back(value.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

int TFrameHookChain::AddHook(const std::vector<std::string>& args) {
  if (args.empty()) return hrMissingEntryPoint;
  const std::string& fileName = args[0];
  void* handle = LoadModule(fileName);
  if (!handle) return hrNotLoadable;

  auto entry = std::make_unique<Entry>();
  entry->configure = Bind<MartenHookConfigureFn>(handle, "Configure");
  entry->process = Bind<MartenHookProcessFn>(handle, "Process");
  entry->release = Bind<MartenHookReleaseFn>(handle, "Release");
  if (!entry->process) {
    CodecLogFmt(this, llError, "Failed to find Process entrypoint in %s", fileName.c_str());
    return hrMissingEntryPoint;
  }
  if (!entry->configure && args.size() > 1) {
    CodecLogFmt(this, llError, "Failed to find Configure entrypoint in %s", fileName.c_str());
    return hrMissingEntryPoint;
  }
  if (entry->configure) {
    entry->args = args;
    for (std::string& a : entry->args) entry->argv.push_back(a.data());
    entry->argv.push_back(nullptr);
    if (entry->configure(&entry->context, static_cast<int>(args.size()), entry->argv.data()) != 0) {
      CodecLogFmt(this, llError, "Failed to Configure %s", fileName.c_str());
      return hrConfigureFailed;
    }
  }
  entries_.push_back(std::move(entry));
  return hrOk;
}

void TFrameHookChain::Process(MartenHookPicture* picture, AVPixelFormat format, int width,
                              int height, int64_t timeUs) {
  const char* name = av_get_pix_fmt_name(format);
  for (const auto& e : entries_)
    e->process(e->context, picture, name ? name : "none", width, height, timeUs);
}

void TFrameHookChain::Release() {
  for (const auto& e : entries_) {
    if (e->release) e->release(e->context);
  }
  entries_.clear();
}

size_t LoadedHookModuleCount() {
  std::lock_guard lock(Cache().mutex);
  return Cache().modules.size();
}

}  // namespace marten
