// DIALFEE.CFG: the layout written, the columns read, the version check.
#include "config/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "core/process.h"
#include "run/run_state.h"
#include "tests/support/test_support.h"

namespace {

// Runs the load and save code against files in the test directory and checks the bytes, the
// settings, the run state and the lines held back for standard error. Sample() and Golden() are
// one configuration as values and as text, and most of the file-based tests patch a piece of
// Golden(), load it and look at the result. Closing messages queue up until the process end, so a
// test that compares them exactly calls ClosingLines() once beforehand to drop what is already
// queued. The column tests skip the file and hand single lines to ParseSettingLine.
class SettingsFileTest : public ScreenTest {
 protected:
  /// The lines the process end prints on standard error (the queue is emptied).
  static std::string ClosingLines() {
    // The capture has to be running before EndProcess prints, or the queued lines would miss the
    // returned string.
    testing::internal::CaptureStderr();
    ExitStatusOf([] { EndProcess(0); });
    return testing::internal::GetCapturedStderr();
  }
};

// Must stay in step with Golden(), value for value. The yes/no settings need both members set:
// only the text is written to the file, while the flag is worked out from it on reading.
// reducedDayName is left out because it is not stored; LoadSettings derives it from reducedDay.
Settings Sample() {
  Settings s;
  s.historyDir = "C:\\FD\\";
  s.logFile = "C:\\FD\\FD.LOG";
  s.startUnitCost = 0.25;
  s.nightStart = 19.3;
  s.nightEnd = 8;
  s.negotiationSeconds = 10;
  s.reducedDay = 6;
  s.autoMail = true;
  s.autoMailText = "YES";
  s.netmailDir = "C:\\FD\\NETMAIL\\";
  s.mailZone = 2;
  s.mailNet = 65535;
  s.mailNode = 100;
  s.mailPoint = 7;
  s.costWatch = false;
  s.costWatchText = "NO";
  s.costWatchLimit = 12.5;
  return s;
}

// The same text as a file would hold it, line by line.
std::string Golden() {
  return "DIALFEE Configuration File, Version 1.200 ml\r\n"
         "-----------------------------------------------\r\n"
         "Path for OUTBOUND.HIS               => C:\\FD\\\r\n"
         "Path and name of FD log file        => C:\\FD\\FD.LOG\r\n"
         "Cost of Start Units                 => 0.250\r\n"
         "Night time start                    => 19.30\r\n"
         "Night time ends                     => 8.00\r\n"
         "Negotiation time                    => 10\r\n"
         "Day with reduced charge             => 6\r\n"
         "Use automatic mailing               => YES\r\n"
         "Path to netmail                     => C:\\FD\\NETMAIL\\\r\n"
         "Net address Zone                    => 2\r\n"
         "Net address Net                     => 65535\r\n"
         "Net address Node                    => 100\r\n"
         "Net address Point                   => 7\r\n"
         "Use Cost Watch                      => NO\r\n"
         "Cost Watch daily maximum            => 12.50\r\n";
}

TEST_F(SettingsFileTest, SaveWritesTheLayoutByteForByte) {
  TheSettings() = Sample();
  SaveSettings();
  // The comparison covers the CR LF line ends and the decimals of each kind: three for the start
  // units, two for times and the daily maximum, none for the negotiation time.
  EXPECT_EQ(dir->Read("DIALFEE.CFG"), Golden());
}

TEST_F(SettingsFileTest, SavedFileLoadsBackEveryValue) {
  TheSettings() = Sample();
  SaveSettings();
  LoadSettings();
  const Settings& s = TheSettings();
  EXPECT_EQ(s.historyDir, "C:\\FD\\");
  EXPECT_EQ(s.logFile, "C:\\FD\\FD.LOG");
  EXPECT_DOUBLE_EQ(s.startUnitCost, 0.25);
  EXPECT_DOUBLE_EQ(s.nightStart, 19.3);
  EXPECT_DOUBLE_EQ(s.nightEnd, 8);
  EXPECT_EQ(s.negotiationSeconds, 10);
  EXPECT_EQ(s.reducedDay, 6);
  // The name is not in the file; it follows from day 6, counting from Monday as 0.
  EXPECT_EQ(s.reducedDayName, "Sunday");
  EXPECT_TRUE(s.autoMail);
  EXPECT_EQ(s.netmailDir, "C:\\FD\\NETMAIL\\");
  EXPECT_EQ(s.mailNet, 65535);
  EXPECT_EQ(s.mailPoint, 7);
  EXPECT_FALSE(s.costWatch);
  EXPECT_EQ(s.costWatchText, "NO");
  EXPECT_DOUBLE_EQ(s.costWatchLimit, 12.5);
  EXPECT_TRUE(TheRunState().configured);
  EXPECT_EQ(TheRunState().menuPick, 1);  // DIALFEE.SET is missing
  // The date comes from ReadClock and not from the file, so this needs a clock that reads 1998.
  EXPECT_EQ(TheRunState().today.year, 1998);
}

TEST_F(SettingsFileTest, BothFilesPresentStartsAtCalculate) {
  // Empty content is enough, since LoadSettings only asks whether this file exists before it picks
  // kMainCalculate.
  dir->Write("DIALFEE.SET", "");
  dir->Write("dialfee.cfg", Golden());  // found without regard to case
  LoadSettings();
  EXPECT_EQ(TheRunState().menuPick, 3);
  EXPECT_EQ(TheSettings().mailZone, 2);
}

TEST_F(SettingsFileTest, VersionCheckErasesOldFiles) {
  // 0.105 is the boundary and is kept, because only a lower version is too old. "1.05x" would pass
  // if its leading digits counted, so its rejection shows that text which is not wholly a number
  // does not give 1.05.
  struct Case {
    const char* version;
    bool kept;
  } cases[] = {{"1.200", true}, {"0.105", true}, {"0.100", false}, {"1.05x", false}, {"", false}};
  for (const Case& c : cases) {
    std::string text = Golden();
    text.replace(36, 5, std::string(c.version) + std::string(5 - std::strlen(c.version), ' '));
    // Written anew for each case, because a rejected file has been renamed away by the case
    // before.
    dir->Write("DIALFEE.CFG", text);
    dir->Write("DIALFEE.SET", "");
    // A key is queued only where the notice will appear; the KeysLeft check below then shows that
    // the notice took it and that a kept file asked for none.
    if (!c.kept) Keys("x");
    LoadSettings();
    EXPECT_EQ(dir->Exists("DIALFEE.CFG"), c.kept) << c.version;
    EXPECT_EQ(TheRunState().configured, c.kept) << c.version;
    // With both files present the pick is first set to calculate; the old-file branch must then
    // override it, which is why 1 is expected although DIALFEE.SET exists.
    EXPECT_EQ(TheRunState().menuPick, c.kept ? 3 : 1) << c.version;
    // The rejected cases follow cases that loaded zone 2, so 0 here also shows that a load clears
    // the earlier settings.
    EXPECT_EQ(TheSettings().mailZone, c.kept ? 2 : 0) << c.version;
    EXPECT_EQ(KeysLeft(), 0u) << "the notice takes its key";
    if (!c.kept) {
      EXPECT_EQ(dir->Read("DIALFEE.CFG.old"), text) << c.version;
    }
  }
}

// An incompatible file is set aside, never destroyed: whatever made it unreadable, its bytes
// are in DIALFEE.CFG.old (an older copy replaced), and standard error says so.
TEST_F(SettingsFileTest, IncompatibleFileIsKeptAsOld) {
  ClosingLines();
  // Thirty characters end before the version column at 37, so the version text is empty and counts
  // as too old.
  const std::string cut = Golden().substr(0, 30);
  std::string unreadable = Golden();
  unreadable.replace(36, 5, "v1.20");
  for (const std::string& text : {std::string(), unreadable, cut}) {
    dir->Write("DIALFEE.CFG", text);
    Keys("x");
    LoadSettings();
    EXPECT_FALSE(dir->Exists("DIALFEE.CFG"));
    EXPECT_EQ(dir->Read("DIALFEE.CFG.old"), text);
    EXPECT_FALSE(TheRunState().configured);
    // Reading the lines inside the loop empties the queue, so each round sees just its own
    // message.
    EXPECT_EQ(ClosingLines(),
              "dialfee: DIALFEE.CFG is older than version 0.105; it was renamed to "
              "DIALFEE.CFG.old\n");
  }
  // An empty DIALFEE.CFG is too old as well: the notice shows.
  dir->Write("DIALFEE.CFG", "");
  // No key is queued for this load, unlike those in the loop, so it runs under ExitStatusOf and
  // the notice is still on the screen for the next check.
  ExitStatusOf([] { LoadSettings(); });
  // The box is placed at 20, 13 and its text starts one column and one row further in; the message
  // is 41 characters long.
  EXPECT_EQ(Text(21, 14, 41), "Old CFG file not compatible - File Erased");
}

TEST_F(SettingsFileTest, ByteOrderMarkIsReadThrough) {
  // If the three mark bytes were not skipped, the version columns would hold "on 1." instead of
  // "1.200" and the file would be set aside.
  dir->Write("DIALFEE.CFG", "\xEF\xBB\xBF" + Golden());
  LoadSettings();
  EXPECT_TRUE(dir->Exists("DIALFEE.CFG"));
  EXPECT_FALSE(dir->Exists("DIALFEE.CFG.old"));
  EXPECT_TRUE(TheRunState().configured);
  EXPECT_EQ(TheSettings().historyDir, "C:\\FD\\");
  EXPECT_EQ(TheSettings().costWatchLimit, 12.5);
}

// A value that had to be cut to its width is named on standard error with its line; values
// that fit, trailing blanks after a value included, give no line.
TEST_F(SettingsFileTest, CutValuesAreReported) {
  ClosingLines();
  std::string text = Golden();
  // Changes the first match only. The searched text must be present, because replace throws when
  // find returns npos.
  const auto replace = [&text](std::string_view from, std::string_view to) {
    text.replace(text.find(from), from.size(), to);
  };
  // This path has 35 characters, which fits the read width of 35 but not the field's capacity of
  // 30, so the report must name 30.
  replace("=> C:\\FD\\\r", "=> /srv/fidonet/mailer/outbound/line1/\r");
  replace("=> 0.250", "=> 0.12345678901");
  replace("=> 19.30", "=> 19.30   ");
  // Exactly 30 characters fill the field without a cut, so no line is expected for it.
  replace("=> C:\\FD\\NETMAIL\\", "=> " + std::string(30, 'n'));
  dir->Write("DIALFEE.CFG", text);
  LoadSettings();
  EXPECT_EQ(TheSettings().historyDir, "/srv/fidonet/mailer/outbound/l");
  EXPECT_EQ(ClosingLines(),
            "dialfee: DIALFEE.CFG line 3: value cut to 30 characters\n"
            "dialfee: DIALFEE.CFG line 5: value cut to 10 characters\n");
}

// A night time outside 0 to 24 is kept as it stands for the comparison with the calls (taken
// as 0, -5 as the night's end made 00:00 a night call), a negative amount or negotiation time
// is kept, a negotiation time that is no number or beyond 16 bits reads as 0: each is named
// once with its line, its value and what is used.
TEST_F(SettingsFileTest, ValuesOutOfRangeAreNamedWithWhatIsUsed) {
  // Replacement values must fit the read width, or a cut message would join the expected line:
  // five characters for a time, four for the negotiation time. Hence 9e99 and -4e4 for numbers
  // beyond 16 bits. A value of -0 gives no remark because it compares equal to 0, and -0.4 rounds
  // to the same.
  struct Case {
    std::string from;
    std::string to;
    std::function<void(const Settings&)> check;
    std::string line;  ///< on standard error; empty for none
  } cases[] = {
      {"=> 19.30", "=> 1e13", [](const Settings& s) { EXPECT_EQ(s.nightStart, 1e13); },
       "dialfee: DIALFEE.CFG line 6: Night time start 1e13 is outside 0 to 24, used as it "
       "stands\n"},
      {"=> 8.00", "=> 24.01", [](const Settings& s) { EXPECT_EQ(s.nightEnd, 24.01); },
       "dialfee: DIALFEE.CFG line 7: Night time ends 24.01 is outside 0 to 24, used as it "
       "stands\n"},
      {"=> 8.00", "=> -5", [](const Settings& s) { EXPECT_EQ(s.nightEnd, -5); },
       "dialfee: DIALFEE.CFG line 7: Night time ends -5 is outside 0 to 24, used as it stands\n"},
      {"=> 8.00", "=> -1e99", [](const Settings& s) { EXPECT_EQ(s.nightEnd, -1e99); },
       "dialfee: DIALFEE.CFG line 7: Night time ends -1e99 is outside 0 to 24, used as it "
       "stands\n"},
      {"=> 19.30", "=> 24", [](const Settings& s) { EXPECT_EQ(s.nightStart, 24); }, ""},
      {"=> 8.00", "=> 0", [](const Settings& s) { EXPECT_EQ(s.nightEnd, 0); }, ""},
      {"=> 8.00", "=> -0", [](const Settings& s) { EXPECT_EQ(s.nightEnd, 0); }, ""},
      {"=> 0.250", "=> -1000", [](const Settings& s) { EXPECT_EQ(s.startUnitCost, -1000); },
       "dialfee: DIALFEE.CFG line 5: Cost of Start Units -1000 is negative, used as it stands\n"},
      {"=> 12.50", "=> -0.01", [](const Settings& s) { EXPECT_EQ(s.costWatchLimit, -0.01); },
       "dialfee: DIALFEE.CFG line 17: Cost Watch daily maximum -0.01 is negative, used as it "
       "stands\n"},
      {"=> 0.250", "=> -0", [](const Settings& s) { EXPECT_EQ(s.startUnitCost, 0); }, ""},
      {"=> 10\r", "=> -5\r", [](const Settings& s) { EXPECT_EQ(s.negotiationSeconds, -5); },
       "dialfee: DIALFEE.CFG line 8: Negotiation time -5 is negative, used as it stands\n"},
      {"=> 10\r", "=> -1e4\r", [](const Settings& s) { EXPECT_EQ(s.negotiationSeconds, -10000); },
       "dialfee: DIALFEE.CFG line 8: Negotiation time -1e4 is negative, used as it stands\n"},
      {"=> 10\r", "=> 9e99\r", [](const Settings& s) { EXPECT_EQ(s.negotiationSeconds, 0); },
       "dialfee: DIALFEE.CFG line 8: Negotiation time 9e99 is outside -32768 to 32767, taken "
       "as 0\n"},
      {"=> 10\r", "=> -4e4\r", [](const Settings& s) { EXPECT_EQ(s.negotiationSeconds, 0); },
       "dialfee: DIALFEE.CFG line 8: Negotiation time -4e4 is outside -32768 to 32767, taken "
       "as 0\n"},
      {"=> 10\r", "=> nan\r", [](const Settings& s) { EXPECT_EQ(s.negotiationSeconds, 0); },
       "dialfee: DIALFEE.CFG line 8: Negotiation time nan is not a number, taken as 0\n"},
      {"=> 10\r", "=> inf\r", [](const Settings& s) { EXPECT_EQ(s.negotiationSeconds, 0); },
       "dialfee: DIALFEE.CFG line 8: Negotiation time inf is not a number, taken as 0\n"},
      // Kept as written, nothing to say: a large value that fits 16 bits, a fraction that
      // rounds to 0, and no value at all (a missing line reads as empty).
      {"=> 10\r", "=> 3e4\r", [](const Settings& s) { EXPECT_EQ(s.negotiationSeconds, 30000); },
       ""},
      {"=> 10\r", "=> -0.4\r", [](const Settings& s) { EXPECT_EQ(s.negotiationSeconds, 0); }, ""},
      {"=> 10\r", "=> \r", [](const Settings& s) { EXPECT_EQ(s.negotiationSeconds, 0); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    ClosingLines();
    std::string text = Golden();
    // The "\r" in the pattern "=> 10\r" ties it to the negotiation time, as the node number 100
    // begins with the same digits.
    text.replace(text.find(c.from), c.from.size(), c.to);
    dir->Write("DIALFEE.CFG", text);
    LoadSettings();
    c.check(TheSettings());
    // The whole output is compared, so a second remark or a cut message for the same value would
    // fail too.
    EXPECT_EQ(ClosingLines(), c.line);
  }
}

TEST_F(SettingsFileTest, ColumnsWidthsAndFlags) {
  Settings s;
  // The widths decide several results: "12345" keeps four characters and gives 1234, while 40
  // letters are read as 35 and stored as 30. "9.6" is rounded, not truncated, and "yes" leaves the
  // flag off because only capital "YES" sets it.
  struct Case {
    int line;
    std::string value;
    std::function<void(const Settings&)> check;
  } cases[] = {
      {3, std::string(40, 'p'), [](const Settings& s) { EXPECT_EQ(s.historyDir.size(), 30u); }},
      {10, "yes", [](const Settings& s) { EXPECT_FALSE(s.autoMail); }},
      {16, "YES", [](const Settings& s) { EXPECT_TRUE(s.costWatch); }},
      {8, "1000", [](const Settings& s) { EXPECT_EQ(s.negotiationSeconds, 1000); }},
      {8, "12345", [](const Settings& s) { EXPECT_EQ(s.negotiationSeconds, 1234); }},
      {8, "9.6", [](const Settings& s) { EXPECT_EQ(s.negotiationSeconds, 10); }},
      {8, "1e10", [](const Settings& s) { EXPECT_EQ(s.negotiationSeconds, 0); }},
      {5, "abc", [](const Settings& s) { EXPECT_EQ(s.startUnitCost, 0); }},
  };
  for (const Case& c : cases) {
    Settings parsed;
    // The 39 filler characters put the value at column 40; the label is never compared.
    ParseSettingLine(c.line, std::string(39, 'L') + c.value, &parsed);
    c.check(parsed);
  }
  // A value moved left of column 40 loses its first character; moved right, a path gains
  // a leading blank.
  Settings moved;
  ParseSettingLine(12, std::string(38, 'L') + "23", &moved);
  EXPECT_EQ(moved.mailZone, 3);
  ParseSettingLine(3, std::string(39, 'L') + " C:\\FD\\", &moved);
  EXPECT_EQ(moved.historyDir, " C:\\FD\\");
  // Another label text changes nothing.
  ParseSettingLine(13, std::string(36, 'x') + "=> 236", &moved);
  EXPECT_EQ(moved.mailNet, 236);
}

TEST_F(SettingsFileTest, DayNamesAndMissingLines) {
  dir->Write("DIALFEE.CFG",
             "DIALFEE Configuration File, Version 1.200 ml\r\n"
             "-----------------------------------------------\r\n"
             "Path for OUTBOUND.HIS               => X\\\r\n"
             "Path and name of FD log file        => X\\FD.LOG\r\n"
             "Cost of Start Units                 => 1\r\n"
             "Night time start                    => 19.30\r\n"
             "Night time ends                     => 8.00\r\n"
             "Negotiation time                    => 10\r\n"
             "Day with reduced charge             => 7\r\n");
  LoadSettings();
  EXPECT_EQ(TheSettings().reducedDayName, "n/a");
  EXPECT_EQ(TheSettings().netmailDir, "");
  EXPECT_FALSE(TheSettings().costWatch);
  EXPECT_EQ(ReducedDayNameOf(9), "");
  EXPECT_EQ(ReducedDayNameOf(0), "Monday");
}

TEST_F(SettingsFileTest, MissingFileLeavesSettingsEmpty) {
  LoadSettings();
  EXPECT_FALSE(TheRunState().configured);
  // The name is set even when no file was read, and day 0 is Monday.
  EXPECT_EQ(TheSettings().reducedDayName, "Monday");
  EXPECT_EQ(TheSettings().historyDir, "");
}

TEST_F(SettingsFileTest, DirectoryInPlaceOfTheFileIsAFileError) {
  mkdir((dir->path() + "/DIALFEE.CFG").c_str(), 0755);
  // A directory of this name must not pass for a missing file: the load ends the process through
  // the file error, so it runs under ExitStatusOf to give the test its status.
  EXPECT_EQ(ExitStatusOf([] { LoadSettings(); }), 5);
}

}  // namespace
