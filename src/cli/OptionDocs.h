// marten-convert's option table as text for people: the --help text and the manual page, both
// made from the same rows, so that neither can say what the other does not.
#pragma once

#include <string>
#include <vector>

namespace marten {

struct TOptionDoc {
  const char* Group;  // heading of the options that follow, e.g. "Profile and output"
  const char* Long;   // without "--"
  char Short;         // 0: none
  const char* Value;  // shown after the names ("CODE|NAME", "FILE..."), "" for none
  const char* Help;   // one paragraph; wrapped by the formatters
};

// The texts around the options.
struct TProgramDoc {
  const char* Name;      // "marten-convert"
  const char* Synopsis;  // "[OPTION]... FILE..."
  const char* Summary;   // one line for the manual page's NAME
  const char* Description;
  std::vector<TOptionDoc> Options;
  // Closing paragraphs: (heading for the manual page, text); --help shows the texts only.
  std::vector<std::pair<const char*, const char*>> Closing;
};

// Words of `text` in lines of at most `width` characters (longer words stand alone).
std::vector<std::string> WrapWords(const std::string& text, size_t width);

// The --help text: usage line, description, the options by group, the closing paragraphs.
std::string HelpText(const TProgramDoc& doc);

// The same as a man(7) page of section 1.
std::string ManPage(const TProgramDoc& doc, const std::string& version, const std::string& date);

}  // namespace marten
