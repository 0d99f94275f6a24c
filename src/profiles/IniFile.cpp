#include "profiles/IniFile.h"

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "codec/CodecLogger.h"
#include "codec/CodecUtils.h"

#define SI_NO_CONVERSION
#include <SimpleIni.h>

namespace marten {

namespace {

std::unique_ptr<CSimpleIniA> Load(const std::string& fileName) {
  auto ini = std::make_unique<CSimpleIniA>(/*isUtf8=*/true);
  // A missing or unreadable file leaves the object empty, which is what every reader wants.
  ini->LoadFile(fileName.c_str());
  return ini;
}

}  // namespace

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
  const auto ini = Load(fileName_);
  const char* value = ini->GetValue(section.c_str(), key.c_str(), nullptr);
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
  const auto ini = Load(fileName_);
  CSimpleIniA::TNamesDepend keys;
  ini->GetAllKeys(section.c_str(), keys);
  keys.sort(CSimpleIniA::Entry::LoadOrder());
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& key : keys) {
    entries.emplace_back(key.pItem, ini->GetValue(section.c_str(), key.pItem, ""));
  }
  return entries;
}

bool TIniFile::SectionExists(const std::string& section) const {
  return Load(fileName_)->SectionExists(section.c_str());
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
  return Load(fileName_)->KeyExists(section.c_str(), key.c_str());
}

bool TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
  return WriteValues({{section, key, value}});
}

bool TIniFile::WriteValues(const std::vector<TIniValue>& values) {
  const auto ini = Load(fileName_);
  for (const TIniValue& v : values) {
    if (ini->SetValue(v.Section.c_str(), v.Key.c_str(), v.Value.c_str()) < 0) return false;
  }
  const std::string temp = fileName_ + ".tmp" + std::to_string(getpid());
  if (ini->SaveFile(temp.c_str(), /*addSignature=*/false) < 0 ||
      std::rename(temp.c_str(), fileName_.c_str()) != 0) {
    std::remove(temp.c_str());
    CodecLogFmt(nullptr, llWarning, "Cannot write the settings file %s", fileName_.c_str());
    return false;
  }
  return true;
}

bool TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  return WriteString(section, key, std::to_string(value));
}

bool TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

}  // namespace marten
