// INI files read through a parsed snapshot and written whole. A read parses the file only when
// it has changed on disk since the snapshot was taken (another window or another program may
// have written it); a write of any number of keys is one replace of the file. Section and key
// names are compared without regard to case; a missing or unreadable file reads as empty.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace marten {

struct TIniValue {
  std::string Section;
  std::string Key;
  std::string Value;
};

struct TIniSnapshot;

// The parsed files of one program, shared by every TIniFile made with it; any thread may read
// and write through it.
class TIniCache {
 public:
  TIniCache();
  ~TIniCache();
  TIniCache(const TIniCache&) = delete;
  TIniCache& operator=(const TIniCache&) = delete;

  // The file as it is on disk now: the kept snapshot when the file is unchanged, else a new one.
  std::shared_ptr<const TIniSnapshot> Snapshot(const std::string& fileName);
  // Sets the keys, in order, on the file as it is now and replaces it through a temporary file.
  bool Write(const std::string& fileName, const std::vector<TIniValue>& values);

 private:
  std::shared_ptr<const TIniSnapshot> FreshLocked(const std::string& fileName);

  std::mutex mutex_;
  // Guarded by mutex_, held across the check, the parse and the replace so that two writers of
  // this cache never lose each other's keys.
  std::map<std::string, std::shared_ptr<const TIniSnapshot>> files_;
};

class TIniFile {
 public:
  // Without a cache the object keeps its own, so a TIniFile kept for many reads parses once.
  explicit TIniFile(std::string fileName, std::shared_ptr<TIniCache> cache = nullptr);

  const std::string& FileName() const { return fileName_; }

  // The stored text, or `def` when the file, the section or the key is missing.
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& def) const;
  // The stored text when it is a whole decimal number that fits 32 bits, else `def`.
  int ReadInteger(const std::string& section, const std::string& key, int def) const;
  // An integer other than 0 is true; anything that is no integer gives `def`.
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;

  // Every key of a section with its value, in the file's order; empty when there is none.
  std::vector<std::pair<std::string, std::string>> ReadSection(const std::string& section) const;

  // The section names in the file's order.
  std::vector<std::string> Sections() const;
  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;

  // Each write takes the file as it is on disk, changes its keys and saves it through a
  // temporary file that replaces the old one, so a failed write never leaves a half-written
  // settings file. False (and a log line) when the file cannot be written. A window's Ok writes
  // all its keys with one WriteValues.
  bool WriteString(const std::string& section, const std::string& key, const std::string& value);
  bool WriteInteger(const std::string& section, const std::string& key, int value);
  bool WriteBool(const std::string& section, const std::string& key, bool value);  // "1" / "0"
  // Many keys, in order, in one replace of the file.
  bool WriteValues(const std::vector<TIniValue>& values);

 private:
  std::string fileName_;
  std::shared_ptr<TIniCache> cache_;
};

}  // namespace marten
