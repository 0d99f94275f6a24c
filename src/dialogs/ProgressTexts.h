// The texts a batch shows for a task's progress: in the file list's "Progress" column and in the
// progress window. Plain values in, texts out.
#pragma once

#include <QString>
#include <cstdint>

#include "converter/MediaConverter.h"

namespace marten {

// What the progress window shows of one progress report.
struct TProgressTexts {
  int Percent = -1;  // -1: no percentage (the length is unknown)
  QString Time;      // "30 Second"
  QString Length;    // "61 Second"; "" when unknown
  QString Size;      // "1536 kb"
  QString Count;     // "[2/3]"
  QString Output;    // the shortened source path
  QString Source;    // the whole path
  QString Speed;     // "2.5x"; "" until known
  QString TimeLeft;  // "0:01:05"; "" until known
};

// The texts of a report of a batch of taskCount tasks, for the row whose source is `source`
// (speed and time left are left empty).
TProgressTexts ProgressTextsOf(const TProgressInfo& info, int taskCount, const QString& source);

// current x 100 div total, within 0..100; -1 when the total is not positive (unknown length).
int ProgressPercent(int64_t currentUs, int64_t totalUs);
// "50%".
QString PercentText(int percent);
// Whole seconds of a time in microseconds: "30 Second".
QString WholeSecondsText(int64_t timeUs);
// Whole kilobytes (1000 bytes): "1536 kb".
QString KilobytesText(int64_t bytes);
// "[2/3]" for task index 1 of 3.
QString TaskCountText(int taskIndex, int taskCount);
// A path shorter than 51 characters as it is; a longer one as its first 44 characters, "..",
// and its extension with the point ("" when its file name has none).
QString ShortenedFileName(const QString& path);

// How fast the running task converts, from its progress reports: its output time against the
// time on the wall since its first report. Restart after a pause, so the pause does not count.
class TTaskRate {
 public:
  void Restart() { samples_ = 0; }
  void Add(int64_t currentUs, int64_t wallMs);
  // Output seconds per wall second; 0 until two reports at least 200 ms apart have come.
  double Speed() const;
  // The wall time left at that speed, -1 when unknown.
  int64_t RemainingUs(int64_t currentUs, int64_t totalUs) const;

 private:
  int samples_ = 0;
  int64_t firstUs_ = 0, firstWallMs_ = 0;
  int64_t lastUs_ = 0, lastWallMs_ = 0;
};

// The desktop notification's text at the end of a batch of `total` files: "3 of 3 files
// converted." or "2 of 3 files converted; 1 failed."
QString BatchSummaryText(int converted, int failed, int total);

// "2.5x" (one decimal); "" for no speed.
QString SpeedText(double speed);
// "H:MM:SS" of the remaining time rounded up to whole seconds ("0:01:05"); "" when unknown.
QString TimeLeftText(int64_t remainingUs);

}  // namespace marten
