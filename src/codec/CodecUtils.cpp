#include "codec/CodecUtils.h"

#include <strings.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "codec/FFmpeg.h"

namespace marten {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

template <typename TInt>
std::optional<TInt> ParseWhole(const std::string& text) {
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars takes a leading "-" itself but no "+"; "+-1" must fail.
  if (first != last && *first == '+') {
    ++first;
    if (first == last || !IsDigit(*first)) return std::nullopt;
  }
  if (first == last || !(IsDigit(*first) || (*first == '-' && first + 1 != last))) {
    return std::nullopt;
  }
  TInt value = 0;
  const auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last) return std::nullopt;
  return value;
}

}  // namespace

std::string LibraryErrorCodeText(int code) {
  // The classic codes first; the current library reports some of them under other numbers,
  // which get the same texts.
  switch (code) {
    case -1163346256:  // AVERROR_PATCHWELCOME
      return "Not yet implemented in FFmpeg";
    case -10043:
    case AVERROR_PROTOCOL_NOT_FOUND:
      return "Unsupported network protocol";
    case -42:
    case AVERROR(EILSEQ):
    case AVERROR_DEMUXER_NOT_FOUND:
      return "Unknown format";
    case -33:  // AVERROR(EDOM)
      return "Number syntax expected in filename";
    case -32:  // AVERROR(EPIPE)
    case AVERROR_EOF:
      return "End of file";
    case -22:  // AVERROR(EINVAL)
    case AVERROR_INVALIDDATA:
      return "Invalid data found when processing input";
    case -12:
      return "Not enough memory";
    case -5:
      return "I/O error";
    case -2:
      return "No such file or directory";
    default: {
      // The classic text alone says nothing of a full disk: the system's words follow it.
      std::string text = Format("Error number %d occurred", code);
      char words[AV_ERROR_MAX_STRING_SIZE] = {};
      if (code < 0 && av_strerror(code, words, sizeof words) == 0) text += Format(" (%s)", words);
      return text;
    }
  }
}

std::string LibraryErrorText(const std::string& prefix, int code) {
  return prefix + ": " + LibraryErrorCodeText(code);
}

std::string TimeText(int64_t timeUs) {
  if (timeUs == kNoTimestamp) return "N/A";
  const int64_t s = timeUs / 1000000;
  const int64_t hours = s / 60 / 60;
  const int64_t minutes = (s / 60) % 60;
  const int64_t seconds = s % 60;
  const int64_t ms = (timeUs % 1000000) * 1000 / 1000000;
  return Format("%.2d:%.2d:%.2d.%.3d", static_cast<int>(hours), static_cast<int>(minutes),
                static_cast<int>(seconds), static_cast<int>(ms));
}

const char* MediaTypeName(int mediaType) {
  switch (mediaType) {
    case 0:
      return "Video";
    case 1:
      return "Audio";
    case 2:
      return "Data";
    case 3:
      return "Subtitle";
    case 4:
      return "Attachment";
    default:
      return "Unknown";
  }
}

std::string Format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list copy;
  va_copy(copy, ap);
  const int n = vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    out.resize(static_cast<size_t>(n) + 1);
    vsnprintf(out.data(), out.size(), fmt, ap);
    out.resize(static_cast<size_t>(n));
  }
  va_end(ap);
  return out;
}

std::string Trim(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return text.substr(b, e - b);
}

std::string LowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

std::vector<std::string> SplitLines(const std::string& text, const std::string& marker) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;  // a line has started since the last break
  for (size_t i = 0; i < text.size(); ++i) {
    size_t breakLength = 0;
    if (text[i] == '\r') {
      breakLength = i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    } else if (text[i] == '\n') {
      breakLength = 1;
    } else if (!marker.empty() && text.compare(i, marker.size(), marker) == 0) {
      breakLength = marker.size();
    }
    if (breakLength == 0) {
      line += text[i];
      open = true;
      continue;
    }
    lines.push_back(std::move(line));
    line.clear();
    open = false;
    i += breakLength - 1;
  }
  if (open) lines.push_back(std::move(line));
  return lines;
}

std::optional<int> ParseInteger(const std::string& text) {
  return ParseWhole<int>(text);
}

std::optional<int64_t> ParseInteger64(const std::string& text) {
  return ParseWhole<int64_t>(text);
}

std::optional<double> ParseNumber(const std::string& text) {
  const char* first = text.data();
  const char* last = first + text.size();
  bool plus = false;
  if (first != last && *first == '+') {
    ++first;
    plus = true;
  }
  // A digit or a point must start the number: from_chars would take "inf" and "nan".
  const char* body = (!plus && first != last && *first == '-') ? first + 1 : first;
  if (body == last || !(IsDigit(*body) || *body == '.')) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ec != std::errc() || end != last || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace marten
