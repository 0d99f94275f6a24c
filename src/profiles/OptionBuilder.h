// Turns a profile (its catalogue section and the user's settings for it) and one file's job
// values into the converter's option records: container, codecs and presets, rates, channels,
// volume, frame size and the filters that fit the picture into the frame.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "converter/OptionRecords.h"
#include "probe/MediaProbe.h"
#include "profiles/GlobalObject.h"
#include "profiles/IniFile.h"
#include "profiles/MessageService.h"

namespace marten {

// The source file's values the builder compares with; -1 where the source has no such stream
// or the value is unknown (such values never pass the range test).
struct TSourceValues {
  int32_t VideoStreamCount = -1;
  int32_t AudioSampleRate = -1;  // Hz, first audio stream
  int32_t AudioBitRate = -1;     // bit/s, first audio stream
  int32_t VideoBitRate = -1;     // bit/s, first video stream
  int32_t Width = -1;            // first video stream
  int32_t Height = -1;
};

// The values of a probe open on the source: the first audio and video streams ("unknown" -1
// values where the file has no such stream).
TSourceValues SourceValuesFromProbe(TCustomMediaProbe& probe);

// Bands cut off the source picture, in source pixels (even, as the crop window keeps them).
struct TCropBands {
  int32_t Top = 0;
  int32_t Bottom = 0;
  int32_t Left = 0;
  int32_t Right = 0;
  bool Any() const { return Top > 0 || Bottom > 0 || Left > 0 || Right > 0; }
  bool operator==(const TCropBands&) const = default;
};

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

struct TPads {
  int Left = 0, Right = 0, Top = 0, Bottom = 0;
};
// Letterbox pads (target pixels) that keep the source's shape inside W x H.
TPads LetterboxPads(int targetWidth, int targetHeight, int sourceWidth, int sourceHeight);

struct TFrameSize {
  int Width = 0;
  int Height = 0;
};
// H.263 knows only a few sizes: unlisted sizes are moved to 352x288 or 704x576 by width.
TFrameSize SnapH263Size(const std::string& sizeText, TFrameSize size);

struct TCenterFit {
  int PaddedWidth = 0, PaddedHeight = 0, X = 0, Y = 0;
};
// Pads a (cropped) source of cw x ch with black to the target's shape, centred; the padded
// picture is then scaled to the target. Sizes and offsets are even.
TCenterFit CenterFit(int targetWidth, int targetHeight, int croppedWidth, int croppedHeight);

}  // namespace marten
