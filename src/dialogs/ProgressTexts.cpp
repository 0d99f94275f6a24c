/*
 * Turns a task's progress report into the strings shown in the file list and the progress window,
 * and estimates speed and time left from successive reports. ProgressTextsOf builds a
 * TProgressTexts from the smaller formatters below and leaves Speed and TimeLeft empty. Those two
 * come from a TTaskRate fed through Add after each report: its Speed feeds RemainingUs, and
 * SpeedText and TimeLeftText turn both into text.
 */
#include "dialogs/ProgressTexts.h"

#include <algorithm>

#include "editing/PlayerTimeText.h"

namespace marten {

int ProgressPercent(int64_t currentUs, int64_t totalUs) {
  // A total of zero or less returns -1 before the division, so it never divides by zero.
  if (totalUs <= 0) return -1;
  // An estimated length can fall short of what is reached: the bar stops at its end.
  return static_cast<int>(std::clamp<int64_t>(currentUs * 100 / totalUs, 0, 100));
}

QString PercentText(int percent) {
  return QString::number(percent) + QLatin1Char('%');
}

QString WholeSecondsText(int64_t timeUs) {
  // Truncates to whole seconds: 30999999 µs gives "30 Second".
  return QString::number(timeUs / 1000000) + QStringLiteral(" Second");
}

QString KilobytesText(int64_t bytes) {
  return QString::number(bytes / 1000) + QStringLiteral(" kb");
}

QString TaskCountText(int taskIndex, int taskCount) {
  return QStringLiteral("[%1/%2]").arg(taskIndex + 1).arg(taskCount);
}

QString ShortenedFileName(const QString& path) {
  if (path.size() < 51) return path;
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  // The dot counts only after the last slash, so a dot in a folder name is not taken as the
  // extension; with no dot, dot is -1 and the extension stays empty.
  const QString extension = dot > slash ? path.mid(dot) : QString();
  qsizetype keep = 44;
  // A character outside the basic plane is not cut in half.
  if (path.at(keep - 1).isHighSurrogate()) --keep;
  // A 60-character path ending in ".mp4" becomes 44 characters, "..", ".mp4": 50 in all.
  return path.left(keep) + QStringLiteral("..") + extension;
}

TProgressTexts ProgressTextsOf(const TProgressInfo& info, int taskCount, const QString& source) {
  TProgressTexts texts;
  texts.Percent = ProgressPercent(info.CurrentDuration, info.TotalDuration);
  texts.Time = WholeSecondsText(info.CurrentDuration);
  if (info.TotalDuration > 0) texts.Length = WholeSecondsText(info.TotalDuration);
  texts.Size = KilobytesText(info.TotalSize);
  texts.Count = TaskCountText(info.TaskIndex, taskCount);
  texts.Output = ShortenedFileName(source);
  texts.Source = source;
  return texts;
}

void TTaskRate::Add(int64_t currentUs, int64_t wallMs) {
  // Only the first report after a Restart fixes the start point, so the speed is averaged over the
  // whole span since then.
  if (samples_ == 0) {
    firstUs_ = currentUs;
    firstWallMs_ = wallMs;
  }
  lastUs_ = currentUs;
  lastWallMs_ = wallMs;
  ++samples_;
}

double TTaskRate::Speed() const {
  const int64_t wallMs = lastWallMs_ - firstWallMs_;
  // Example: reports at 0 µs and 5000000 µs, wall 1000 ms and 3000 ms, give 5000000 / 1000 / 2000
  // = 2.5 output seconds per wall second.
  if (samples_ < 2 || wallMs < 200 || lastUs_ < firstUs_) return 0;
  return static_cast<double>(lastUs_ - firstUs_) / 1000.0 / static_cast<double>(wallMs);
}

int64_t TTaskRate::RemainingUs(int64_t currentUs, int64_t totalUs) const {
  const double speed = Speed();
  if (totalUs <= 0 || speed <= 0) return -1;
  // Remaining output time divided by the speed gives wall µs; it is clamped at 0 once current
  // passes total. 31000000 µs left at 2.5 gives 12400000.
  return static_cast<int64_t>(static_cast<double>(std::max<int64_t>(totalUs - currentUs, 0)) /
                              speed);
}

QString BatchSummaryText(int converted, int failed, int total) {
  QString text = total == 1 ? QStringLiteral("%1 of 1 file converted").arg(converted)
                            : QStringLiteral("%1 of %2 files converted").arg(converted).arg(total);
  if (failed > 0) text += QStringLiteral("; %1 failed").arg(failed);
  return text + QLatin1Char('.');
}

QString SpeedText(double speed) {
  if (speed <= 0) return {};
  return QString::number(speed, 'f', 1) + QLatin1Char('x');
}

QString TimeLeftText(int64_t remainingUs) {
  if (remainingUs < 0) return {};
  // Adding 999999 rounds up to whole seconds: 12400000 µs becomes 13.
  return QString::fromStdString(SecondsText((remainingUs + 999999) / 1000000));
}

}  // namespace marten
