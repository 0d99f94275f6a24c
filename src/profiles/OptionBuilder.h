// Turns a profile (its catalogue section and the user's settings for it) and one file's job
// values into the converter's option records: container, codecs and presets, rates, channels,
// volume, frame size and the filters that fit the picture into the frame.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "converter/OptionRecords.h"
#include "probe/MediaProbe.h"
#include "profiles/GlobalObject.h"
#include "profiles/IniFile.h"
#include "profiles/MessageService.h"
#include "profiles/PictureFit.h"

namespace marten {

// The source file's values the builder compares with; -1 where the source has no such stream
// or the value is unknown (such values never pass the range test).
struct TSourceValues {
  int32_t VideoStreamCount = -1;
  int32_t AudioSampleRate = -1;  // Hz, first audio stream
  int32_t AudioBitRate = -1;     // bit/s, first audio stream
  int32_t VideoBitRate = -1;     // bit/s, first video stream
  int32_t Width = -1;            // first video stream, as stored
  int32_t Height = -1;
  int32_t SampleAspectNum = 1;  // the shape of its pixels; 1:1 when the file does not tell
  int32_t SampleAspectDen = 1;
  int32_t Rotation = 0;  // clockwise turn that shows it upright: 0, 90, 180 or 270
};

// The values of a probe open on the source: the first audio and video streams ("unknown" -1
// values where the file has no such stream).
TSourceValues SourceValuesFromProbe(TCustomMediaProbe& probe);

// What the file's job record contributes: its fit mode and its crop.
struct TFitValues {
  TFitValues() = default;
  TFitValues(std::string zoomMode, TCropBands crop = {})
      : ZoomMode(std::move(zoomMode)), Crop(crop) {}

  std::string ZoomMode;  // "full", "lbox", "pan" or "center"; anything else fits nothing
  TCropBands Crop;
};

// True when the user's settings file has no section for the profile and the delivered default
// settings have one: the profile's parameters are then read from the delivered file.
bool UsesDeliveredSettings(const TGlobalObject& global, int code);
// The settings file a profile's parameters are read from (see UsesDeliveredSettings).
TIniFile ProfileSettings(const TGlobalObject& global, int code);

// Kind "audiosamplerate", "audiobitrate" or "videobitrate"; bit rates in bit/s. True when the
// value lies within the catalogue list's range (see ChoiceListRangeContains).
bool SourceValueInRange(const TIniFile& catalogue, const std::string& kind, double value,
                        const std::string& section);

// The range of a choice list: from the first entry (the second when the first is "as source")
// to the last one; a list of exactly one comma has the lower bound as its upper bound too. A
// list without a comma, starting with one, or with bounds that are no numbers holds nothing.
bool ChoiceListRangeContains(const std::string& list, double value);

// Fills the option records for one file. Reads the profile's section of the catalogue and of
// the settings file (the delivered default settings stand in when the user's file lacks the
// section), may ask one question through `messages` when the stored frame size is malformed.
void BuildJobOptions(const TGlobalObject& global, TMessageService& messages, const TFitValues& fit,
                     int code, TOutputOptions& output, const TSourceValues& source,
                     TInputOptions& input);

// The pure steps, for the builder and its tests.

struct TFrameSize {
  int Width = 0;
  int Height = 0;
};
// H.263 knows only a few sizes: other sizes move to the smallest one at least as wide, at most
// 704x576.
TFrameSize SnapH263Size(TFrameSize size);

// The display aspects an output can carry with its codec and disc target; empty when any pixel
// shape can be stored. `encoder` is the codec name (or the profile's encoder word when the
// container chooses), `discType` 1 VCD, 2 SVCD, 3 DVD from the profile's format, else 0.
std::vector<TRatio> OutputDisplayAspects(const std::string& encoder, int discType, int width,
                                         int height);

}  // namespace marten
