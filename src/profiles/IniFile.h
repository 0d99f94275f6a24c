// INI files read and written key by key: every call opens the file, does its one read or write
// and closes it again, so two windows (or two programs) never see a stale copy. Section and key
// names are compared without regard to case; a missing or unreadable file reads as empty.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace marten {

struct TIniValue {
  std::string Section;
  std::string Key;
  std::string Value;
};

class TIniFile {
 public:
  explicit TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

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

  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;

  // Each write loads the file, changes one key and saves it through a temporary file that
  // replaces the old one, so a failed write never leaves a half-written settings file. False
  // (and a log line) when the file cannot be written.
  bool WriteString(const std::string& section, const std::string& key, const std::string& value);
  bool WriteInteger(const std::string& section, const std::string& key, int value);
  bool WriteBool(const std::string& section, const std::string& key, bool value);  // "1" / "0"
  // Many keys, in order, in one replace of the file.
  bool WriteValues(const std::vector<TIniValue>& values);

 private:
  std::string fileName_;
};

}  // namespace marten
