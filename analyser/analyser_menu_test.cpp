// The analyser menu: its box and background, the tools behind the picks, and the pick it
// reopens on.
#include "analyser/analyser_menu.h"

#include <gtest/gtest.h>

#include <string>

#include "analyser/analyser_test.h"

namespace {

// Drives the menu loop with queued keys and checks the screen and the run state it leaves. A test
// queues its input with Keys and runs the loop through ExitStatusOf, which gives 1 when the loop
// stopped at a wait for a key and -1 when it returned by itself. The helpers then read the cells
// that were drawn. FakeAskNode stands in for the node prompt except in the last test, which uses
// the default argument.
int askNodeCalls = 0;
void FakeAskNode() {
  ++askNodeCalls;
  // The menu does not store the pick, so the fake must do so as the real tool does; otherwise the
  // Ask node case below would still find 1.
  TheRunState().analyserPick = 3;
}

class AnalyserMenuTest : public AnalyserTest {
 protected:
  void SetUp() override {
    AnalyserTest::SetUp();
    askNodeCalls = 0;
  }

  /// Pick shown with the pointer before it, 0 when none or more than one.
  int HighlightedPick() const {
    const MenuBox box = MenuGeometry(AnalyserMenuSpec());
    int found = 0;
    for (int n = 1; n <= 7; ++n) {
      if (Code(box.pickColumn, box.firstPickRow + n - 1) == cp437::kRightTriangle) {
        // A second pointer turns the result into -1, and it stays there because found is no longer
        // 0.
        found = found == 0 ? n : -1;
      }
    }
    return found;
  }
  int RunMenuUntilKeyWait() {
    return ExitStatusOf([] { RunAnalyserMenu(FakeAskNode); });
  }
};

TEST_F(AnalyserMenuTest, FirstOpeningHighlightsHourlyUseOverItsBackground) {
  // Both values differ from what the loop must write, so the checks below cannot pass on
  // leftovers.
  TheRunState().menuPick = 5;
  TheRunState().nodeMode = true;
  ASSERT_EQ(RunMenuUntilKeyWait(), 1);
  EXPECT_EQ(TheRunState().menuPick, 6);
  EXPECT_FALSE(TheRunState().nodeMode);
  EXPECT_EQ(HighlightedPick(), 1);

  // Background: medium shade in cyan on black, rules on rows 1 and 24, the band on 25.
  EXPECT_EQ(Code(2, 2), cp437::kMediumShade);
  EXPECT_EQ(Fore(2, 2), 3);
  EXPECT_EQ(Back(2, 2), 0);
  // Row 23 is the last shaded one: the fill reaches row 24, but the band and then the rule are
  // drawn over it.
  EXPECT_EQ(Code(80, 23), cp437::kMediumShade);
  for (int y : {1, 24}) {
    EXPECT_EQ(Row(y), CharRun(80, cp437::kHorizontalSingle)) << y;
    EXPECT_EQ(Fore(40, y), 1) << y;
    EXPECT_EQ(Back(40, y), 0) << y;
  }
  EXPECT_EQ(Centred(25, "Dialfee, version 1.200 ml"), "Dialfee, version 1.200 ml");
  EXPECT_EQ(Back(1, 25), 7);
  EXPECT_EQ(Back(80, 25), 7);

  // The box: headings, picks with function-key labels, red behind light grey.
  const MenuBox box = MenuGeometry(AnalyserMenuSpec());
  EXPECT_EQ(box.top, 7);
  EXPECT_EQ(Code(box.left, 7), cp437::kUpperHalf);
  EXPECT_EQ(Fore(box.left, 7), 3);
  EXPECT_NE(Row(8).find("Dialfee"), std::string::npos);
  EXPECT_NE(Row(9).find("Analyser Tools"), std::string::npos);
  const char* picks[] = {"F1   Hourly Use",        "F2   Daily Use",          "F3   Ask Node",
                         "F4   Recent Week",       "F5   Study OUTBOUND.HIS", "F6   Busy Call",
                         "F7   EXIT Analyser Tool"};
  // The highlighted pick is 15 on 1, the other six are 7 on 4.
  for (int n = 1; n <= 7; ++n) {
    const int y = box.firstPickRow + n - 1;
    const std::string text = picks[n - 1];
    EXPECT_EQ(Text(box.pickColumn + 1, y, static_cast<int>(text.size())), text) << n;
    EXPECT_EQ(Fore(box.pickColumn + 1, y), n == 1 ? 15 : 7) << n;
    EXPECT_EQ(Back(box.pickColumn + 1, y), n == 1 ? 1 : 4) << n;
  }
  EXPECT_EQ(Back(box.left + 1, 8), 4);
  EXPECT_EQ(Fore(box.pickColumn, box.firstPickRow), 3);
}

TEST_F(AnalyserMenuTest, F6RunsTheBusyChartAtOnce) {
  // One busy line is fewer than the ten needed, so the tool shows its message instead of bars and
  // still waits for a key.
  dir->Write("FD.LOG", "+ 10:00:00  BUSY\r\n");
  Keys(Ext(scan::kF6));
  ASSERT_EQ(RunMenuUntilKeyWait(), 1);  // the chart waits for its key
  EXPECT_EQ(Centred(1, " B u s y "), " B u s y ");
  EXPECT_EQ(Centred(8, "Log file too little"), "Log file too little");
  EXPECT_EQ(TheRunState().analyserPick, 6);
}

TEST_F(AnalyserMenuTest, ReopensOnTheToolLastRun) {
  WriteHistory(AtHours(Times(12, 9)));
  // Recent week, a key to leave it, Esc to leave the menu.
  Keys(Ext(scan::kDown) + Ext(scan::kDown) + Ext(scan::kDown) + "\r" + "x" + "\x1b");
  ASSERT_EQ(RunMenuUntilKeyWait(), -1);
  EXPECT_EQ(KeysLeft(), 0u);
  // Three Downs from pick 1 reach 4, and Enter runs that tool.
  EXPECT_EQ(TheRunState().analyserPick, 4);
  EXPECT_EQ(TheRunState().menuPick, 6);
  EXPECT_EQ(OpenWindowCount(), 0);
  EXPECT_EQ(Row(12), std::string(80, ' '));  // the screen is cleared on the way out

  // No keys are left, so this run stops at the menu itself, opened on the stored pick.
  ASSERT_EQ(RunMenuUntilKeyWait(), 1);
  EXPECT_EQ(HighlightedPick(), 4);
}

TEST_F(AnalyserMenuTest, OnlyTheToolsStoreThePick) {
  struct Case {
    const char* name;
    std::string keys;
    int pickAfter;
  } cases[] = {
      {"moving the highlight and leaving", Ext(scan::kDown) + Ext(scan::kDown) + "\x1b", 1},
      {"the exit pick", Ext(scan::kF7), 1},
      {"the exit pick by digit", "7", 1},
      {"Ask node", Ext(scan::kF3) + "\x1b", 3},
      {"the weekday chart with too few records", "2x\x1b", 1},
      {"the hourly chart with too few records", Ext(scan::kF1) + "x\x1b", 1},
      {"the browser", "5\x1b\x1b", 5},
  };
  // Three records are too few for either chart. The weekday tool then returns before it stores its
  // pick, which is why its case expects 1 and not 2.
  WriteHistory(AtHours(Times(3, 9)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetScreenForTest();
    // Set again for each case, because Ask node and the browser leave 3 and 5 behind.
    TheRunState().analyserPick = 1;
    Keys(c.keys);
    ASSERT_EQ(RunMenuUntilKeyWait(), -1);
    EXPECT_EQ(KeysLeft(), 0u);
    EXPECT_EQ(TheRunState().analyserPick, c.pickAfter);
    EXPECT_EQ(TheRunState().menuPick, 6);
  }
  EXPECT_EQ(askNodeCalls, 1);
}

TEST_F(AnalyserMenuTest, F3AsksForTheNodeAndEscLeavesWithoutARun) {
  const std::string title = " Input nodenumer ";
  Keys(Ext(scan::kF3));
  EXPECT_EQ(ExitStatusOf([] { RunAnalyserMenu(); }), 1);  // the field waits for a key
  EXPECT_EQ(Centred(9, title), title);
  EXPECT_EQ(Back(40, 13), 7) << "the field";

  ResetScreenForTest();
  // The first Esc leaves the input field, the second the menu.
  Keys(Ext(scan::kF3) + "\x1b" + "\x1b");
  EXPECT_EQ(ExitStatusOf([] { RunAnalyserMenu(); }), -1);
  EXPECT_EQ(KeysLeft(), 0u);
  EXPECT_EQ(TheRunState().analyserPick, 3);
}

}  // namespace
