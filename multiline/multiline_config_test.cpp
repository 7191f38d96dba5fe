// DIALFEE.CML: the file written from the defaults, save and load, and hand-edited values.
#include "multiline/multiline_config.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/file_errors.h"
#include "tests/support/test_support.h"

namespace {

// A text that ends in CR LF gives no extra empty entry, because the loop stops once start reaches
// the size; an empty text gives no lines.
std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      // The marker makes a last line without its CR LF fail any comparison with the expected text.
      lines.push_back(text.substr(start) + "<no CR LF>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

/// A DIALFEE.CML with the given number-of-lines and fake-directory lines after 42 others.
std::string FileWith(const std::string& linesLine, const std::string& fakeLine) {
  std::string text = "heading\r\nrule\r\n";
  for (int i = 0; i < 40; ++i) text += "Logfile for line x :p" + std::to_string(i) + "\r\n";
  return text + linesLine + "\r\n" + fakeLine + "\r\n";
}

class MultilineConfigTest : public ScreenTest {};

TEST_F(MultilineConfigTest, DefaultsGiveFortyFourLinesWithTwentyCharacterLabels) {
  // Nothing is reset here, so the test relies on the shared configuration still holding its
  // defaults.
  SaveMultilineConfig();
  const std::vector<std::string> lines = SplitCrLf(dir->Read("DIALFEE.CML"));
  ASSERT_EQ(lines.size(), 44u);
  EXPECT_EQ(lines[0], "DIALFEE multiline utility, version: 1.130 ml");
  EXPECT_EQ(lines[1], std::string(49, '-'));
  EXPECT_EQ(lines[2], "Logfile for line 1 :n/a");
  EXPECT_EQ(lines[10], "Logfile for line 9 :n/a");
  EXPECT_EQ(lines[11], "Logfile for line 10:n/a");
  EXPECT_EQ(lines[21], "Logfile for line 20:n/a");
  EXPECT_EQ(lines[22], "Hisfile for line 1 :n/a");
  EXPECT_EQ(lines[41], "Hisfile for line 20:n/a");
  EXPECT_EQ(lines[42], "Number of lines    :1");
  EXPECT_EQ(lines[43], "Fake paths         :n/a");
  // Starts after the heading and the rule, which have no label; the colon at index 19 puts each
  // value at index 20.
  for (std::size_t i = 2; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].find(':'), 19u) << lines[i];
    EXPECT_EQ(lines[i].substr(20), i == 42 ? "1" : "n/a") << lines[i];
  }
}

TEST_F(MultilineConfigTest, EveryEntrySurvivesSaveAndLoadWhateverTheNumberOfLines) {
  MultilineConfig& c = TheMultilineConfig();
  // 21 characters of folders, 23 of D and the last backslash fill the 45 of a stored path exactly.
  const std::string longest = "C:\\MAILER\\LINES\\FAKE\\" + std::string(23, 'D') + "\\";
  ASSERT_EQ(longest.size(), 45u);
  c.fakeDir = longest;
  for (int n = 1; n <= kMaxLines; ++n) {
    c.LogFile(n) = "C:\\LINE" + std::to_string(n) + "\\FD" + std::to_string(n) + ".LOG";
    c.HistoryFile(n) = "/srv/line" + std::to_string(n) + "/outb.his";
  }
  c.HistoryFile(kMaxLines) = longest;
  // Lower than the 20 entries filled above, so entries past the number of lines must be written
  // and read too.
  c.lineCount = 2;
  // A copy, since c refers to the one configuration that the reset and the load overwrite.
  const MultilineConfig saved = c;
  SaveMultilineConfig();
  ResetMultilineConfig();
  LoadMultilineConfig();
  EXPECT_EQ(c.fakeDir, longest);
  EXPECT_EQ(c.lineCount, 2);
  for (int n = 1; n <= kMaxLines; ++n) {
    EXPECT_EQ(c.LogFile(n), saved.LogFile(n)) << n;
    EXPECT_EQ(c.HistoryFile(n), saved.HistoryFile(n)) << n;
  }
}

TEST_F(MultilineConfigTest, HandEditedNumberOfLines) {
  struct Case {
    const char* value;  ///< the text from column 21
    int lines;
  };
  // Leading blanks are accepted, trailing ones are not. The large values fit a number cut to its
  // low byte before the limit of 20 applies: 256 gives 0, while 300 gives 44 and -1 gives 255,
  // both then 20.
  const Case cases[] = {
      {"2", 2},    {"20", 20},  {"abc", 0}, {"", 0},    {" 12", 12}, {"5 ", 0},
      {"7xyz", 0}, {"300", 20}, {"21", 20}, {"256", 0}, {"-1", 20},  {"1234", 20},
  };
  for (const Case& k : cases) {
    dir->Write("DIALFEE.CML", FileWith(std::string("Number of lines    :") + k.value, "x"));
    LoadMultilineConfig();
    EXPECT_EQ(TheMultilineConfig().lineCount, k.lines) << '"' << k.value << '"';
  }
}

TEST_F(MultilineConfigTest, LabelsAndHeadingAreNotReadAndMissingLinesAreEmpty) {
  // Neither label has a colon, so the values can be found only by their position after 20
  // characters.
  dir->Write("DIALFEE.CML", FileWith("XXXXXXXXXXXXXXXXXXXX4", "..................../fake/"));
  LoadMultilineConfig();
  MultilineConfig& c = TheMultilineConfig();
  EXPECT_EQ(c.LogFile(1), "p0");
  EXPECT_EQ(c.HistoryFile(20), "p39");
  EXPECT_EQ(c.lineCount, 4);
  EXPECT_EQ(c.fakeDir, "/fake/");

  // The third line lacks its CR LF and is still read; the entries after it must become empty, not
  // keep p1 or the others from the first load.
  dir->Write("DIALFEE.CML",
             "DIALFEE multiline utility, version: 0.1\r\n-\r\nLogfile for line 1 :A.LOG");
  LoadMultilineConfig();
  EXPECT_EQ(c.LogFile(1), "A.LOG");
  EXPECT_EQ(c.LogFile(2), "");
  EXPECT_EQ(c.HistoryFile(1), "");
  EXPECT_EQ(c.lineCount, 0);
  EXPECT_EQ(c.fakeDir, "");
}

TEST_F(MultilineConfigTest, AValueLongerThanTheFieldIsCut) {
  dir->Write("DIALFEE.CML",
             FileWith("Number of lines    :1", "Fake paths         :" + std::string(60, 'x')));
  LoadMultilineConfig();
  EXPECT_EQ(TheMultilineConfig().fakeDir, std::string(45, 'x'));
}

TEST_F(MultilineConfigTest, AnUnreadableFileEndsTheRun) {
  // A folder of that name cannot be read as a file even by root, whom permission bits would not
  // stop.
  ASSERT_EQ(mkdir((dir->path() + "/DIALFEE.CML").c_str(), 0755), 0);
  EXPECT_EQ(ExitStatusOf([] { LoadMultilineConfig(); }), kAccessDenied);
}

}  // namespace
