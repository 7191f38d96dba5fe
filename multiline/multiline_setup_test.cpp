// The first-run notice and the setup dialogs, through the headless screen.
#include "multiline/multiline_setup.h"

#include <string>

#include "multiline/multiline_config.h"
#include "tests/support/test_support.h"

namespace {

/// Keys that replace the text shown in a field (Backspace over it) and accept the new one.
std::string Replace(const std::string& shown, const std::string& typed) {
  return std::string(shown.size(), '\b') + typed + "\r";
}

class MultilineSetupTest : public ScreenTest {
 protected:
  /// Whether the screen shows text at x, y (the text shown when not).
  ::testing::AssertionResult Shows(int x, int y, const std::string& text) const {
    const std::string shown = Text(x, y, static_cast<int>(text.size()));
    if (shown == text) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "column " << x << ", row " << y << " shows \"" << shown << "\"";
  }
  /// Runs the setup with the keys; the status it ended with (1 when the keys ran out).
  int Setup(const std::string& keys) {
    Keys(keys);
    return ExitStatusOf([] { RunMultilineSetup(); });
  }
};

TEST_F(MultilineSetupTest, FirstStartShowsTheNoticeThenSavesTheDefaultsAndRunsTheSetup) {
  // No key: the run stops while the notice waits, before anything is written.
  EXPECT_EQ(ExitStatusOf([] { RunFirstStart(); }), 1);
  EXPECT_FALSE(dir->Exists("DIALFEE.CML"));
  EXPECT_TRUE(Shows(
      3, 4,
      "\xDA" + std::string(29, '\xC4') + " LINEJOIN.EXE " + std::string(31, '\xC4') + "\xBF"));
  EXPECT_EQ(Fore(3, 4), 3);
  EXPECT_EQ(Fore(33, 4), 11);
  EXPECT_TRUE(Shows(8, 6, "This program is to be used ONLY, if you run a multi line system!"));
  EXPECT_EQ(Fore(8, 6), 15);
  EXPECT_TRUE(Shows(5, 8, "\"LINEJOIN.CML\" does not exist. After this message you will need to"));
  EXPECT_EQ(Fore(5, 8), 7);
  EXPECT_TRUE(Shows(5, 12, "must use the switch SETUP. Ex:"));
  EXPECT_TRUE(Shows(10, 14, "LINEJOIN  SETUP"));
  EXPECT_EQ(Fore(10, 14), 15);
  EXPECT_TRUE(Shows(5, 17, "documentation."));
  EXPECT_TRUE(Shows(43, 23, " Press almost any key to continue "));
  EXPECT_EQ(Fore(43, 23), 3);
  EXPECT_EQ(Back(43, 23), 0);

  // One key: the notice closes, the defaults are saved and the setup opens its message.
  ResetScreenForTest();
  Keys("x");
  EXPECT_EQ(ExitStatusOf([] { RunFirstStart(); }), 1);
  EXPECT_EQ(dir->Read("DIALFEE.CML"), MultilineConfigText(TheMultilineConfig()));
  EXPECT_NE(dir->Read("DIALFEE.CML").find("Number of lines    :1\r\n"), std::string::npos);
  EXPECT_TRUE(Shows(19, 1, " DIALFEE SETUP TOOL FOR MULTILINE SYSTEMS "));
  EXPECT_EQ(Fore(19, 1), 14);
  EXPECT_EQ(Back(19, 1), 7);
  EXPECT_EQ(Back(2, 2), 7);
  EXPECT_TRUE(Shows(31, 4, " IMPORTANT MESSAGE "));
  EXPECT_TRUE(Shows(5, 6, "Read this information carefully"));
  EXPECT_TRUE(Shows(5, 10, "setup:"));
  EXPECT_TRUE(Shows(8, 12, "\xFE   "));
  EXPECT_TRUE(Shows(8, 13, "    files. The files will be named OUTBOUND.HIS and FD.LOG"));
  EXPECT_TRUE(Shows(8, 21, "\xFE   Then configure DIALFEE to calculate the fake files"));
  EXPECT_EQ(Fore(8, 21), 7);
  EXPECT_TRUE(Shows(43, 23, " Press almost any key to continue "));
}

TEST_F(MultilineSetupTest, DialogsInOrderAndTheFileSaved) {
  MultilineConfig& c = TheMultilineConfig();
  c.LogFile(3) = "C:\\LINE3\\FD03.LOG";
  // The important message takes a key; then the fake directory field waits.
  EXPECT_EQ(Setup("x"), 1);
  EXPECT_TRUE(Shows(3, 7, "\xDA\xC4\xC4"));
  EXPECT_TRUE(Shows(24, 7, " Fake OUTBOUND.HIS and LOG file "));
  EXPECT_TRUE(Shows(3, 15, "\xC0"));
  EXPECT_TRUE(Shows(5, 10, "all your OUTB??.HIS and FD??.LOG files."));
  EXPECT_TRUE(Shows(5, 12, "Enter directory n/a"));
  EXPECT_EQ(Fore(5, 12), 15);
  EXPECT_EQ(Back(21, 12), 7);
  EXPECT_EQ(Fore(21, 12), 0);

  ResetScreenForTest();
  EXPECT_EQ(Setup("x" + Replace("n/a", "C:\\FAKE\\")), 1);
  EXPECT_TRUE(Shows(27, 7, " Numbers of lines running "));
  EXPECT_TRUE(Shows(3, 12, "\xC0"));
  EXPECT_TRUE(Shows(5, 10, "Enter the number of linies 1"));

  ResetScreenForTest();
  EXPECT_EQ(Setup("x\r" + Replace("1", "2")), 1);
  EXPECT_TRUE(Shows(35, 7, " Log files "));
  EXPECT_TRUE(Shows(5, 8, "The number of lines you are running is 2"));
  EXPECT_EQ(Fore(5, 8), 15);
  EXPECT_TRUE(Shows(5, 10, "You have to enter path and name of all logfiles in your system."));
  EXPECT_TRUE(Shows(5, 12, "Enter log file for Line 1 n/a"));

  ResetScreenForTest();
  EXPECT_EQ(Setup("x\r\r" + Replace("n/a", "L1.LOG") + Replace("n/a", "L2.LOG")), 1);
  EXPECT_TRUE(Shows(33, 7, " History files "));
  EXPECT_TRUE(Shows(5, 10, "Enter path and name of the *.HIS file for every line in your system "));
  EXPECT_TRUE(Shows(5, 12, "Enter his file for Line 1 n/a"));

  ResetScreenForTest();
  EXPECT_EQ(Setup("x\r\r\r\r" + Replace("n/a", "H1.HIS") + Replace("n/a", "H2.HIS")), 0);
  ResetMultilineConfig();
  LoadMultilineConfig();
  EXPECT_EQ(c.fakeDir, "C:\\FAKE\\");
  EXPECT_EQ(c.lineCount, 2);
  EXPECT_EQ(c.LogFile(1), "L1.LOG");
  EXPECT_EQ(c.LogFile(2), "L2.LOG");
  EXPECT_EQ(c.LogFile(3), "C:\\LINE3\\FD03.LOG");  // above the number of lines: kept
  EXPECT_EQ(c.HistoryFile(1), "H1.HIS");
  EXPECT_EQ(c.HistoryFile(2), "H2.HIS");
  EXPECT_EQ(c.HistoryFile(3), "n/a");
  EXPECT_EQ(OpenWindowCount(), 0);
}

TEST_F(MultilineSetupTest, EscKeepsEveryValue) {
  MultilineConfig& c = TheMultilineConfig();
  c.fakeDir = "/srv/fake/";
  c.lineCount = 1;
  c.LogFile(1) = "FD.LOG";
  EXPECT_EQ(Setup("x\x1b\x1b\x1b\x1b"), 0);
  ResetMultilineConfig();
  LoadMultilineConfig();
  EXPECT_EQ(c.fakeDir, "/srv/fake/");
  EXPECT_EQ(c.lineCount, 1);
  EXPECT_EQ(c.LogFile(1), "FD.LOG");
  EXPECT_EQ(c.HistoryFile(1), "n/a");
}

TEST_F(MultilineSetupTest, TheNumberOfLinesRefusesWhatIsNoNumberFromOneToTwenty) {
  struct Case {
    const char* typed;
    const char* message;
  };
  const Case cases[] = {
      {"21", "Error value must be in the range 1 to 20 - press any key to resume"},
      {"0", "Error value must be in the range 1 to 20 - press any key to resume"},
      {"1.5", "Invalid number - press any key to resume"},
  };
  for (const Case& k : cases) {
    ResetScreenForTest();
    // The message shows on the row below the field until a key.
    EXPECT_EQ(Setup("x\r" + Replace("1", k.typed)), 1) << k.typed;
    const std::string message = k.message;
    const int column = 40 - static_cast<int>(message.size()) / 2;
    EXPECT_EQ(Text(column, 11, static_cast<int>(message.size())), message) << k.typed;
    EXPECT_EQ(Fore(column, 11), 12);
  }
  // After the message the field asks again; 20 is taken and the log dialog asks 20 times.
  ResetScreenForTest();
  std::string keys = "x\r" + Replace("1", "21") + "x" + Replace("21", "20");
  for (int n = 1; n <= 20; ++n) keys += "\r";
  EXPECT_EQ(Setup(keys), 1);
  EXPECT_TRUE(Shows(5, 12, "Enter his file for Line 1 n/a\xFA"));
  EXPECT_EQ(TheMultilineConfig().lineCount, 20);
}

// The combined files' names are appended to the fake folder, so a folder that exists typed
// without its trailing separator gets one ("\\" when the text is DOS-style) where the field
// has room for it. Other texts are kept as typed: the setup takes paths that do not exist.
TEST_F(MultilineSetupTest, AFakeFolderIsGivenItsTrailingSeparator) {
  const std::string name44(44, 'f');
  const std::string name45(45, 'g');
  dir->Write("all/sub/keep", "");
  dir->Write(name44 + "/keep", "");
  dir->Write(name45 + "/keep", "");
  struct Case {
    std::string typed;
    std::string stored;
  } cases[] = {
      {"all", "all/"},
      {"ALL", "ALL/"},
      {"all/sub", "all/sub/"},
      {"all\\sub", "all\\sub\\"},
      {"all/", "all/"},
      {name44, name44 + "/"},
      {name45, name45},
      {"nowhere", "nowhere"},
      {"all/sub/keep", "all/sub/keep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ResetScreenForTest();
    TheMultilineConfig().fakeDir = "n/a";
    EXPECT_EQ(Setup("x" + Replace("n/a", c.typed)), 1);
    EXPECT_EQ(TheMultilineConfig().fakeDir, c.stored);
  }
  // Esc keeps the folder as it was.
  ResetScreenForTest();
  TheMultilineConfig().fakeDir = "all";
  EXPECT_EQ(Setup("x\x1b"), 1);
  EXPECT_EQ(TheMultilineConfig().fakeDir, "all");
}

}  // namespace
