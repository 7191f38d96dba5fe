// Calculate in a real terminal: the main menu, F3, the notice, the Statistics page over the
// demo data, back to the menu with Esc and out with F6; and the first Calculate of an empty
// folder, whose totals F2's file and a second Calculate repeat.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/tmux_support.h"
#include "tests/support/record_fixtures.h"

namespace {

// Drives Calculate through a real terminal and compares the Statistics page with figures counted
// here from the same log. TallyLog fills this struct from the demo FD.LOG, and the test then sends
// keys, waits for a text that marks the next page, and checks rows of the pane that the wait
// returned. Each step relies on the page reached by the one before, so the order of keys is fixed.
struct LogTally {
  int connected = 0;
  int failed = 0;
};

/// The log counted by its word column, independently of the program.
LogTally TallyLog(const std::string& log) {
  LogTally tally;
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    // A last line without a line feed runs to the end of the text; start then passes the size and
    // the loop ends.
    if (end == std::string::npos) end = log.size();
    const std::string_view line(log.data() + start, end - start);
    const auto wordIs = [&line](std::string_view word) {
      // In "+ 14:00:00  CONNECT 28800/ARQ" the word starts at offset 12, after the sign, the time
      // and the blanks. The length is tested first because substr throws when the offset lies
      // beyond the line. Only the word's own length is compared, so the speed after it does not
      // matter.
      return line.size() >= 12 + word.size() && line.substr(12, word.size()) == word;
    };
    if (wordIs("CONNECT")) ++tally.connected;
    if (wordIs("BUSY") || wordIs("NO ANSWER") || wordIs("VOICE")) ++tally.failed;
    start = end + 1;
  }
  return tally;
}

bool Shows(const std::string& pane, const std::string& text) {
  return pane.find(text) != std::string::npos;
}

TEST(CalculateTerminalTest, StatisticsOfTheDemoDataAndBackToTheMenu) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  E2eFolder folder;
  folder.CopyDemo();
  const LogTally tally = TallyLog(folder.Read("FD.LOG"));
  ASSERT_GT(tally.connected, 0);

  TmuxSession tmux(folder.path());
  tmux.Start(DIALFEE_BIN);
  std::string pane = tmux.WaitFor("M a i n   M e n u");
  EXPECT_TRUE(Shows(pane, "F3  Calculate")) << pane;

  tmux.Keys({"F3"});
  RegisterTheDemosMissingSystem(tmux);
  pane = tmux.WaitFor("Press Arrow Up or Down to study results");
  EXPECT_TRUE(Shows(TmuxSession::Line(pane, 10), " Notice ")) << pane;
  EXPECT_TRUE(Shows(TmuxSession::Line(pane, 12), "Press F2 to save result to a file")) << pane;
  EXPECT_TRUE(Shows(TmuxSession::Line(pane, 13), "Press F9 to print results")) << pane;
  EXPECT_TRUE(Shows(TmuxSession::Line(pane, 14), "Press ESC return to Main Menu")) << pane;
  EXPECT_TRUE(Shows(TmuxSession::Line(pane, 25), "Dialfee, version 1.200 ml")) << pane;
  EXPECT_FALSE(Shows(pane, "M a i n   M e n u")) << pane;

  tmux.Keys({"Down"});
  pane = tmux.WaitFor(" Statistics ");
  EXPECT_FALSE(Shows(pane, "Press Arrow Up or Down")) << pane;
  EXPECT_TRUE(Shows(TmuxSession::Line(pane, 5), "You spent most time online in")) << pane;
  // The demo configuration has Sunday as the reduced day.
  EXPECT_TRUE(Shows(TmuxSession::Line(pane, 8), "Number of calls on  Sunday")) << pane;
  EXPECT_TRUE(Shows(TmuxSession::Line(pane, 15), "Recorded times of CONNECTED .............. " +
                                                     std::to_string(tally.connected)))
      << pane;
  EXPECT_TRUE(Shows(TmuxSession::Line(pane, 16),
                    "Recorded times of NOT CONNECTED .......... " + std::to_string(tally.failed)))
      << pane;
  EXPECT_TRUE(Shows(TmuxSession::Line(pane, 21), "Total charge is ")) << pane;

  tmux.Keys({"Escape"});
  pane = tmux.WaitFor("M a i n   M e n u");
  EXPECT_FALSE(Shows(pane, " Statistics ")) << pane;
  EXPECT_FALSE(Shows(pane, "Press Arrow Up or Down")) << pane;

  tmux.Keys({"F6"});
  pane = tmux.WaitFor("EXITED:0");
  EXPECT_FALSE(Shows(pane, "M a i n   M e n u")) << pane;
}

