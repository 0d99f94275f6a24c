// How an entry chosen from a catalogue choice list is written into a profile's settings: the
// encoder display names become the engine's codec names, channel and volume entries become the
// values the option builder reads.
#pragma once

#include <optional>
#include <string>

namespace marten {

// The "paraVideoEncoder" value for a display name (compared in lower case); none for a name
// that the table does not know.
std::optional<std::string> VideoEncoderSetting(const std::string& displayName);
// The "paraAudioEncoder" value, likewise.
std::optional<std::string> AudioEncoderSetting(const std::string& displayName);
// The "paraChannel" value: "as source", "1" or "2" (entries compared exactly).
std::optional<std::string> ChannelSetting(const std::string& entry);
// The "paraVolume" value on the engine's scale (256 = unchanged) for an entry such as "125%":
// the last character is dropped and the percentage must be one of the offered steps.
std::optional<std::string> VolumeSetting(const std::string& entry);
// The "paraZoom" value of the zoom box's item: "full", "lbox", "pan", "center".
std::optional<std::string> ZoomSetting(int item);

}  // namespace marten
