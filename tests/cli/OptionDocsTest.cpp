/*
 * Checks that the option table from ProgramDoc, the --help text from UsageText and the roff page
 * from ManPageText agree. Both texts are first flattened to single-spaced words by Words and
 * ManText, so different line wrapping cannot hide or fake a match. Each documented option is then
 * parsed and looked for in both texts. Further tests pin the help layout and WrapWords, and check
 * that ManPage escapes text roff would read as requests or escapes.
 */
#include <gtest/gtest.h>

#include <regex>

#include "cli/CommandLine.h"
#include "cli/OptionDocs.h"

namespace marten {
namespace {

// The words of a text, for comparing texts wrapped differently.
std::string Words(const std::string& text) {
  // Every run of whitespace, newlines included, becomes one space, so "a\n   b" gives "a b".
  // Leading and trailing whitespace is turned into a space, not removed.
  return std::regex_replace(text, std::regex("\\s+"), " ");
}

// What a reader of the page sees of its text lines (requests and font changes left out).
std::string ManText(const std::string& page) {
  std::string text;
  std::istringstream lines(page);
  for (std::string line; std::getline(lines, line);) {
    // Lines opening with '.' are roff requests such as .TH or .PP and are dropped. A text line
    // escaped as "\&.Second" starts with a backslash, so it is kept.
    if (!line.empty() && line[0] == '.') continue;
    text += line + " ";
  }
  // Font escapes \fB, \fI and \fR are removed, "\-" is turned back into "-" so "\-\-path" reads
  // "--path", and the zero-width "\&" is removed.
  text = std::regex_replace(text, std::regex("\\\\f[BIR]"), "");
  text = std::regex_replace(text, std::regex("\\\\-"), "-");
  text = std::regex_replace(text, std::regex("\\\\&"), "");
  return Words(text);
}

TEST(OptionDocsTest, EveryOptionIsReadAndExplainedAlikeInHelpAndManual) {
  const TProgramDoc doc = ProgramDoc();
  const std::string help = Words(UsageText());
  const std::string manual = ManText(ManPageText());
  int shown = 0;
  for (const TOptionDoc& option : doc.Options) {
    const std::string name = std::string("--") + option.Long;
    // The parser knows every documented option.
    const TParsedCommandLine parsed = ParseCommandLine({name, "x", "y"});
    EXPECT_EQ(parsed.Error.find("unrecognized"), std::string::npos) << name;
    // An empty Help marks an option the parser accepts but --help does not show. The check is on
    // "--name " with its space, so a longer option that begins with this name does not count.
    if (!*option.Help) {
      EXPECT_EQ(help.find(name + " "), std::string::npos) << name << " is for the build only";
      continue;
    }
    ++shown;
    for (const std::string* text : {&help, &manual}) {
      EXPECT_NE(text->find(name), std::string::npos) << name;
      // The help text is flattened as well, so it only has to match as a sequence of words.
      EXPECT_NE(text->find(Words(option.Help)), std::string::npos) << name;
    }
    if (option.Short) {
      EXPECT_NE(manual.find(std::string("-") + option.Short + ", " + name), std::string::npos);
    }
  }
  // Stops the loop from passing when there is nothing to check, as with an empty or fully hidden
  // option table.
  EXPECT_GT(shown, 30);
  for (const auto& [heading, text] : doc.Closing) {
    EXPECT_NE(help.find(Words(text)), std::string::npos) << heading;
    EXPECT_NE(manual.find(Words(text)), std::string::npos) << heading;
  }
  // An option the parser does not know is not documented by accident either.
  EXPECT_NE(ParseCommandLine({"--no-such-option"}).Error.find("unrecognized"), std::string::npos);
}

TEST(OptionDocsTest, HelpColumnsAndWrapping) {
  const std::string help = UsageText();
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 96u) << line;
  }
  EXPECT_NE(help.find("  -p, --profile CODE|NAME    profile by code"), std::string::npos);
  // Names too long for the column put their text on the next line.
  EXPECT_NE(help.find("      --video-bitrate KBPS|as-source\n                             video"),
            std::string::npos);
  // Words are packed greedily: "aaa bbb" is exactly 7, and adding " ccc" would make 11, so "ccc"
  // starts a new line.
  EXPECT_EQ(WrapWords("aaa bbb ccc", 7), (std::vector<std::string>{"aaa bbb", "ccc"}));
  // A word longer than the width is not split; it gets a line of its own.
  EXPECT_EQ(WrapWords("averyveryverylongword x", 5),
            (std::vector<std::string>{"averyveryverylongword", "x"}));
  EXPECT_TRUE(WrapWords("   ", 10).empty());
}

TEST(OptionDocsTest, ManualPageEscapesWhatRoffWouldRead) {
  TProgramDoc doc;
  doc.Name = "tool";
  doc.Synopsis = "[OPTION]... FILE...";
  doc.Summary = "does things";
  doc.Description = "First paragraph.\n\n.Second one starts with a dot, 'third' with a quote.";
  doc.Options = {{"Group", "path", 'p', "C:\\DIR", "'quoted' and a back\\slash"}};
  doc.Closing = {{"Exit status", "0 when done."}};
  const std::string page = ManPage(doc, "1.2", "2026-01-02");
  // The name is upper-cased in .TH, the section is 1, and the date and the "Marten Video
  // Converter" version string are quoted.
  EXPECT_EQ(page.rfind(".TH TOOL 1 \"2026-01-02\" \"Marten Video Converter 1.2\"", 0), 0u) << page;
  // A blank line in Description starts a new .PP paragraph. A paragraph opening with '.' gets "\&"
  // so roff does not read it as a request.
  EXPECT_NE(page.find("\n.PP\n\\&.Second one"), std::string::npos) << page;
  // A backslash in a value is written as "\e" and each hyphen as "\-". The names are bold and the
  // value is italic.
  EXPECT_NE(page.find("\\fB\\-p\\fR, \\fB\\-\\-path\\fR \\fIC:\\eDIR\\fR\n"), std::string::npos)
      << page;
  // A leading quote is also a roff control character, so this line gets "\&" too.
  EXPECT_NE(page.find("\n\\&'quoted' and a back\\eslash\n"), std::string::npos) << page;
  EXPECT_NE(page.find("\n.SH EXIT STATUS\n0 when done.\n"), std::string::npos) << page;
}

}  // namespace
}  // namespace marten
