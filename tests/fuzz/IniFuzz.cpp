// The INI reader and what reads profiles through it. The first byte says which file the rest of
// the input is: even, the user's settings file (beside the delivered catalogue); odd, the
// catalogue (beside the delivered settings). The second byte picks the profile. The chooser is
// filled from the settings, the profile's settings dialog loaded and its options built for a
// plain 640x480 source, and the chooser's group states written back into the settings file.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "converter/OptionRecords.h"
#include "profiles/GlobalObject.h"
#include "profiles/MessageService.h"
#include "profiles/OptionBuilder.h"
#include "profiles/ProfileCatalogue.h"
#include "profiles/ProfileParameters.h"

namespace {

using namespace marten;

// Answers every question with No, as a user who leaves the stored values alone.
class TNoAnswers : public TMessageService {
 public:
  TMessageAnswer Show(const TMessage& message) override {
    return message.Buttons == mbOk ? maOk : maNo;
  }
};

void ReadEverySection(const TIniFile& ini, int code) {
  const std::string section = FormatSection(code);
  for (const auto& [key, value] : ini.ReadSection(section)) {
    ini.ReadInteger(section, key, -1);
    ini.ReadBool(section, key, false);
  }
  ini.SectionExists(kSettingsSection);
  ini.ValueExists(kSettingsSection, "FormatName");
  ini.ReadSection(kGroupStateSection);
}

// Copies of the delivered files: nothing here may write into the source tree.
std::string deliveredSettings;
std::string deliveredCatalogue;
TGlobalObject global;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietCodecLog();
  deliveredSettings = fuzz::CopyToScratch(fuzz::DataFile(kSettingsFileName));
  deliveredCatalogue = fuzz::CopyToScratch(fuzz::DataFile(kFormatFileName));
  global.SetDeliveredSettingsFile(deliveredSettings);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool catalogueGiven = data[0] & 1;
  const std::vector<int> codes = ProfileCodes();
  const int code = codes[data[1] % codes.size()];
  const std::string given = fuzz::WriteScratchFile("given.ini", data + 2, size - 2);

  // One object for the whole run, as in the program: its snapshot cache must notice that the
  // file changed under it, even within one tick of the clock and at the same size.
  global.SetSettingsFile(catalogueGiven ? deliveredSettings : given);
  global.SetFormatFile(catalogueGiven ? given : deliveredCatalogue);

  ReadEverySection(TIniFile(given), code);

  TProfileChooserModel chooser;
  chooser.Fill(global.Settings());
  for (size_t line = 0; line < chooser.Lines().size(); line += 7) {
    chooser.ToggleGroup(static_cast<int>(line));
  }
  chooser.IndexOfText(chooser.EditText());

  const TIniFile catalogue = global.Catalogue();
  LoadSettingsDialog(catalogue, ProfileSettings(global, code), code, dlShow);
  DefaultPositions(catalogue, code);

  TNoAnswers answers;
  TSourceValues source;
  source.VideoStreamCount = 1;
  source.AudioSampleRate = 44100;
  source.AudioBitRate = 128000;
  source.VideoBitRate = 1000000;
  source.Width = 640;
  source.Height = 480;
  TOutputOptions output;
  TInputOptions input;
  BuildJobOptions(global, answers, TFitValues("lbox"), code, output, source, input);

  if (!catalogueGiven) {
    TIniFile settings = global.Settings();
    SaveGroupStates(settings, chooser.Lines());
  }
  return 0;
}
