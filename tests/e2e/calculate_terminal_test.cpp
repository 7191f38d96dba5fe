// Calculate in a real terminal: the main menu, F3, the notice, the Statistics page over the
// demo data, back to the menu with Esc and out with F6.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/tmux_support.h"

namespace {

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
    if (end == std::string::npos) end = log.size();
    const std::string_view line(log.data() + start, end - start);
    const auto wordIs = [&line](std::string_view word) {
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

}  // namespace
