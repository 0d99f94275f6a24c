#include "profiles/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <functional>
#include <thread>

#include "codec/CodecLogger.h"
#include "codec/CodecUtils.h"
#include "base/FileReading.h"

#define SI_NO_CONVERSION
#include <SimpleIni.h>

namespace marten {

namespace {

// What stat says of a file; two equal stamps mean the same bytes unless the file changed within
// one tick of the file system's clock (see TIniSnapshot::Settled).
struct TFileStamp {
  bool Exists = false;
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = 0;
  timespec Modified{};
  timespec Changed{};

  bool operator==(const TFileStamp& o) const {
    return Exists == o.Exists && Device == o.Device && Inode == o.Inode && Size == o.Size &&
           Modified.tv_sec == o.Modified.tv_sec && Modified.tv_nsec == o.Modified.tv_nsec &&
           Changed.tv_sec == o.Changed.tv_sec && Changed.tv_nsec == o.Changed.tv_nsec;
  }
};

TFileStamp StampOf(const std::string& fileName) {
  struct stat st {};
  if (stat(fileName.c_str(), &st) != 0) return {};
  return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// File systems stamp with a coarse clock (a tick on ext4, 2 s on FAT): a stamp only tells a
// later write apart when the file was last changed well before the snapshot was taken.
constexpr time_t kStampTickSeconds = 2;

bool ChangedLongBefore(const TFileStamp& stamp, const timespec& now) {
  return !stamp.Exists || now.tv_sec - stamp.Changed.tv_sec > kStampTickSeconds;
}

timespec WallClock() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

// An unreadable file reads as empty, which is what every reader wants; so does what is no
// regular file (a pipe would wait for a writer for ever) or is too large to be settings.
std::string ReadWhole(const std::string& fileName) {
  constexpr int64_t kMaxIniBytes = 16 << 20;
  return ReadRegularFile(fileName, kMaxIniBytes).value_or(std::string());
}

// Writes a sibling temporary file and renames it over the file: readers see the old file or
// the new one, never a part. The name carries the process and the thread, so no two writers
// share a temporary file.
bool ReplaceFile(const std::string& fileName, const std::string& text) {
  const std::string temp = fileName + ".tmp" + std::to_string(getpid()) + "-" +
                           std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      ok = false;
    }
  }
  if (close(fd) != 0) ok = false;
  if (ok && std::rename(temp.c_str(), fileName.c_str()) == 0) return true;
  std::remove(temp.c_str());
  return false;
}

}  // namespace

struct TParsedIni {
  CSimpleIniA Ini{/*isUtf8=*/true};
  std::string Text;  // the bytes parsed
};

struct TIniSnapshot {
  std::shared_ptr<const TParsedIni> Parsed;
  TFileStamp Stamp;
  // False when the file was changed too shortly before the snapshot for its stamp to show a
  // write within the same tick: the next read compares the bytes instead.
  bool Settled = false;

  const CSimpleIniA& Ini() const { return Parsed->Ini; }
};

TIniCache::TIniCache() = default;
TIniCache::~TIniCache() = default;

std::shared_ptr<const TIniSnapshot> TIniCache::Snapshot(const std::string& fileName) {
  std::lock_guard lock(mutex_);
  return FreshLocked(fileName);
}

std::shared_ptr<const TIniSnapshot> TIniCache::FreshLocked(const std::string& fileName) {
  // The clock is read before the stamp: a write after this moment stamps a later time.
  const timespec now = WallClock();
  const TFileStamp stamp = StampOf(fileName);
  std::shared_ptr<const TIniSnapshot>& kept = files_[fileName];
  if (kept && kept->Settled && kept->Stamp == stamp) return kept;

  auto fresh = std::make_shared<TIniSnapshot>();
  fresh->Stamp = stamp;
  fresh->Settled = ChangedLongBefore(stamp, now);
  std::string text = stamp.Exists ? ReadWhole(fileName) : std::string();
  if (kept && kept->Parsed->Text == text) {
    fresh->Parsed = kept->Parsed;
  } else {
    auto parsed = std::make_shared<TParsedIni>();
    parsed->Ini.LoadData(text);
    parsed->Text = std::move(text);
    fresh->Parsed = std::move(parsed);
  }
  kept = fresh;
  return kept;
}

bool TIniCache::Write(const std::string& fileName, const std::vector<TIniValue>& values) {
  std::lock_guard lock(mutex_);
  const auto current = FreshLocked(fileName);
  auto parsed = std::make_shared<TParsedIni>();
  parsed->Ini.LoadData(current->Parsed->Text);
  for (const TIniValue& v : values) {
    if (parsed->Ini.SetValue(v.Section.c_str(), v.Key.c_str(), v.Value.c_str()) < 0) return false;
  }
  if (parsed->Ini.Save(parsed->Text, /*addSignature=*/false) < 0 ||
      !ReplaceFile(fileName, parsed->Text)) {
    CodecLogFmt(nullptr, llWarning, "Cannot write the settings file %s", fileName.c_str());
    return false;
  }
  auto written = std::make_shared<TIniSnapshot>();
  written->Parsed = std::move(parsed);
  written->Stamp = StampOf(fileName);
  written->Settled = false;  // just written: the stamp cannot tell a write in this tick apart
  files_[fileName] = std::move(written);
  return true;
}

TIniFile::TIniFile(std::string fileName, std::shared_ptr<TIniCache> cache)
    : fileName_(std::move(fileName)),
      cache_(cache ? std::move(cache) : std::make_shared<TIniCache>()) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
  const auto snapshot = cache_->Snapshot(fileName_);
  const char* value = snapshot->Ini().GetValue(section.c_str(), key.c_str(), nullptr);
  return value ? std::string(value) : def;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
  const auto value = ParseInteger(ReadString(section, key, ""));
  return value ? *value : def;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

std::vector<std::pair<std::string, std::string>> TIniFile::ReadSection(
    const std::string& section) const {
  const auto snapshot = cache_->Snapshot(fileName_);
  const CSimpleIniA& ini = snapshot->Ini();
  CSimpleIniA::TNamesDepend keys;
  ini.GetAllKeys(section.c_str(), keys);
  keys.sort(CSimpleIniA::Entry::LoadOrder());
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& key : keys) {
    entries.emplace_back(key.pItem, ini.GetValue(section.c_str(), key.pItem, ""));
  }
  return entries;
}

std::vector<std::string> TIniFile::Sections() const {
  const auto snapshot = cache_->Snapshot(fileName_);
  CSimpleIniA::TNamesDepend names;
  snapshot->Ini().GetAllSections(names);
  names.sort(CSimpleIniA::Entry::LoadOrder());
  std::vector<std::string> result;
  for (const auto& name : names) result.emplace_back(name.pItem);
  return result;
}

bool TIniFile::SectionExists(const std::string& section) const {
  return cache_->Snapshot(fileName_)->Ini().SectionExists(section.c_str());
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
  return cache_->Snapshot(fileName_)->Ini().KeyExists(section.c_str(), key.c_str());
}

bool TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
  return WriteValues({{section, key, value}});
}

bool TIniFile::WriteValues(const std::vector<TIniValue>& values) {
  return cache_->Write(fileName_, values);
}

bool TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  return WriteString(section, key, std::to_string(value));
}

bool TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

}  // namespace marten
