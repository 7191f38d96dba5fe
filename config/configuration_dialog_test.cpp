// The configuration dialog on the headless screen: each test types keys into the dialog and
// reads the screen where the key script ends (the dialog then waits for a key, status 1), or
// the settings, files and status after it returned or ended the program.
#include "config/configuration_dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "config/settings_file.h"
#include "run/run_state.h"
#include "screen/backend.h"
#include "screen/headless.h"
#include "screen/screen.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kWaiting = 1;    ///< the key script ended while the dialog waited for a key
constexpr int kReturned = -1;  ///< the dialog returned to its caller
constexpr int kEnded = 0;      ///< the dialog ended the program

const std::string kEnter = "\r";
const std::string kEsc = "\x1b";

std::string Backspaces(int n) { return std::string(static_cast<std::size_t>(n), '\b'); }
/// A field's text cut or padded with character 250 to its width.
std::string Padded(const std::string& text, int width) {
  const std::size_t w = static_cast<std::size_t>(width);
  return text.size() >= w ? text.substr(0, w) : text + std::string(w - text.size(), '\xFA');
}

/// Keys from the path screen to the mail question, taking every shown value with Enter.
const std::string kPathsToMail = kEnter + kEnter + kEnter + kEnter + kEnter + kEnter + kEnter;

// Runs the whole dialog from a key script and leaves the screen, settings and sounds in place for
// the test to read. A test fills `start` first, and calls Configured when the dialog should find a
// configuration file.
class ConfigurationDialogTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // Both files have to exist, or no script could get past the path screen.
    dir->Write("fd/OUTBOUND.HIS", std::string(102, '\0'));
    dir->Write("fd/FD.LOG", "");
  }

  /// Runs the dialog from its start with the keys, on the settings in `start`.
  int Run(const std::string& keys) {
    // Everything an earlier run left behind is reset here, so one test can run several scripts
    // that each begin at the path screen.
    ResetScreenForTest();
    ResetRunState();
    // Copied anew for each run, because the dialog writes every accepted value straight into the
    // settings.
    TheSettings() = start;
    sounds.clear();
    Keys(keys);
    const int status = ExitStatusOf([] { ConfigurationDialog(); });
    // Keys left over mean that the dialog returned or ended earlier than the script assumed, which
    // the status alone might not show.
    EXPECT_EQ(KeysLeft(), 0u) << "every key was taken";
    return status;
  }

  /// Settings as a DIALFEE.CFG on disk would give them, with the file written.
  void Configured() {
    // The dialog takes its values from the settings in memory and looks only at whether the file
    // exists. So both are prepared: `start` supplies the values, and the file makes the dialog
    // offer them instead of the first-run ones.
    start.historyDir = "fd/";
    start.logFile = "fd/FD.LOG";
    start.startUnitCost = 0.25;
    start.nightStart = 19.3;
    start.nightEnd = 8;
    start.negotiationSeconds = 10;
    start.reducedDay = 6;
    start.reducedDayName = "Sunday";
    start.autoMail = true;
    start.autoMailText = "YES";
    start.netmailDir = "fd/netmail/";
    start.mailZone = 2;
    start.mailNet = 236;
    start.mailNode = 100;
    start.costWatch = true;
    start.costWatchText = "YES";
    start.costWatchLimit = 12.5;
    dir->Write("DIALFEE.CFG", SettingsFileText(start));
  }

  std::string Title() const { return Text(30, 5, 20); }

  Settings start;
};

