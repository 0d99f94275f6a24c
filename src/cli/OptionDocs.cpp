/*
 * Turns one TProgramDoc into two texts: HelpText wraps it as plain lines for --help, and ManPage
 * writes it as roff requests. Both walk the options in table order and skip rows with an empty
 * Help. Both start a new group heading whenever Group differs from the previous row, so the rows
 * of one group must be next to each other to share a heading.
 */
#include "cli/OptionDocs.h"

#include <sstream>

namespace marten {

namespace {

constexpr size_t kHelpWidth = 96;
constexpr size_t kHelpColumn = 29;  // where the explanations start

std::string Names(const TOptionDoc& option) {
  // Rows without a short name get four spaces, so long names line up after '-o, ': for example
  // '-o, --output FILE' and '    --quiet'.
  std::string names = option.Short ? std::string("-") + option.Short + ", " : "    ";
  names += std::string("--") + option.Long;
  if (*option.Value) names += std::string(" ") + option.Value;
  return names;
}

// roff inside a line: backslashes, and minus signs so that options copy as typed.
std::string RoffText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

// A paragraph as a roff text line; one starting with a request character is guarded.
std::string RoffLine(const std::string& text) {
  const std::string line = RoffText(text);
  // A text line starting with a dot or an apostrophe would be taken for a request; the zero-width
  // \& before it keeps it text.
  const bool guard = !line.empty() && (line[0] == '.' || line[0] == '\'');
  return (guard ? "\\&" : "") + line + "\n";
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Paragraphs are separated by an empty line.
std::vector<std::string> Paragraphs(const std::string& text) {
  std::vector<std::string> paragraphs;
  std::string current;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) {
      if (!current.empty()) paragraphs.push_back(current);
      current.clear();
    } else {
      // Lines of one paragraph are joined with single spaces; runs of empty lines give no empty
      // paragraph.
      current += (current.empty() ? "" : " ") + line;
    }
  }
  if (!current.empty()) paragraphs.push_back(current);
  return paragraphs;
}

void AppendWrapped(std::string& out, const std::string& text, size_t indent) {
  for (const std::string& paragraph : Paragraphs(text)) {
    // Wrapped to what is left of kHelpWidth after the indent, so each line stays within 96 columns
    // unless a single word is longer.
    for (const std::string& line : WrapWords(paragraph, kHelpWidth - indent)) {
      out += std::string(indent, ' ') + line + "\n";
    }
  }
}

}  // namespace

std::vector<std::string> WrapWords(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    // Starts a new line when the word would pass width: with width 10, 'aa bbb' (6) plus ' cccc'
    // makes 11, so 'cccc' opens the next line. A word longer than width still goes alone on an
    // empty line.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string HelpText(const TProgramDoc& doc) {
  std::string out = std::string("Usage: ") + doc.Name + " " + doc.Synopsis + "\n";
  AppendWrapped(out, doc.Description, 0);
  const char* group = nullptr;
  for (const TOptionDoc& option : doc.Options) {
    if (!*option.Help) continue;  // not for people
    if (!group || std::string(group) != option.Group) {
      group = option.Group;
      out += std::string("\n") + group + ":\n";
    }
    std::string names = "  " + Names(option);
    const std::vector<std::string> lines = WrapWords(option.Help, kHelpWidth - kHelpColumn);
    size_t first = 0;
    // The help starts on the names' line only when at least one space fits before column 29. Names
    // of 20 characters get 9 spaces; names of 29 or more stand alone, and all help lines go below,
    // indented to the column.
    if (names.size() + 1 <= kHelpColumn && !lines.empty()) {
      names += std::string(kHelpColumn - names.size(), ' ') + lines[0];
      first = 1;
    }
    out += names + "\n";
    for (size_t i = first; i < lines.size(); ++i) {
      out += std::string(kHelpColumn, ' ') + lines[i] + "\n";
    }
  }
  for (const auto& [heading, text] : doc.Closing) {
    out += "\n";
    AppendWrapped(out, text, 0);
  }
  return out;
}

std::string ManPage(const TProgramDoc& doc, const std::string& version, const std::string& date) {
  std::string out = ".TH " + Upper(RoffText(doc.Name)) + " 1 \"" + date +
                    "\" \"Marten Video Converter " + version + "\" \"User Commands\"\n";
  out += ".SH NAME\n" + RoffLine(std::string(doc.Name) + " - " + doc.Summary);
  out += ".SH SYNOPSIS\n.B " + RoffText(doc.Name) + "\n" + RoffLine(doc.Synopsis);
  auto section = [&out](const std::string& text) {
    bool first = true;
    for (const std::string& paragraph : Paragraphs(text)) {
      // Paragraphs after the first are preceded by .PP, giving a break without one before the
      // first.
      if (!first) out += ".PP\n";
      first = false;
      out += RoffLine(paragraph);
    }
  };
  out += ".SH DESCRIPTION\n";
  section(doc.Description);
  out += ".SH OPTIONS\n";
  const char* group = nullptr;
  for (const TOptionDoc& option : doc.Options) {
    if (!*option.Help) continue;
    if (!group || std::string(group) != option.Group) {
      group = option.Group;
      out += ".SS \"" + RoffText(group) + "\"\n";
    }
    out += ".TP\n";
    if (option.Short) out += "\\fB" + RoffText(std::string("-") + option.Short) + "\\fR, ";
    out += "\\fB" + RoffText(std::string("--") + option.Long) + "\\fR";
    if (*option.Value) out += std::string(" \\fI") + RoffText(option.Value) + "\\fR";
    out += "\n" + RoffLine(option.Help);
  }
  for (const auto& [heading, text] : doc.Closing) {
    out += ".SH " + Upper(heading) + "\n";
    section(text);
  }
  return out;
}

}  // namespace marten