/// The text after "Total charge is" and its dots on the Final result page.
std::string FinalPageTotal(const std::string& pane) {
  const std::string line = TmuxSession::Line(pane, 21);
  const std::string label = "Total charge is " + std::string(40, '.') + " ";
  const std::size_t at = line.find(label);
  if (at == std::string::npos) return "";
  const std::size_t end = line.find(' ', at + label.size());
  return line.substr(at + label.size(), end == std::string::npos ? end : end - at - label.size());
}

/// The total on line 26 of an FDRESULT.TXT.
std::string ResultsFileTotal(const std::string& text) {
  const std::string label = " Total charge is ";
  const std::size_t at = text.find(label);
  if (at == std::string::npos) return "";
  return text.substr(at + label.size(), text.find(' ', at + label.size()) - at - label.size());
}

/// Calculate from the main menu to the Final result page; the total it shows.
std::string CalculateToFinalPage(TmuxSession* tmux) {
  tmux->Keys({"F3"});
  tmux->WaitFor("Press Arrow Up or Down to study results");
  tmux->Keys({"Up"});
  return FinalPageTotal(tmux->WaitFor(" Final result "));
}

// Sunday is the reduced-charge day. The first record's system is asked for as any other's.
// The call that registers 2:236/200.0 is on a Sunday afternoon, so it is billed at the night
// rate, as the later Sunday call of that system found in the table is, and as F2's pass
// bills both.
TEST(CalculateTerminalTest, TheFirstCalculateAgreesWithItsOwnResultsFile) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  using fixtures::Call;
  E2eFolder folder;
  folder.Write(
      "DIALFEE.CFG",
      fixtures::ConfigText({.startUnitCost = "0.000", .negotiation = "0", .reducedDay = "6"}));
  folder.Write("OUTBOUND.HIS",
               fixtures::HistoryBytes({
                   Call(5, 3, 1999, 12, 0, 2, 236, 100, 60),   // registers: 1 min at 0.50
                   Call(7, 3, 1999, 14, 0, 2, 236, 200, 60),   // registers: 1 min at 1.00
                   Call(7, 3, 1999, 15, 0, 2, 236, 200, 120),  // found: 2 min at 1.00
               }));
  folder.Write("FD.LOG", fixtures::LogLine("CONNECT 28800/ARQ"));

  TmuxSession tmux(folder.path());
  tmux.Start(DIALFEE_BIN);
  tmux.WaitFor("Information");  // no DIALFEE.SET yet
  tmux.Keys({"x"});
  tmux.WaitFor("M a i n   M e n u");
  tmux.Keys({"F3"});
  std::string pane = tmux.WaitFor("2:236/100.0 was not for in the list");
  EXPECT_TRUE(Shows(pane, " Register BBS System ")) << pane;
  tmux.Keys({"0.5", "Enter", "Enter"});
  pane = tmux.WaitFor("2:236/200.0 was not for in the list");
  tmux.Keys({"2", "Enter", "BSpace", "BSpace", "BSpace", "BSpace", "1", "Enter"});
  tmux.WaitFor("Press Arrow Up or Down to study results");
  tmux.Keys({"Up"});
  pane = tmux.WaitFor(" Final result ");
  const std::string first = FinalPageTotal(pane);
  EXPECT_EQ(first, "3.50") << pane;

  tmux.Keys({"Down"});
  pane = tmux.WaitFor(" Statistics ");
  EXPECT_TRUE(Shows(TmuxSession::Line(pane, 8), "Number of calls on  Sunday")) << pane;
  EXPECT_TRUE(Shows(TmuxSession::Line(pane, 8), " 2 ")) << "both Sunday calls\n" << pane;

  tmux.Keys({"F2"});
  tmux.WaitFor("Press Arrow Up or Down to study results");
  EXPECT_EQ(ResultsFileTotal(folder.Read("FDRESULT.TXT")), first) << folder.Read("FDRESULT.TXT");
  EXPECT_TRUE(Shows(folder.Read("FDRESULT.TXT"), "Calls on cheap day                : 2\r\n"));

  tmux.Keys({"Escape"});
  tmux.WaitFor("M a i n   M e n u");
  EXPECT_EQ(CalculateToFinalPage(&tmux), first) << "a second Calculate, every system known";
  tmux.Keys({"Escape"});
  tmux.WaitFor("M a i n   M e n u");
  tmux.Keys({"F6"});
  tmux.WaitFor("EXITED:0");
}

}  // namespace