// The first run without any files: every screen with the values it offers, Save offered
// as Y, and what the saved file holds.
TEST_F(ConfigurationDialogTest, FirstRunOffersTheStartValues) {
  // The keys of a step are added to those of all steps before it, and the check reads the screen
  // at which the longer script stops.
  struct Step {
    std::string keys;
    std::function<void()> check;
  };
  // Six backspaces delete the offered "C:\FD\" before the folder that exists is typed.
  const std::string history = Backspaces(6) + "fd/" + kEnter;
  const std::vector<Step> steps = {
      {"",
       [&] {
         EXPECT_EQ(CellAt(1, 1).ch, cp437::kHorizontalSingle);
         EXPECT_EQ(Fore(1, 1), 13);
         EXPECT_EQ(CellAt(80, 25).ch, cp437::kHorizontalSingle);
         EXPECT_EQ(CellAt(1, 2).ch, cp437::kLightShade);
         EXPECT_EQ(Text(26, 3, 29), "  C O N F I G U R A T I O N  ");
         EXPECT_EQ(Fore(26, 3), 0);
         EXPECT_EQ(Back(26, 3), 7);
         EXPECT_EQ(CellAt(3, 5).ch, 201) << "double-line window";
         EXPECT_EQ(Fore(3, 5), 13);
         EXPECT_EQ(Text(34, 5, 12), " Path names ");
         EXPECT_EQ(Fore(34, 5), 13);
         EXPECT_EQ(Text(7, 7, 36), "Enter the path of OUTBOUND.HIS file ");
         EXPECT_EQ(Text(7, 8, 5), "===> ");
         EXPECT_EQ(Fore(7, 8), 15);
         EXPECT_EQ(Text(12, 8, 30), Padded("C:\\FD\\", 30));
         EXPECT_EQ(Fore(12, 8), 0);
         EXPECT_EQ(Back(12, 8), 7);
         EXPECT_TRUE(CursorVisible());
       }},
      {kEnter,
       [&] {
         EXPECT_EQ(Text(33, 9, 14), "Critical ERROR");
         EXPECT_EQ(Fore(33, 9), 12);
         EXPECT_TRUE(Blink(33, 9));
         EXPECT_EQ(Text(27, 10, 27), "OUTBOUND.HIS does not exist");
         EXPECT_EQ(Text(18, 11, 44), "File must exist in order to run the program.");
         EXPECT_EQ(Fore(18, 11), 12);
         EXPECT_FALSE(Blink(18, 11));
         // The two tones of a single alert: the error has been shown once.
         EXPECT_EQ(sounds, (std::vector<std::pair<int, int>>{{800, 150}, {600, 100}}));
       }},
      {"x" + history,
       [&] {
         // The "x" that opens this step is spent on closing the error and does not reach the
         // field. The wipe covers columns 9 to 76, hence 68 blanks from offset 8.
         EXPECT_EQ(Row(9).substr(8, 68), std::string(68, ' '));
         EXPECT_EQ(Row(11).substr(8, 68), std::string(68, ' '));
         EXPECT_EQ(Text(7, 12, 44), "Write name and full path og your FD log file");
         // The offer is built from the folder just accepted, not from "C:\FD\".
         EXPECT_EQ(Text(12, 13, 30), Padded("fd/FD.LOG", 30));
         EXPECT_EQ(TheSettings().historyDir, "fd/");
       }},
      {kEnter,
       [&] {
         EXPECT_EQ(Text(31, 5, 19), " Calculation Setup ");
         EXPECT_EQ(Text(30, 5, 1), "\xCD") << "the old title is wiped";
         EXPECT_EQ(Text(10, 8, 31), "Day with half charge all day   ");
         const char* words[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                "Friday", "Saturday", "Sunday",    "n/a"};
         for (int i = 0; i < 8; ++i) {
           EXPECT_EQ(Text(41, 8 + i, static_cast<int>(std::strlen(words[i]))), words[i]);
           // The list opens on Monday, since the reduced day is 0 in fresh settings; the light
           // grey background marks the highlighted word.
           EXPECT_EQ(Back(41, 8 + i), i == 0 ? 7 : 0) << words[i];
         }
         EXPECT_EQ(TheSettings().logFile, "fd/FD.LOG");
       }},
      {kEnter,
       [&] {
         EXPECT_EQ(Text(41, 9, 7), "       ") << "the choice is blanked";
         EXPECT_EQ(Text(7, 8, 19), "Cost of Start Units");
         // A value of zero is shown as an empty field. Enter on it keeps the zero, which the saved
         // file below shows as 0.000.
         EXPECT_EQ(Text(12, 9, 6), Padded("", 6));
         EXPECT_EQ(TheSettings().reducedDayName, "Monday");
       }},
      {kEnter,
       [&] {
         EXPECT_EQ(Text(7, 11, 24), "Enter start of Nighttime");
         EXPECT_EQ(Text(11, 12, 5), "19.30");
       }},
      {kEnter,
       [&] {
         EXPECT_EQ(Text(42, 11, 22), "Enter end of Nighttime");
         EXPECT_EQ(Text(46, 12, 5), Padded("8.00", 5));
       }},
      {kEnter,
       [&] {
         EXPECT_EQ(Text(7, 14, 33), "Enter negotiation time in seconds");
         EXPECT_EQ(Text(11, 15, 4), "10.0") << "10.00 cut to the field's width";
       }},
      {kEnter,
       [&] {
         EXPECT_EQ(Text(33, 5, 14), "  Mail Setup  ");
         EXPECT_EQ(Text(7, 7, 68),
                   "Dialfee can mail a fido-style letter to you with results of the cost");
         EXPECT_EQ(Text(7, 9, 42), "own, the letter will be routed in fidonet.");
         EXPECT_EQ(Text(7, 12, 27), "Use Automatic mailing  => N");
         EXPECT_EQ(TheSettings().negotiationSeconds, 10);
       }},
      {"n",
       [&] {
         // A yes/no question is answered by the letter itself, so no Enter follows the "n".
         EXPECT_EQ(Text(36, 5, 8), " Saving ");
         EXPECT_EQ(Text(7, 8, 35), "Save result in DIALFEE.CFG?       Y");
       }},
  };
  std::string keys;
  // A script that runs out stops the dialog for good, so each step replays the dialog from its
  // start. Nothing is saved before the last run, so every replay is still a first run.
  for (const Step& step : steps) {
    keys += step.keys;
    EXPECT_EQ(Run(keys), kWaiting) << keys;
    step.check();
  }
  // The added Enter accepts the offered Y, and saving ends the program instead of returning.
  EXPECT_EQ(Run(keys + kEnter), kEnded);
  EXPECT_EQ(dir->Read("DIALFEE.CFG"),
            "DIALFEE Configuration File, Version 1.200 ml\r\n"
            "-----------------------------------------------\r\n"
            "Path for OUTBOUND.HIS               => fd/\r\n"
            "Path and name of FD log file        => fd/FD.LOG\r\n"
            "Cost of Start Units                 => 0.000\r\n"
            "Night time start                    => 19.30\r\n"
            "Night time ends                     => 8.00\r\n"
            "Negotiation time                    => 10\r\n"
            "Day with reduced charge             => 0\r\n"
            "Use automatic mailing               => NO\r\n"
            "Path to netmail                     => Not in use\r\n"
            "Net address Zone                    => 0\r\n"
            "Net address Net                     => 0\r\n"
            "Net address Node                    => 0\r\n"
            "Net address Point                   => 0\r\n"
            "Use Cost Watch                      => NO\r\n"
            "Cost Watch daily maximum            => 0.00\r\n");
  EXPECT_EQ(Row(1), std::string(80, ' ')) << "saving ends the program, the screen cleared";
}

