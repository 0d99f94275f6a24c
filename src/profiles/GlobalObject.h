// The one global object of the program: where the two INI files are, the product's title,
// version and web pages, and a few folder and text helpers used everywhere.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "profiles/IniFile.h"

namespace marten {

class TGlobalObject {
 public:
  const std::string& SettingsFile() const { return settingsFile_; }
  const std::string& FormatFile() const { return formatFile_; }
  // The default settings delivered with the program: the option builder takes a profile's
  // section from here when the user's settings file has none.
  const std::string& DeliveredSettingsFile() const { return deliveredSettingsFile_; }
  // The three files read through the program's one snapshot cache, which copies of this
  // object share.
  TIniFile Settings() const { return TIniFile(settingsFile_, iniCache_); }
  TIniFile Catalogue() const { return TIniFile(formatFile_, iniCache_); }
  TIniFile DeliveredSettings() const { return TIniFile(deliveredSettingsFile_, iniCache_); }
  const std::string& ProductTitle() const { return productTitle_; }
  const std::string& VersionText() const { return versionText_; }
  const std::string& HelpUrl() const { return helpUrl_; }
  const std::string& HomeUrl() const { return homeUrl_; }

  // Paths of 3 characters or fewer are ignored, and so are empty texts.
  void SetSettingsFile(const std::string& value);
  void SetFormatFile(const std::string& value);
  void SetDeliveredSettingsFile(const std::string& value);
  void SetProductTitle(const std::string& value);
  void SetVersionText(const std::string& value);
  void SetHelpUrl(const std::string& value);
  void SetHomeUrl(const std::string& value);

  // The folder of a Windows shell folder id, with a trailing "/": 35 and 26 (application
  // data) the config folder, 40 the home folder, 5 documents, 14 videos, 39 pictures, 16 the
  // desktop. Empty for other ids.
  static std::string SpecialFolder(int id);
  // True when a temporary file named "DA..." can be made in `dir` and removed again.
  static bool CanWriteDirectory(const std::string& dir);
  static std::string LoginUserName();
  // The last n characters (UTF-8 sequences are kept whole); all of s when it is shorter.
  static std::string RightChars(const std::string& s, int n);
  // " major.minorreleasebuild " from the program's version, e.g. " 4.8016 " for 4.8.0.16.
  static std::string FileVersionText();

 private:
  std::string settingsFile_;
  std::string formatFile_;
  std::string deliveredSettingsFile_;
  std::string productTitle_;
  std::string versionText_ = " ver 3.30 ";
  std::string helpUrl_;
  std::string homeUrl_;
  std::shared_ptr<TIniCache> iniCache_ = std::make_shared<TIniCache>();
};

// $MARTEN_CONFIG_DIR when set, else $XDG_CONFIG_HOME/marten-video-converter, else
// ~/.config/marten-video-converter. No trailing "/".
std::string ConfigFolder();
// The user's home folder ($HOME, else the account's home).
std::string HomeFolder();
// A folder of the XDG user-dirs file ("VIDEOS", "DOCUMENTS", ...), else ~/<fallback>.
std::string UserFolder(const std::string& xdgName, const std::string& fallback);
// The default output and snapshot folder: the videos folder + "/ridadidudavodi".
std::string DefaultOutputFolder();
// The folder taken when the output folder cannot be written: ~/ridadidudavodi.
std::string FallbackOutputFolder();
// Where the delivered INI files are: $MARTEN_DATA_DIR when set, else the installed data folder
// beside the program (../share/marten-video-converter), else the source tree's data folder.
std::string DeliveredDataFolder();

// Start-up: makes the config folder, copies the delivered INI files into it where the user has
// none (a user's file is never replaced) and points the global object at them. False, with a
// log line, when the folder cannot be made or a file cannot be copied.
bool PrepareConfigFolder(TGlobalObject& global);
// After a failed PrepareConfigFolder (a read-only home folder): the config folder's own files
// where it has them, the delivered ones for the rest, so that what writes no settings can go
// on. Gives the files taken from the data folder; false when one of them is missing too.
bool FallBackToDeliveredFiles(TGlobalObject& global, std::vector<std::string>& taken);

}  // namespace marten
