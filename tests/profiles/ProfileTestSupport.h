// Shared pieces of the profile tests: a message service that records and answers, and a
// settings/catalogue pair in a temporary folder.
#pragma once

#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "profiles/GlobalObject.h"
#include "profiles/MessageService.h"
#include "support/EnvGuard.h"
#include "support/TestMedia.h"

namespace marten::test {

class TScriptedMessages : public TMessageService {
 public:
  TMessageAnswer Show(const TMessage& message) override {
    Shown.push_back(message);
    if (message.Buttons == mbOk) return maOk;
    if (Answers.empty()) return maNo;
    const TMessageAnswer answer = Answers.front();
    Answers.pop_front();
    return answer;
  }

  std::vector<TMessage> Shown;
  std::deque<TMessageAnswer> Answers;  // for Yes/No boxes; No when empty
};

// A settings file and a catalogue of our own in a fresh folder.
struct TProfileFiles {
  TempDir Dir;
  TGlobalObject Global;

  TProfileFiles() {
    Global.SetSettingsFile(Dir.File("settings.ini"));
    Global.SetFormatFile(Dir.File("catalogue.ini"));
  }
  void WriteSettings(const std::string& text) { WriteFile(Global.SettingsFile(), text); }
  void WriteCatalogue(const std::string& text) { WriteFile(Global.FormatFile(), text); }
};

// The delivered data files of the source tree.
inline std::string DeliveredFile(const std::string& name) {
  return std::string(MARTEN_SOURCE_DATA_DIR) + "/" + name;
}

}  // namespace marten::test