// The history folder is a prefix for the file name, so it is stored with its trailing
// separator: one typed without it gets "/" ("\\" when the text is DOS-style) where the field
// has room for it. Names match without regard to case.
TEST_F(ConfigurationDialogTest, AHistoryFolderIsStoredWithItsTrailingSeparator) {
  dir->Write("deep/fd/OUTBOUND.HIS", "");
  dir->Write("empty/FD.LOG", "");
  const std::string name29(29, 'h');
  const std::string name30(30, 'k');
  dir->Write(name29 + "/OUTBOUND.HIS", "");
  dir->Write(name30 + "/OUTBOUND.HIS", "");
  const std::string refused;
  struct Case {
    std::string typed;
    std::string stored;  ///< empty: refused
  } cases[] = {
      {"fd", "fd/"},           {"FD", "FD/"},        {"fd/", "fd/"},
      {"fd\\", "fd\\"},        {"FD/", "FD/"},       {"deep\\fd", "deep\\fd\\"},
      {"deep/FD", "deep/FD/"}, {".", "./"},          {name29, name29 + "/"},
      {name30, refused},  // no room for the separator
      {"empty", refused},      {"nowhere", refused}, {"./fd/outbound.his", refused},
  };
  dir->Write("OUTBOUND.HIS", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(Run(Backspaces(6) + c.typed + kEnter), kWaiting);
    const bool accepted = !c.stored.empty();
    EXPECT_EQ(Text(33, 9, 14) == "Critical ERROR", !accepted);
    EXPECT_EQ(Text(7, 12, 5) == "Write", accepted);
    EXPECT_EQ(TheSettings().historyDir, accepted ? c.stored : "");
    EXPECT_EQ(Text(12, 8, 30), Padded(accepted ? c.stored : c.typed, 30))
        << "the field shows the text as stored";
    if (accepted) {
      EXPECT_EQ(Text(12, 13, 30), Padded(c.stored + "FD.LOG", 30));
    }
  }
  {
    const std::string absolute = dir->path() + "/fd";
    ASSERT_LT(absolute.size(), 30u) << "the temporary folder's path leaves no room";
    EXPECT_EQ(Run(Backspaces(6) + absolute + kEnter), kWaiting);
    EXPECT_EQ(TheSettings().historyDir, absolute + "/");
  }
  // After the error's key the field opens again with the refused text.
  EXPECT_EQ(Run(Backspaces(6) + "empty" + kEnter + "x"), kWaiting);
  EXPECT_EQ(Text(12, 8, 30), Padded("empty", 30));
  EXPECT_EQ(Text(33, 9, 14), std::string(14, ' '));
}

