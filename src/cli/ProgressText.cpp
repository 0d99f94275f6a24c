/*
 * Turns progress and terminate reports into text. ProgressFigures derives percent, speed, ETA and
 * size from the durations and elapsed time. ProgressLine then formats them as a live line cut to
 * the terminal width, and ProgressJson or TerminateJson as a JSON line. A figure left negative
 * shows as '?' or null. Utf8Length serves both the name cutting and JsonString, so neither splits
 * nor passes through a broken UTF-8 sequence.
 */
#include "cli/ProgressText.h"

#include <algorithm>
#include <cmath>

#include "codec/CodecUtils.h"

namespace marten {
namespace {

// Length of the UTF-8 sequence starting at s[i], 0 when it is not a valid one.
size_t Utf8Length(const std::string& s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  // The lead byte gives the length: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; a continuation
  // byte or an 11111xxx lead gives 0.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  }
  // Overlong forms and values past U+10FFFF.
  if ((n == 2 && c < 0xC2) || (n == 3 && c == 0xE0 && byte(i + 1) < 0xA0) ||
      (n == 4 &&
       (c > 0xF4 || (c == 0xF0 && byte(i + 1) < 0x90) || (c == 0xF4 && byte(i + 1) >= 0x90)))) {
    return 0;
  }
  return n;
}

std::string Number(double value, int decimals) {
  return Format("%.*f", decimals, value);
}

}  // namespace

TProgressFigures ProgressFigures(const TProgressInfo& info, double elapsedSeconds) {
  TProgressFigures f;
  f.SizeBytes = std::max<int64_t>(info.TotalSize, 0);
  const int64_t done = std::max<int64_t>(info.CurrentDuration, 0);
  if (info.TotalDuration > 0) {
    // Durations are in microseconds; 30,000,000 done of 120,000,000 gives 25, clamped to 0..100.
    f.Percent = static_cast<int>(std::clamp<int64_t>(done * 100 / info.TotalDuration, 0, 100));
  }
  if (elapsedSeconds > 0 && done > 0) {
    // Speed is media seconds per wall-clock second: 60 s converted in 30 s gives 2.0.
    f.Speed = done / 1e6 / elapsedSeconds;
    if (info.TotalDuration > 0) {
      const double left = std::max<int64_t>(info.TotalDuration - done, 0) / 1e6;
      // ETA divides the media time left by the speed: 60 s left at 2.0 gives 30 s.
      f.EtaSeconds = std::llround(left / f.Speed);
    }
  }
  return f;
}

std::string ClockText(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  return Format("%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
}

std::string SizeText(int64_t bytes) {
  // Decimal units: 999 gives '999 B', 1,500 gives '1 kB' (truncated), 1,500,000 gives '1.5 MB'.
  if (bytes < 1000) return std::to_string(std::max<int64_t>(bytes, 0)) + " B";
  if (bytes < 1000000) return std::to_string(bytes / 1000) + " kB";
  if (bytes < 1000000000) return Number(bytes / 1e6, 1) + " MB";
  return Number(bytes / 1e9, 2) + " GB";
}

std::string ProgressLine(const std::string& name, const TProgressFigures& f, int width) {
  std::string line = name + "  " + (f.Percent >= 0 ? Format("%3d%%", f.Percent) : "  ?%");
  line += f.Speed >= 0 ? "  " + Number(f.Speed, f.Speed < 10 ? 2 : 1) + "x" : "     ?x";
  if (f.EtaSeconds >= 0) line += "  ETA " + ClockText(f.EtaSeconds);
  line += "  " + SizeText(f.SizeBytes);
  if (width <= 0 || static_cast<int>(line.size()) <= width) return line;
  // Cut the name, not the figures, and keep UTF-8 sequences whole.
  const size_t figures = line.size() - name.size();
  // room is what is left for the name after the figures and '...': a 30-byte name with 30 bytes of
  // figures at width 40 keeps 7 bytes.
  const size_t room = width > static_cast<int>(figures) + 3 ? width - figures - 3 : 0;
  size_t cut = 0;
  while (cut < name.size()) {
    // A byte that starts no valid sequence is taken as one byte, so the loop always advances.
    const size_t n = std::max<size_t>(Utf8Length(name, cut), 1);
    if (cut + n > room) break;
    cut += n;
  }
  line = name.substr(0, cut) + "..." + line.substr(name.size());
  // When the figures alone exceed the width, room is 0 and the line is cut at width, figures
  // included.
  return line.substr(0, std::max(width, 0));
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t n = Utf8Length(text, i);
    if (n == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      out += Format("\\u%04x", c);
    } else {
      out.append(text, i, n);
    }
    i += n;
  }
  return out + "\"";
}

std::string ProgressJson(const TProgressInfo& info, const TProgressFigures& f,
                         const TTaskNames& names) {
  std::string json = Format("{\"event\":\"progress\",\"task\":%d", info.TaskIndex);
  json += ",\"source\":" + JsonString(names.Source) + ",\"output\":" + JsonString(names.Output);
  json += Format(",\"time_us\":%lld,\"total_us\":%lld,\"size\":%lld",
                 static_cast<long long>(info.CurrentDuration),
                 static_cast<long long>(info.TotalDuration), static_cast<long long>(f.SizeBytes));
  json += Format(",\"percent\":%d", f.Percent);
  json += ",\"speed\":" + (f.Speed >= 0 ? Number(f.Speed, 3) : std::string("null"));
  json += ",\"eta_s\":" + (f.EtaSeconds >= 0 ? std::to_string(f.EtaSeconds) : "null");
  json += Format(",\"frame\":%d,\"fps\":%d,\"bitrate_kbps\":%s}", info.FrameNumber, info.FPS,
                 Number(info.BitRate, 1).c_str());
  return json;
}

std::string TerminateJson(const TTerminateInfo& info, const TTaskNames& names,
                          const std::string& deviceJson) {
  std::string json = Format("{\"event\":\"terminate\",\"task\":%d", info.TaskIndex);
  // No source or output is written for a negative task index.
  if (info.TaskIndex >= 0) {
    json += ",\"source\":" + JsonString(names.Source) + ",\"output\":" + JsonString(names.Output);
  }
  json += Format(",\"finished\":%s,\"failed\":%s", info.Finished ? "true" : "false",
                 info.Failed ? "true" : "false");
  json += ",\"error\":" + JsonString(info.ErrorMessage);
  // deviceJson is inserted as given, so it must already be a JSON value.
  if (!deviceJson.empty()) json += ",\"device\":" + deviceJson;
  json += "}";
  return json;
}

}  // namespace marten
