// The job record of one row of the file list: everything the user set for that file. A row owns
// its record; the record owns its watermarks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "jobrecord/WaterMarkRecord.h"

namespace marten {

struct TlvFilesRecord {
  int32_t AddIndex = 0;    // position in the selection the file was added with
  std::string SourceFile;  // equals the row's caption
  std::string DestFile;    // output path proposed when the file was added
  int32_t DurationSec = 0;
  int64_t TrimStart = 0;   // microseconds; 0 from the beginning
  int64_t TrimLength = 0;  // microseconds; 0 to the end
  std::string ZoomMode = "lbox";
  // Crop in source pixels, always even.
  int32_t CropTop = 0;
  int32_t CropLeft = 0;
  int32_t CropBottom = 0;
  int32_t CropRight = 0;
  // The crop dialog's values in preview pixels.
  int32_t CropUpView = 0;
  int32_t CropLeftView = 0;
  int32_t CropDownView = 0;
  int32_t CropRightView = 0;
  std::vector<std::unique_ptr<TWmRec>> WaterMarks;
  int32_t Brightness = 255;  // neutral 255
  int32_t Contrast = 0;      // neutral 0
  int32_t Saturation = 255;  // neutral 255
  int32_t Exposure = 0;      // neutral 0
  bool ProcessText = false;
  bool ProcessImage = false;
};

// No per-frame processing needed: neutral effects, and a first watermark (if any) with neither
// a text nor an image file.
inline bool IsNeutral(const TlvFilesRecord& r) {
  const bool markless = r.WaterMarks.empty() || (r.WaterMarks.front()->Text.empty() &&
                                                 r.WaterMarks.front()->ImageFile.empty());
  return r.Brightness == 255 && r.Contrast == 0 && r.Saturation == 255 && r.Exposure == 0 &&
         markless;
}

}  // namespace marten