// After the error the field opens on what was typed, the cursor after it, and the first key
// edits that text: the missing part is typed on.
TEST_F(ConfigurationDialogTest, AfterAPathErrorTypingCompletesTheRefusedText) {
  EXPECT_EQ(Run(Backspaces(6) + "f" + kEnter + "x"), kWaiting);
  const HeadlessBackend::ShownCursor cursor =
      dynamic_cast<HeadlessBackend*>(CurrentBackend())->shownCursor();
  EXPECT_EQ(cursor.column, 13);
  EXPECT_EQ(cursor.row, 8);
  EXPECT_EQ(Run(Backspaces(6) + "f" + kEnter + "x" + "d/" + kEnter), kWaiting);
  EXPECT_EQ(TheSettings().historyDir, "fd/");
  EXPECT_EQ(Run(Backspaces(6) + "fd/" + kEnter + Backspaces(2) + kEnter + "x" + "OG" + kEnter),
            kWaiting);
  EXPECT_EQ(TheSettings().logFile, "fd/FD.LOG");
  EXPECT_EQ(Text(31, 5, 19), " Calculation Setup ");
  // Two errors in a row: the text still grows.
  EXPECT_EQ(Run(Backspaces(6) + "f" + kEnter + "x" + "x" + kEnter + "x" + "\b" + "d" + kEnter),
            kWaiting);
  EXPECT_EQ(TheSettings().historyDir, "fd/");
}

