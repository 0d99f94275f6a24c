// Snapshot pictures: the four fixed files "Snapshot_full.bmp", "Snapshot_small.bmp",
// "Snapshot_full.jpg" and "Snapshot_small.jpg" in the snapshot folder, written as the settings
// switch them on. Used by the preview pane and by the progress window. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Bitmap24.h"
#include "profiles/IniFile.h"
#include "profiles/MessageService.h"

namespace marten {

// The size the small snapshot is stretched to (the preview panel's).
inline constexpr int kSmallSnapshotWidth = 370;
inline constexpr int kSmallSnapshotHeight = 240;

struct TSnapshotSwitches {
  bool FullSize = true;
  bool SmallSize = true;
  bool Bmp = true;
  bool Jpg = true;
  int JpegQuality = 30;  // 1..100
};

// "snapFullSize", "snapSmallSize", "snapBmp", "snapJpg" (1 is on, any other value off; default
// 1) and "jpgCmp" (default 30, kept within 1..100).
TSnapshotSwitches ReadSnapshotSwitches(const TIniFile& settings);

struct TSnapshotFile {
  const char* Name;
  bool Full;  // the full picture, else the small one
  bool Jpeg;  // JPEG, else BMP
};
// The files the switches ask for, in the order they are written.
std::vector<TSnapshotFile> SnapshotFiles(const TSnapshotSwitches& switches);

// A 24-bit BMP file (bottom-up rows padded to 4 bytes) of the bitmap.
std::vector<uint8_t> EncodeBmp24(const TBitmap24& bitmap);
// A baseline JPEG of the bitmap at quality 1..100 through libjpeg; empty when libjpeg refuses,
// with its message in error.
std::vector<uint8_t> EncodeJpeg(const TBitmap24& bitmap, int quality, std::string& error);

// The snapshot folder "SnapOutPutDir" (default: the videos folder + "/ridadidudavodi"), created
// when missing. When it cannot be created the user is told, the default folder is created and
// stored, and that folder is given: the pictures go where they can be written.
std::string SnapshotFolder(TIniFile& settings, TMessageService& messages);

// Writes the switched-on files of full and small into the snapshot folder, replacing those of
// the last snapshot, and gives the folder. A file that cannot be written raises an error naming
// it, after the others have been written.
std::string SaveSnapshot(const TBitmap24& full, const TBitmap24& small, TIniFile& settings,
                         TMessageService& messages);

}  // namespace marten
