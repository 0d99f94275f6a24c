/*
 * Translates between a profile's stored settings and the values a user gives, either as overrides
 * or through the settings dialog. OverrideSettings checks each value against the lists in the
 * profile's catalogue section. It returns either key changes, an index key starting with "i"
 * paired with a value key starting with "para", or a refusal naming the parameter and what was
 * offered. SettingsDialogChanges and LoadSettingsDialog map dialog boxes to stored keys and back.
 * WriteProfileSettings stores a change list, seeding a missing section from the delivered defaults
 * first, and the check and key-filter functions cover what a box does while it is typed into or
 * left.
 */
#include <gtest/gtest.h>

#include <map>

#include "ProfileTestSupport.h"
#include "profiles/ProfileParameters.h"

namespace marten {
namespace {

using test::TempDir;
using test::WriteFile;
using TChanges = std::vector<TSettingChange>;

// Builds a path into the source tree's data folder, named by the MARTEN_SOURCE_DATA_DIR macro.
std::string Delivered(const std::string& name) {
  return std::string(MARTEN_SOURCE_DATA_DIR) + "/" + name;
}

// Read once on first use and shared by every test; being const, no test can change what the others
// read.
const TIniFile& Catalogue() {
  static const TIniFile catalogue(Delivered("martenvideoformat.ini"));
  return catalogue;
}

// A typed value found in the profile's list gets its position, here size 5 and audio bit rate 4,
// while one off the list, like bit rate 1234, gets -1; either way the value key keeps the typed
// text.
TEST(ProfileParametersTest, TypedValuesKeepTheirTextAndFindTheirListPosition) {
  TProfileOverrides o;
  o.Size = "1280x720";
  o.VideoBitRate = "1234";
  o.SampleRate = "as source";
  o.AudioBitRate = "96";
  const TOverrideResult r = OverrideSettings(Catalogue(), "formatInfo2602", o);
  EXPECT_FALSE(r.Refusal);
  // Each parameter gives its index key and then its value key, and the whole vector is compared,
  // so the order of parameters is checked too.
  EXPECT_EQ(r.Changes, (TChanges{{"iVideoSize", "5"},
                                 {"paraVideoSize", "1280x720"},
                                 {"iVideoBitRate", "-1"},
                                 {"paraVideoBitRate", "1234"},
                                 {"iSampleRate", "0"},
                                 {"paraSampleRate", "as source"},
                                 {"iAudioBitRate", "4"},
                                 {"paraAudioBitRate", "96"}}));
}

// Picked values must match a list entry, ignoring case and number form: "25.0" finds "25" at
// position 7 of the frame rate list shown below, and "h264" finds "H264" at position 1.
TEST(ProfileParametersTest, PickedValuesMustBeOnTheProfilesLists) {
  TProfileOverrides o;
  o.FrameRate = "25.0";
  o.VideoCodec = "h264";
  o.AudioCodec = "AAC";
  o.Channels = "1";
  o.VolumePercent = 150;
  o.Fit = "center";
  const TOverrideResult r = OverrideSettings(Catalogue(), "formatInfo2602", o);
  EXPECT_FALSE(r.Refusal);
  // Value keys hold engine names rather than display names, so H264 becomes libx264 and AAC
  // becomes libfaac. Volume is stored at 256 per 100 percent, so 150% is 150 * 256 / 100 = 384, at
  // position 5 of the percentage list. The fit is stored as given, with no index key.
  EXPECT_EQ(r.Changes, (TChanges{{"iFrameRate", "7"},
                                 {"paraFrameRate", "25"},
                                 {"paraZoom", "center"},
                                 {"iVideoEncoder", "1"},
                                 {"paraVideoEncoder", "libx264"},
                                 {"iChannel", "1"},
                                 {"paraChannel", "1"},
                                 {"iVolume", "5"},
                                 {"paraVolume", "384"},
                                 {"iAudioEncoder", "0"},
                                 {"paraAudioEncoder", "libfaac"}}));
  // An engine name is accepted in place of the display name whatever its case; Changes[1] is the
  // paraVideoEncoder entry.
  TProfileOverrides engineName;
  engineName.VideoCodec = "LIBX264";
  EXPECT_EQ(OverrideSettings(Catalogue(), "formatInfo2602", engineName).Changes[1].Value,
            "libx264");

  // Builds overrides with one member set through a pointer to that member, so each refused case
  // differs in a single field.
  const auto with = [](auto member, auto value) {
    TProfileOverrides one;
    one.*member = value;
    return one;
  };
  using O = TProfileOverrides;
  using TList = std::vector<std::string>;
  // Offered is the profile's whole list in catalogue order, as the refusal reports it.
  const struct {
    TProfileOverrides Overrides;
    TProfileParameter Parameter;
    const char* Value;
    TList Offered;
  } refused[] = {
      {with(&O::FrameRate, "26"), ppFrameRate, "26",
       TList{"as source", "10", "12", "15", "20", "23.976", "24", "25", "29.97", "30", "50",
             "59.94", "60"}},
      {with(&O::VideoCodec, "wmv2"), ppVideoEncoder, "wmv2", TList{"MPEG-4", "H264"}},
      {with(&O::AudioCodec, "mp3"), ppAudioEncoder, "mp3", TList{"AAC"}},
      {with(&O::VolumePercent, 110), ppVolume, "110",
       TList{"25%", "50%", "75%", "100%", "125%", "150%", "175%", "200%", "250%", "300%", "350%",
             "400%"}},
  };
  // Every case is refused as not offered, and the refusal carries the parameter, the value as text
  // (110 turns into "110") and the list the user could have picked from.
  for (const auto& c : refused) {
    const TParameterRefusal r =
        OverrideSettings(Catalogue(), "formatInfo2602", c.Overrides).Refusal;
    EXPECT_EQ(r.Kind, rkNotOffered) << c.Value;
    EXPECT_EQ(r.Parameter, c.Parameter) << c.Value;
    EXPECT_EQ(r.Value, c.Value);
    EXPECT_EQ(r.Offered, c.Offered);
  }
}

// Profile 2700 has no picture, so the fit is refused as a picture parameter while a sound
// parameter on the same profile passes.
TEST(ProfileParametersTest, AProfileWithoutPictureRefusesPictureParameters) {
  TProfileOverrides o;
  o.Fit = "full";
  EXPECT_EQ(OverrideSettings(Catalogue(), "formatInfo2700", o).Refusal.Kind, rkNoVideo);
  TProfileOverrides sound;
  sound.SampleRate = "22050";
  EXPECT_FALSE(OverrideSettings(Catalogue(), "formatInfo2700", sound).Refusal);
}

// A small catalogue of its own offers GSM. Picking it overrides the requested 44100 Hz: the index
// key still records position 1 of the request, but the value key is forced to 8000, and the
// channel value is forced to 1 with no index key.
TEST(ProfileParametersTest, GsmForcesEightKilohertzMono) {
  TempDir dir;
  WriteFile(dir.File("c.ini"),
            "[formatInfo1]\nVideoEncoder=null\nAudioEncoder=MP3,GSM\nChannel=as source,stereo 2 "
            "channels\nSampleRate=as source,44100\n");
  TProfileOverrides o;
  o.AudioCodec = "gsm";
  o.SampleRate = "44100";
  // Lower-case "gsm" matches "GSM" at position 1.
  const TOverrideResult r = OverrideSettings(TIniFile(dir.File("c.ini")), "formatInfo1", o);
  EXPECT_FALSE(r.Refusal);
  EXPECT_EQ(r.Changes, (TChanges{{"iSampleRate", "1"},
                                 {"paraSampleRate", "8000"},
                                 {"iAudioEncoder", "1"},
                                 {"paraAudioEncoder", "libgsm"},
                                 {"paraChannel", "1"}}));
}

// The settings have no formatInfo2602 section, so WriteProfileSettings copies the delivered one
// first and then writes the change. Keys the change does not name, like the video encoder, come
// from the delivered section, and other sections stay as they were.
TEST(ProfileParametersTest, AMissingSectionIsFilledFromTheDeliveredDefaultsFirst) {
  TempDir dir;
  WriteFile(dir.File("s.ini"), "[settings]\nFormatCode=2602\n");
  TIniFile settings(dir.File("s.ini"));
  const TIniFile delivered(Delivered("martenridadidudavodi.ini"));
  ASSERT_TRUE(
      WriteProfileSettings(settings, delivered, "formatInfo2602", {{"paraVideoSize", "320x240"}}));
  EXPECT_EQ(settings.ReadString("formatInfo2602", "paraVideoSize", ""), "320x240");
  EXPECT_EQ(settings.ReadString("formatInfo2602", "paraVideoEncoder", ""), "mpeg4");
  // The same key count as the delivered section shows the change replaced a key and added none.
  EXPECT_EQ(settings.ReadSection("formatInfo2602").size(),
            delivered.ReadSection("formatInfo2602").size());
  EXPECT_EQ(settings.ReadString("settings", "FormatCode", ""), "2602");
}

// CheckFrameSize splits at the last "x" and needs two plain non-negative numbers. It corrects odd
// or too-small sides: 481 becomes 480, 321 becomes 320, and 0 or 1 becomes 2, so "1x3" turns into
// "2x2".
TEST(ProfileParametersTest, TypedValuesAreCheckedAsTheBoxIsLeft) {
  const struct {
    const char* Text;
    TValueCheck Result;
    const char* Corrected;
  } sizes[] = {
      {"720x480", vcValid, ""},    {"As Source", vcValid, ""},  {"720x481", vcCorrected, "720x480"},
      {"0x0", vcCorrected, "2x2"}, {"1x3", vcCorrected, "2x2"}, {"321x240", vcCorrected, "320x240"},
      {"720", vcInvalid, ""},      {"x480", vcInvalid, ""},     {"720x", vcInvalid, ""},
      {"7a0x480", vcInvalid, ""},  {"-2x4", vcInvalid, ""},     {"", vcInvalid, ""},
      {"1x2x4", vcInvalid, ""},  // split at the last "x": "1x2" is no number
  };
  // Corrected stays empty unless the result is vcCorrected.
  for (const auto& c : sizes) {
    const TFrameSizeCheck check = CheckFrameSize(c.Text);
    EXPECT_EQ(check.Result, c.Result) << c.Text;
    EXPECT_EQ(check.Corrected, c.Corrected) << c.Text;
  }

  // Bit rates take positive integers up to 2147483, and sample rates take 8000 to 192000; only the
  // audio bit rate takes a fraction such as "96.5". "as source" passes all three only in lower
  // case, while zero, negatives, blanks and trailing units fail everywhere.
  const struct {
    const char* Text;
    bool VideoBitRate, AudioBitRate, SampleRate;
  } numbers[] = {
      {"800", true, true, false},
      {"as source", true, true, true},
      {"44100", true, true, true},
      {"8000", true, true, true},
      {"7999", true, true, false},
      {"192000", true, true, true},
      {"192001", true, true, false},
      {"1", true, true, false},
      {"2147483", true, true, false},
      {"2147484", false, false, false},
      {"99999999999", false, false, false},
      {"1e300", false, false, false},
      {"2147483.5", false, false, false},
      {"0.5", false, false, false},
      {"As source", false, false, false},
      {"96.5", false, true, false},
      {"abc", false, false, false},
      {"44100 Hz", false, false, false},
      {"", false, false, false},
      {"0", false, false, false},
      {"-800", false, false, false},
      {"0.0", false, false, false},
  };
  for (const auto& c : numbers) {
    EXPECT_EQ(ValidVideoBitRate(c.Text), c.VideoBitRate) << c.Text;
    EXPECT_EQ(ValidAudioBitRate(c.Text), c.AudioBitRate) << c.Text;
    EXPECT_EQ(ValidSampleRate(c.Text), c.SampleRate) << c.Text;
  }
  // A failed check falls back to the second entry, or the only one.
  EXPECT_EQ(FallbackPosition(14), 1);
  EXPECT_EQ(FallbackPosition(1), 0);
  // An empty list has no position to fall back to, so the result is -1.
  EXPECT_EQ(FallbackPosition(0), -1);
}

// A size box with digits takes further digits, backspace and one "x"; a second "x" or another
// letter is refused.
TEST(ProfileParametersTest, TypingFiltersTakeDigitsAndOneX) {
  const struct {
    const char* Text;
    char Key;
    bool Size;
  } keys[] = {
      {"", 'q', true},    {"72", 'x', true},   {"72", '0', true},  {"72", '\b', true},
      {"72", 'q', false}, {"72x", 'x', false}, {"72x", '4', true}, {"72x4", '\b', true},
  };
  for (const auto& c : keys) {
    EXPECT_EQ(FrameSizeKeyAccepted(c.Text, c.Key), c.Size) << c.Text << " + " << c.Key;
  }
  // Number boxes take digits and backspace only, not even a decimal point.
  EXPECT_TRUE(NumberKeyAccepted('7'));
  EXPECT_TRUE(NumberKeyAccepted('\b'));
  EXPECT_FALSE(NumberKeyAccepted('a'));
  EXPECT_FALSE(NumberKeyAccepted('.'));
}

// The dialog's choices as the catalogue's default positions of profile 2602 show them.
TSettingsDialogChoices DefaultChoices2602() {
  // These positions equal the DefaultPositions of 2602 checked in
  // TheDialogShowsTheStoredChoicesOfAProfile, and zoom item 1 is the letterbox fit.
  TSettingsDialogChoices c;
  c.FormatName = "MPEG-4 Video (*.mp4)";
  c.Boxes[ppVideoSize] = {2, "640x480"};
  c.Boxes[ppVideoBitRate] = {3, "1500"};
  c.Boxes[ppFrameRate] = {0, "as source"};
  c.Boxes[ppVideoEncoder] = {0, "MPEG-4"};
  c.Boxes[ppSampleRate] = {7, "44100"};
  c.Boxes[ppAudioBitRate] = {6, "128"};
  c.Boxes[ppChannel] = {2, "stereo 2 channels"};
  c.Boxes[ppVolume] = {3, "100%"};
  c.Boxes[ppAudioEncoder] = {0, "AAC"};
  c.ZoomItem = 1;
  return c;
}

// The list starts with the description, then every index key in parameter order, then every value
// key, with paraZoom after the frame rate. Display names are translated: MPEG-4 to mpeg4, AAC to
// libfaac, "stereo 2 channels" to 2, 100% to 256, and zoom item 1 to lbox.
TEST(ProfileParametersTest, OkWritesTheTranslatedChoicesInTheDialogsOrder) {
  const TSettingsDialogChoices c = DefaultChoices2602();
  EXPECT_EQ(SettingsDialogChanges(Catalogue(), 2602, c),
            (TChanges{{"Description", "MPEG-4 Video (*.mp4)"},
                      {"iVideoSize", "2"},
                      {"iVideoBitRate", "3"},
                      {"iFrameRate", "0"},
                      {"iVideoEncoder", "0"},
                      {"iSampleRate", "7"},
                      {"iAudioBitRate", "6"},
                      {"iChannel", "2"},
                      {"iVolume", "3"},
                      {"iAudioEncoder", "0"},
                      {"paraVideoSize", "640x480"},
                      {"paraVideoBitRate", "1500"},
                      {"paraFrameRate", "as source"},
                      {"paraZoom", "lbox"},
                      {"paraVideoEncoder", "mpeg4"},
                      {"paraSampleRate", "44100"},
                      {"paraAudioBitRate", "128"},
                      {"paraChannel", "2"},
                      {"paraVolume", "256"},
                      {"paraAudioEncoder", "libfaac"}}));

  const auto value = [](const TChanges& changes, const std::string& key) -> std::string {
    for (const auto& ch : changes) {
      if (ch.Key == key) return ch.Value;
    }
    return "<none>";
  };
  // Picking H264 adds encoder keys beyond the dialog's boxes. A typed size with index -1 keeps its
  // text, 125% gives 125 * 256 / 100 = 320, and mono gives 1.
  TSettingsDialogChoices h264 = c;
  h264.Boxes[ppVideoEncoder] = {1, "H264"};
  h264.Boxes[ppVideoSize] = {-1, "1000x500"};
  h264.Boxes[ppVolume] = {4, "125%"};
  h264.Boxes[ppChannel] = {1, "mono 1 channel"};
  const TChanges extras = SettingsDialogChanges(Catalogue(), 2602, h264);
  EXPECT_EQ(value(extras, "iVideoSize"), "-1");
  EXPECT_EQ(value(extras, "paraVideoSize"), "1000x500");
  EXPECT_EQ(value(extras, "paraVideoEncoder"), "libx264");
  EXPECT_EQ(value(extras, "paraMaxBitrate"), "6000");
  EXPECT_EQ(value(extras, "paraBufferSize"), "8000");
  EXPECT_EQ(value(extras, "paraLevel"), "31");
  EXPECT_EQ(value(extras, "paraGop"), "250");
  EXPECT_EQ(value(extras, "paraCoder"), "1");
  EXPECT_EQ(value(extras, "paraBitExact"), "<none>") << "copied only when true";
  EXPECT_EQ(value(extras, "paraQscale"), "<none>") << "empty values are not copied";
  EXPECT_EQ(value(extras, "paraVolume"), "320");
  EXPECT_EQ(value(extras, "paraChannel"), "1");

  // With no pick and no text, the encoder and volume value keys are left out, as is paraZoom for
  // zoom item -1; "as source" for channels is written as it stands.
  TSettingsDialogChoices unknown = c;
  unknown.Boxes[ppVideoEncoder] = {-1, ""};
  unknown.Boxes[ppVolume] = {-1, ""};
  unknown.Boxes[ppChannel] = {0, "as source"};
  unknown.ZoomItem = -1;
  const TChanges none = SettingsDialogChanges(Catalogue(), 2602, unknown);
  EXPECT_EQ(value(none, "paraVideoEncoder"), "<none>");
  EXPECT_EQ(value(none, "paraVolume"), "<none>");
  EXPECT_EQ(value(none, "paraZoom"), "<none>");
  EXPECT_EQ(value(none, "paraChannel"), "as source");
}

// GSM forces 8000 Hz, one channel and libgsm whatever the boxes say. Counting shows each of these
// keys appears once, so no earlier value for the same key is left in the list.
TEST(ProfileParametersTest, GsmAndFlacInTheDialog) {
  TSettingsDialogChoices c = DefaultChoices2602();
  c.Boxes[ppAudioEncoder] = {0, "GSM"};
  c.Boxes[ppSampleRate] = {8, "48000"};
  const TChanges gsm = SettingsDialogChanges(Catalogue(), 2602, c);
  int written = 0;
  const std::map<std::string, std::string> forced = {
      {"paraSampleRate", "8000"}, {"paraChannel", "1"}, {"paraAudioEncoder", "libgsm"}};
  for (const auto& ch : gsm) {
    const auto it = forced.find(ch.Key);
    if (it == forced.end()) continue;
    EXPECT_EQ(ch.Value, it->second) << ch.Key;
    ++written;
  }
  EXPECT_EQ(written, 3) << "each key once, with the forced value";
  // FLAC maps to the engine name flac, and here the audio encoder is the last change.
  c.Boxes[ppAudioEncoder] = {0, "FLAC"};
  EXPECT_EQ(SettingsDialogChanges(Catalogue(), 2602, c).back(),
            (TSettingChange{"paraAudioEncoder", "flac"}));
}

TEST(ProfileParametersTest, TheDialogShowsTheStoredChoicesOfAProfile) {
  TempDir dir;
  // The stored keys for 2602 cover several cases: a typed size with -1, a bit rate of -1 with no
  // value key, a frame rate of -1 with a value, an index 99 past its list, and a fit of pan. 2603
  // has only a fit of center.
  WriteFile(dir.File("s.ini"),
            "[formatInfo2602]\niVideoSize=-1\nparaVideoSize=1000x500\niVideoBitRate=-1\n"
            "iFrameRate=-1\nparaFrameRate=25\niVideoEncoder=1\niSampleRate=99\niChannel=-1\n"
            "paraZoom=pan\n"
            "[formatInfo2603]\nparaZoom=center\n");
  const TIniFile settings(dir.File("s.ini"));
  const TSettingsDialogState shown = LoadSettingsDialog(Catalogue(), settings, 2602, dlShow);
  EXPECT_EQ(shown.Boxes[ppVideoSize].Selected, -1);
  EXPECT_EQ(shown.Boxes[ppVideoSize].Text, "1000x500");
  EXPECT_EQ(shown.Boxes[ppVideoBitRate].Text, "800") << "the dialog's default typed value";
  // The stored value 25 is found at position 7 of the frame rate list, the position
  // OverrideSettings also gave it.
  EXPECT_EQ(shown.Boxes[ppFrameRate].Selected, 7) << "a pick-only box shows an entry";
  EXPECT_EQ(shown.Boxes[ppVideoEncoder].Selected, 1);
  EXPECT_EQ(shown.Boxes[ppSampleRate].Selected, -1) << "beyond the list";
  EXPECT_EQ(shown.Boxes[ppChannel].Selected, -1);
  EXPECT_EQ(shown.Boxes[ppAudioBitRate].Selected, 0) << "no key: the first entry";
  // The zoom items run full screen, letterbox, pan, so pan is item 2.
  EXPECT_EQ(shown.ZoomItem, 2);
  for (const auto& box : shown.Boxes) EXPECT_TRUE(box.Enabled);
  EXPECT_TRUE(shown.ZoomEnabled);

  // Right after a profile is picked, stored value keys are ignored: the typed size text is
  // cleared, and the frame rate is not looked up from its value key.
  const TSettingsDialogState picked =
      LoadSettingsDialog(Catalogue(), settings, 2602, dlProfilePicked);
  EXPECT_EQ(picked.Boxes[ppVideoSize].Selected, -1);
  EXPECT_EQ(picked.Boxes[ppVideoSize].Text, "");
  EXPECT_EQ(picked.Boxes[ppFrameRate].Selected, -1);

  EXPECT_EQ(LoadSettingsDialog(Catalogue(), settings, 2603, dlShow).ZoomItem, -1)
      << "the box has no centre item";
  // Profile 2700 has no size list; its four picture boxes and the fit are disabled, while the five
  // sound boxes stay enabled.
  const TSettingsDialogState audio = LoadSettingsDialog(Catalogue(), settings, 2700, dlShow);
  EXPECT_FALSE(audio.Boxes[ppVideoSize].Entries);
  for (TProfileParameter p : {ppVideoSize, ppVideoBitRate, ppFrameRate, ppVideoEncoder}) {
    EXPECT_FALSE(audio.Boxes[p].Enabled) << ParameterName(p);
  }
  EXPECT_FALSE(audio.ZoomEnabled);
  for (TProfileParameter p : {ppSampleRate, ppAudioBitRate, ppChannel, ppVolume, ppAudioEncoder}) {
    EXPECT_TRUE(audio.Boxes[p].Enabled) << ParameterName(p);
  }
  EXPECT_EQ(audio.ZoomItem, 0) << "no key: Full screen";

  // A catalogue of its own, with an empty bit rate list, an empty size list and no frame rate
  // list, shows how each case is read.
  WriteFile(dir.File("c.ini"),
            "[formatInfo1]\nVideoEncoder=MPEG-4\nAudioEncoder=AAC\nAudioBitRate=\nVideoSize=\n"
            "iVideoBitRate=2\n");
  const TIniFile catalogue(dir.File("c.ini"));
  const TSettingsDialogState odd = LoadSettingsDialog(catalogue, settings, 1, dlShow);
  EXPECT_FALSE(odd.Boxes[ppAudioBitRate].Enabled) << "an empty bit rate list: no list";
  EXPECT_FALSE(odd.Boxes[ppAudioBitRate].Entries);
  ASSERT_TRUE(odd.Boxes[ppVideoSize].Entries) << "an empty size list is a list without entries";
  EXPECT_TRUE(odd.Boxes[ppVideoSize].Entries->empty());
  EXPECT_TRUE(odd.Boxes[ppVideoSize].Enabled);
  EXPECT_TRUE(odd.Boxes[ppFrameRate].Enabled) << "enabled by the encoder list, though it has none";

  // DefaultPositions reads the catalogue's index keys and gives 0 where a key is missing, so
  // iVideoBitRate=2 gives a second element of 2.
  EXPECT_EQ(DefaultPositions(catalogue, 1),
            (std::array<int, kProfileParameterCount>{0, 2, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(DefaultPositions(Catalogue(), 2602),
            (std::array<int, kProfileParameterCount>{2, 3, 0, 0, 7, 6, 2, 3, 0}));
}

// Changes go into one replace of the section, and a key given twice keeps its later value.
TEST(ProfileParametersTest, ManyKeysAreWrittenInOneReplace) {
  TempDir dir;
  WriteFile(dir.File("s.ini"), "[settings]\nFormatCode=2602\n");
  TIniFile settings(dir.File("s.ini"));
  ASSERT_TRUE(WriteProfileSettings(settings, TIniFile(dir.File("none.ini")), "formatInfo1",
                                   {{"a", "1"}, {"b", "2"}, {"a", "3"}}));
  EXPECT_EQ(settings.ReadString("formatInfo1", "a", ""), "3") << "later values win";
  EXPECT_EQ(settings.ReadString("formatInfo1", "b", ""), "2");
  // An empty change list still reports success.
  EXPECT_TRUE(WriteProfileSettings(settings, TIniFile(dir.File("none.ini")), "formatInfo1", {}));
  // A file in a folder that does not exist cannot be written, and the call reports false.
  TIniFile unwritable(dir.File("missing-folder/s.ini"));
  EXPECT_FALSE(WriteProfileSettings(unwritable, TIniFile(dir.File("none.ini")), "formatInfo1",
                                    {{"a", "1"}}));
}

}  // namespace
}  // namespace marten