// A pattern is no path here: "*" or "?" in the history folder or the log file gets the error,
// even where a file matches it. So does a folder where the file is read (the log file typed as
// its folder), which every later run would refuse with Runtime error 5.
TEST_F(ConfigurationDialogTest, APathWithAPatternOrAFolderIsRefused) {
  dir->Write("OUTBOUND.HIS", "");
  dir->Write("FD.LOG", "");
  dir->Write("hf/outbound.his/x", "");
  struct Case {
    bool log;
    std::string typed;
  } cases[] = {
      {false, "*"}, {false, "fd/*"}, {false, "F?/"},      {false, "*/"},       {false, "hf/"},
      {true, "*"},  {true, "fd/*"},  {true, "fd/FD.LO?"}, {true, "F?/FD.LOG"}, {true, "*.LOG"},
      {true, "fd"}, {true, "fd/"},   {true, "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string history = Backspaces(6) + "fd/" + kEnter;
    EXPECT_EQ(
        Run(c.log ? history + Backspaces(9) + c.typed + kEnter : Backspaces(6) + c.typed + kEnter),
        kWaiting);
    const int errorRow = c.log ? 14 : 9;
    EXPECT_EQ(Text(33, errorRow, 14), "Critical ERROR");
    EXPECT_EQ(TheSettings().historyDir, c.log ? "fd/" : "");
    EXPECT_EQ(TheSettings().logFile, "");
  }
}

// Esc at an error leaves the dialog with what was stored so far; Esc inside a path field
// keeps the old text, which is then checked.
TEST_F(ConfigurationDialogTest, EscAtAnErrorLeavesTheDialog) {
  start.historyDir = "old/";
  start.logFile = "old/FD.LOG";
  // An empty file is enough, since the dialog only asks whether it exists. With it the "old/"
  // paths are offered, and neither of them can be found.
  dir->Write("DIALFEE.CFG", "");
  EXPECT_EQ(Run(kEnter + kEsc), kReturned);
  EXPECT_EQ(OpenWindowCount(), 0);
  EXPECT_EQ(TheSettings().historyDir, "old/");
  EXPECT_FALSE(TheRunState().configured);

  // The four backspaces remove "old/". The history folder is accepted and stored, then the old log
  // path is refused and Esc gives up, so the settings end up with a new folder beside the old log
  // file.
  EXPECT_EQ(Run(Backspaces(4) + "fd/" + kEnter + kEnter + kEsc), kReturned);
  // This cell held the first letter of "Critical ERROR"; closing the window brings back the shade
  // that was under it.
  EXPECT_EQ(CellAt(33, 14).ch, cp437::kLightShade) << "the window closed, the frame stays";
  EXPECT_EQ(TheSettings().historyDir, "fd/");
  EXPECT_EQ(TheSettings().logFile, "old/FD.LOG");

  EXPECT_EQ(Run(Backspaces(4) + "fd/" + kEnter + kEnter), kWaiting);
  EXPECT_EQ(Text(33, 14, 14), "Critical ERROR");
  EXPECT_TRUE(Blink(33, 14));
  EXPECT_EQ(Text(28, 15, 25), "FD logfile does not exist");
  EXPECT_EQ(Run(Backspaces(4) + "fd/" + kEnter + kEnter + "x"), kWaiting);
  // The log question wipes two areas: row 14 from column 6 to 76, which is 71 cells, and rows 15
  // and 16 from column 10, which is 67.
  EXPECT_EQ(Row(14).substr(5, 71), std::string(71, ' '));
  EXPECT_EQ(Row(16).substr(9, 67), std::string(67, ' '));
}

TEST_F(ConfigurationDialogTest, EscInsideAPathFieldKeepsTheOldText) {
  Configured();
  EXPECT_EQ(Run("zz" + kEsc), kWaiting);
  // Esc dropped the typed "zz" and left the field with "fd/". That folder passed the check, so the
  // script ends one question later, at the log file.
  EXPECT_EQ(Text(12, 8, 30), Padded("fd/", 30));
  EXPECT_EQ(Text(12, 13, 30), Padded("fd/FD.LOG", 30)) << "the old text was checked";
  EXPECT_EQ(TheSettings().historyDir, "fd/");
}

// Not saving without a path change returns with Calculate highlighted; with one, the
// program ends and asks to be started again.
TEST_F(ConfigurationDialogTest, NotSavingReturnsUnlessAPathChanged) {
  Configured();
  // The seven Enters take both paths, the day, the cost, the two night times and the negotiation
  // time. The "n" declines mailing, and the last Enter takes the N offered for saving because the
  // configuration file exists.
  EXPECT_EQ(Run(kPathsToMail + "n" + kEnter), kReturned);
  EXPECT_EQ(TheRunState().menuPick, 3);
  EXPECT_TRUE(TheRunState().configured);
  EXPECT_EQ(OpenWindowCount(), 0);
  EXPECT_EQ(dir->Read("DIALFEE.CFG"), SettingsFileText(start)) << "nothing saved";

  dir->Write("fd2/outbound.his", "");
  // Nine backspaces, because with a configuration file the log question offers the stored
  // "fd/FD.LOG" even after the folder was changed to "fd2/".
  const std::string otherFolder =
      Backspaces(3) + "fd2/" + kEnter + Backspaces(9) + "fd2/LOG" + kEnter;
  dir->Write("fd2/LOG", "");
  // The script has answered both path questions itself, so substr(2) drops their two Enters from
  // the shared keys.
  EXPECT_EQ(Run(otherFolder + kPathsToMail.substr(2) + "n" + kEnter), kEnded);
  EXPECT_EQ(Row(1).substr(0, 7), "DIALFEE");
  EXPECT_EQ(Fore(1, 1), 3);
  EXPECT_EQ(Text(1, 2, 37), "RUN DIALFEE AGAIN TO ACTIVATE CHANGES");
  EXPECT_EQ(Fore(1, 2), 14);
  EXPECT_EQ(Row(3), std::string(80, ' '));
  EXPECT_EQ(CursorColumn(), 3);
  EXPECT_EQ(CursorRow(), 3);
  EXPECT_TRUE(CursorVisible());
  // The new paths are in the settings in memory, while the file still holds the old ones.
  EXPECT_EQ(TheSettings().historyDir, "fd2/");
  EXPECT_EQ(TheSettings().logFile, "fd2/LOG");
  EXPECT_EQ(dir->Read("DIALFEE.CFG"), SettingsFileText(start)) << "nothing saved";
}

// Automatic mailing N skips the address, netmail and CostWatch questions.
TEST_F(ConfigurationDialogTest, MailingOffStoresNoAddress) {
  Configured();
  // The script stops right after the "n", at the save question, which shows that neither the
  // address nor the CostWatch screen came in between.
  EXPECT_EQ(Run(kPathsToMail + "n"), kWaiting);
  EXPECT_EQ(Text(36, 5, 8), " Saving ");
  EXPECT_EQ(Text(7, 8, 35), "Save result in DIALFEE.CFG?       N");
  const Settings& s = TheSettings();
  EXPECT_EQ(s.autoMailText, "NO");
  EXPECT_EQ(s.mailZone + s.mailNet + s.mailNode + s.mailPoint, 0);
  EXPECT_EQ(s.netmailDir, "Not in use");
  EXPECT_FALSE(s.costWatch);
  EXPECT_EQ(s.costWatchText, "NO");
}

// Mailing on: the four address fields, the netmail path and the CostWatch screen; every
// value typed reaches the file.
TEST_F(ConfigurationDialogTest, MailingOnAsksAddressNetmailAndCostWatch) {
  // Wednesday, a start-unit cost, both night times and the negotiation time typed.
  std::string keys = Backspaces(6) + "fd/" + kEnter + kEnter + Ext(scan::kDown) + Ext(scan::kDown) +
                     kEnter + "0.125" + kEnter + Backspaces(5) + "22" + kEnter + Backspaces(4) +
                     "6.5" + kEnter + Backspaces(4) + "9.6" + kEnter + "y";
  EXPECT_EQ(Run(keys), kWaiting);
  EXPECT_EQ(Text(12, 15, 36), "Zone:     Net:      Node:     Point:");
  EXPECT_EQ(Fore(12, 15), 15);
  // The open Zone field shows its 0 and fill characters over the dots; the other three groups
  // still show the template.
  EXPECT_EQ(Text(12, 16, 35), "0\xFA\xFA\xFA\xFA  :  .....  /  .....  .  .....");
  EXPECT_EQ(TheSettings().reducedDayName, "Wednesday");
  EXPECT_EQ(TheSettings().negotiationSeconds, 10) << "9.6 seconds rounded";

  // Each address field opens with a single 0, which one backspace removes.
  keys += Backspaces(1) + "2" + kEnter + Backspaces(1) + "236" + kEnter + Backspaces(1) + "100" +
          kEnter + Backspaces(1) + "7" + kEnter;
  EXPECT_EQ(Run(keys), kWaiting);
  EXPECT_EQ(Text(12, 16, 35),
            "2\xFA\xFA\xFA\xFA  :  236\xFA\xFA  /  100\xFA\xFA  .  7\xFA\xFA\xFA\xFA");
  EXPECT_EQ(Text(7, 19, 35), "Enter the Pathname for your netmail");
  EXPECT_EQ(Text(7, 20, 49), "Enter netmail path " + Padded("C:\\FD\\NETMAIL\\", 30));

  // Fourteen backspaces delete "C:\FD\NETMAIL\". This test never creates the folder typed instead,
  // and it is still accepted, because the netmail path is not checked.
  keys += Backspaces(14) + "fd/netmail/" + kEnter;
  EXPECT_EQ(Run(keys), kWaiting);
  EXPECT_EQ(Text(34, 5, 13), "  CostWatch  ");
  EXPECT_EQ(Text(7, 7, 9), "CostWatch");
  EXPECT_EQ(Text(7, 10, 32), "to know more about this feature.");
  EXPECT_EQ(Text(7, 12, 20), "Use Cost Watch  => N");
  // The netmail question stood on row 20, the lowest row written by any screen before this one.
  EXPECT_EQ(Row(20).substr(6, 20), std::string(20, ' ')) << "the mail screen is blanked";

  keys += "y";
  EXPECT_EQ(Run(keys), kWaiting);
  EXPECT_EQ(Text(7, 15, 49), "Enter the maximum amount you want to pay a day to");
  // The limit is still zero and therefore shown empty, although the field accepts nothing below
  // 0.1; a first run has to type an amount here.
  EXPECT_EQ(Text(7, 18, 31), "Enter maximum amount ===> " + Padded("", 5));

  keys += "12.5" + kEnter + "y";
  EXPECT_EQ(Run(keys), kEnded);
  EXPECT_EQ(dir->Read("DIALFEE.CFG"),
            "DIALFEE Configuration File, Version 1.200 ml\r\n"
            "-----------------------------------------------\r\n"
            "Path for OUTBOUND.HIS               => fd/\r\n"
            "Path and name of FD log file        => fd/FD.LOG\r\n"
            "Cost of Start Units                 => 0.125\r\n"
            "Night time start                    => 22.00\r\n"
            "Night time ends                     => 6.50\r\n"
            "Negotiation time                    => 10\r\n"
            "Day with reduced charge             => 2\r\n"
            "Use automatic mailing               => YES\r\n"
            "Path to netmail                     => fd/netmail/\r\n"
            "Net address Zone                    => 2\r\n"
            "Net address Net                     => 236\r\n"
            "Net address Node                    => 100\r\n"
            "Net address Point                   => 7\r\n"
            "Use Cost Watch                      => YES\r\n"
            "Cost Watch daily maximum            => 12.50\r\n");
}

// The negotiation time is asked as a real and kept as whole seconds, rounded.
TEST_F(ConfigurationDialogTest, NegotiationSecondsAreRounded) {
  Configured();
  // The cases cover both ends of the range, 0 and 1000, and both sides of a half: 9.4 gives 9, 9.5
  // gives 10, and 0.5 gives 1.
  struct Case {
    std::string typed;
    int seconds;
  } cases[] = {{"9.4", 9}, {"9.5", 10}, {"0", 0}, {"1000", 1000}, {"0.5", 1}, {"2.49", 2}};
  for (const Case& c : cases) {
    // Six Enters lead past the paths, the day, the cost and the night times. The field then shows
    // "10.0", which the four backspaces remove.
    EXPECT_EQ(
        Run(kEnter + kEnter + kEnter + kEnter + kEnter + kEnter + Backspaces(4) + c.typed + kEnter),
        kWaiting)
        << c.typed;
    EXPECT_EQ(TheSettings().negotiationSeconds, c.seconds) << c.typed;
  }
  EXPECT_EQ(
      Run(kEnter + kEnter + kEnter + kEnter + kEnter + kEnter + Backspaces(4) + "1001" + kEnter),
      kWaiting);
  // A value out of range stops at this message and waits for a key, so the dialog does not go on
  // to the mail screen.
  EXPECT_EQ(Text(6, 16, 68),
            "Error value must be in the range 0 to 1000 - press any key to resume");
}

// The night times may be typed as clock times: 18:00 is 18.00, not 1800 and a range error.
TEST_F(ConfigurationDialogTest, NightTimesTypedAsClockTimes) {
  Configured();
  EXPECT_EQ(Run(kEnter + kEnter + kEnter + kEnter + "18:05" + kEnter + "6:30" + kEnter), kWaiting);
  EXPECT_DOUBLE_EQ(TheSettings().nightStart, 18.05);
  EXPECT_DOUBLE_EQ(TheSettings().nightEnd, 6.30);
  EXPECT_EQ(Text(7, 12, 9), "===>18.05");
  EXPECT_EQ(Text(42, 12, 8), "===>6.30");
}

// The deletion of DIALFEE.SET is offered only when the user does not save, and asks twice.
TEST_F(ConfigurationDialogTest, DeletingTheCostTableAsksTwice) {
  Configured();
  dir->Write("DIALFEE.SET", "table");
  // Ends by declining to save. This path leads to the deletion question only because DIALFEE.SET
  // exists.
  const std::string toSaving = kPathsToMail + "n" + kEnter;
  EXPECT_EQ(Run(toSaving), kWaiting);
  EXPECT_EQ(Text(7, 12, 50), "DIALFEE.SET contains all info for cost calculation");
  EXPECT_EQ(Text(7, 13, 35), "Delete the DIALFEE.SET file ?     N");

  EXPECT_EQ(Run(toSaving + "y"), kWaiting);
  EXPECT_EQ(Text(7, 14, 46), "WARNING - The file contains your cost database");
  EXPECT_EQ(Fore(7, 14), 12);
  EXPECT_TRUE(Blink(7, 14));
  EXPECT_EQ(Text(57, 14, 16), "Delete it Y/N  N");

  // Four of the five answers keep the file; a "y" to both questions is the one way to lose it.
  // Enter counts as No each time.
  struct Case {
    std::string keys;
    bool kept;
  } cases[] = {{toSaving + kEnter, true},
               {toSaving + "n", true},
               {toSaving + "y" + kEnter, true},
               {toSaving + "y" + "n", true},
               {toSaving + "y" + "y", false}};
  for (const Case& c : cases) {
    // Written again for every case, so that no case depends on what an earlier one did to the
    // file.
    dir->Write("DIALFEE.SET", "table");
    // Deleting or keeping the file does not change how the dialog ends: with the paths unchanged
    // it returns to its caller.
    EXPECT_EQ(Run(c.keys), kReturned);
    EXPECT_EQ(dir->Exists("DIALFEE.SET"), c.kept) << c.keys.substr(toSaving.size());
    EXPECT_EQ(TheRunState().menuPick, 3);
  }
  // Saving never offers it.
  dir->Write("DIALFEE.SET", "table");
  EXPECT_EQ(Run(kPathsToMail + "n" + "y"), kEnded);
  EXPECT_TRUE(dir->Exists("DIALFEE.SET"));
}

// A path of 30 characters, the field's width, survives saving and loading; a 31st
// character cannot be typed.
TEST_F(ConfigurationDialogTest, ThirtyCharacterPathSurvivesSaveAndLoad) {
  // The 29 letters and the slash fill the field exactly.
  const std::string folder = std::string(29, 'h') + "/";
  dir->Write(folder + "OUTBOUND.HIS", "");
  // The "x" is the 31st character and is refused. The log question then offers the folder followed
  // by "FD.LOG", cut back to 30 characters, so what it shows is the folder alone and 30 backspaces
  // empty the field.
  EXPECT_EQ(Run(Backspaces(6) + folder + "x" + kEnter + Backspaces(30) + "fd/FD.LOG" + kEnter +
                kPathsToMail.substr(2) + "n" + "y"),
            kEnded);
  ASSERT_TRUE(sounds.size() >= 1) << "the 31st character was refused";
  // Reads the saved file back, so the checks below cover the writing and the reading of a
  // full-width path.
  LoadSettings();
  EXPECT_EQ(TheSettings().historyDir, folder);
  EXPECT_EQ(TheSettings().logFile, "fd/FD.LOG");
}

}  // namespace
