// The results text line by line: labels, decimals, the total line and the warning block.
#include "report/results_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the text of the report without running a pass or writing a file. SampleResults gives
// fixed results and kSampleLines the exact lines they must produce; the tests change the results
// or the run state and compare. WarningOf cuts off as many lines as kSampleLines has, so the
// warning tests see only the block behind them. A line added to or dropped from the main part must
// be changed in kSampleLines too, or that cut falls in the wrong place.
const std::string kSquares10(10, '\xFE');

/// Results whose numbers each show how their line rounds (halves away from zero).
PassResults SampleResults() {
  PassResults r;
  r.totals.callCount = 10;
  r.totals.mailDays = 3;
  // 9.125 is exact in binary and a true half, so it must become 9.13; rounding halves to even
  // would give 9.12.
  r.totals.dayCharge = 9.125;
  r.totals.nightCharge = 3.5;
  r.totals.firstDateText = "5/3/1998";
  r.totals.lastDateText = "17/12/1998";
  r.reducedDayCalls = 2;
  r.log.connectedCalls = 4;
  r.log.failedCalls = 6;
  // 11.005 has no exact binary form and could fall on either side of the half. The added 0.0001
  // puts it clearly above, so the line shows 11.01.
  r.derived.onlineMinutes = 11.005 + 0.0001;
  r.derived.sentMb = 1.1;
  r.derived.receivedMb = 0;
  r.derived.connectStartCost = 2.5;
  r.derived.failedStartCost = 0.125;
  r.derived.dayMinutes = 6;
  r.derived.nightMinutes = 5.5;
  r.derived.callsPerMailDay = 3.25;
  r.derived.receivedKbPerDay = 916.75;
  r.derived.sentKbPerDay = 0.04;
  r.derived.busyShare = 60;
  // A half with no decimals shown: 17800.5 must become 17801, where rounding to even would give
  // 17800.
  r.derived.averageSpeed = 17800.5;
  r.derived.totalCharge = 16.255 + 0.0001;
  return r;
}

// Written out in full rather than built from the code's own labels, so a changed space or word
// shows up.
const std::vector<std::string> kSampleLines = {
    "                FDRESULT.TXT - cost of the mail calls of this system",
    "                         Made: 9/3/1998",
    "-----------------------------------------------------------------",
    "Time covering                     : 5/3/1998 to 17/12/1998",
    "Number of Calls                   : 10",
    "Calls on cheap day                : 2",
    "Total online time                 : 11.01 min",
    "Total sent bytes                  : 1.10 Mb",
    "Total received bytes              : 0.00 Mb",
    "Cost of Start Units when CONNECT  : 2.50",
    "Cost of Start Units when BUSY etc : 0.13",
    "Online time - DAY                 : 6.00 min  charge  : 9.13",
    "Online time - NIGHT               : 5.50 min  charge  : 3.50",
    "Number of mail days               : 3",
    "Average number of calls per day   : 3.3",
    "Average received per day          : 916.8 Kb",
    "Average sent per day              : 0.0 Kb",
    "",
    "Conclusions from the FrontDoor log file",
    "",
    "Recorded times you were CONNECTED : 4",
    "Recorded times lines were BUSY etc: 6",
    "Procentage of BUSY                : 60.0%",
    "Average connect speed             : 17801 bps",
    "",
    kSquares10 + " Total charge is 16.26 " + kSquares10,
};

TEST(ResultsTextTest, LinesOfACompleteTable) {
  RunState state;
  EXPECT_EQ(ResultsTextLines(SampleResults(), state, Date{9, 3, 1998}), kSampleLines);
}

TEST(ResultsTextTest, EveryLineEndsWithCrLf) {
  RunState state;
  const std::string text = ResultsText(SampleResults(), state, Date{9, 3, 1998});
  std::string expected;
  for (const std::string& line : kSampleLines) expected += line + "\r\n";
  EXPECT_EQ(text, expected);
}

TEST(ResultsTextTest, OneRecordLeavesTheLastDateEmpty) {
  PassResults r = SampleResults();
  r.totals.lastDateText.clear();
  RunState state;
  // With one record there is a first date but no last one; the line keeps the space after "to".
  EXPECT_EQ(ResultsTextLines(r, state, Date{1, 1, 2000})[3],
            "Time covering                     : 5/3/1998 to ");
  EXPECT_EQ(ResultsTextLines(r, state, Date{1, 1, 2000})[1],
            "                         Made: 1/1/2000");
}

// Needs costTableComplete to be false: otherwise nothing follows the fixed lines and the result is
// empty.
std::vector<std::string> WarningOf(const RunState& state) {
  const std::vector<std::string> lines = ResultsTextLines(SampleResults(), state, Date{9, 3, 1998});
  return std::vector<std::string>(lines.begin() + static_cast<long>(kSampleLines.size()),
                                  lines.end());
}

TEST(ResultsTextTest, WarningListsTheCallsUpToTheFirstEmptySlot) {
  RunState state;
  state.costTableComplete = false;
  state.unregisteredCalls[1] = "! 5/3/1998-13:5   2:999/1.0 System 1";
  state.unregisteredCalls[2] = "! 5/3/1998-21:0   2:999/2.0 System 2";
  state.unregisteredCalls[3] = "! 6/3/1998-9:5   2:999/3.0 System 3";
  // Slot 4 is empty and ends the list. It is printed as a blank line and the separator makes the
  // second one, so slot 5 is not reached.
  state.unregisteredCalls[5] = "never shown: it lies past the first empty slot";
  const std::vector<std::string> expected = {
      "",
      "             WARNING - Results are incomplete",
      "     DIALFEE.SET is not updated for the following calls:",
      "",
      "! 5/3/1998-13:5   2:999/1.0 System 1",
      "! 5/3/1998-21:0   2:999/2.0 System 2",
      "! 6/3/1998-9:5   2:999/3.0 System 3",
      "",
      "",
      "Pls, run DIALFEE and Calculate without the NOSCREEN switch in ",
      "order to update the DIALFEE.SET file",
  };
  EXPECT_EQ(WarningOf(state), expected);
}

TEST(ResultsTextTest, WarningWithAnEmptyListAfterAnEarlierIncompleteRun) {
  RunState state;
  state.costTableComplete = false;
  // Slot 1 is already empty and is the only one listed; it makes the middle one of the three blank
  // lines.
  const std::vector<std::string> expected = {
      "",
      "             WARNING - Results are incomplete",
      "     DIALFEE.SET is not updated for the following calls:",
      "",
      "",
      "",
      "Pls, run DIALFEE and Calculate without the NOSCREEN switch in ",
      "order to update the DIALFEE.SET file",
  };
  EXPECT_EQ(WarningOf(state), expected);
}

TEST(ResultsTextTest, AFullListShowsFortyNineCallsAndNoEmptySlotLine) {
  RunState state;
  state.costTableComplete = false;
  for (int slot = 0; slot < kUnregisteredSlots; ++slot) {
    state.unregisteredCalls[slot] = "call " + std::to_string(slot);
  }
  EXPECT_EQ(ListedSlotCount(state), 49);
  const std::vector<std::string> warning = WarningOf(state);
  // Four lines of heading, 49 calls and three closing lines make 56. The calls take places 4 to
  // 52, and place 53 is the separator, with no blank line for an empty slot before it. Slot 0 is
  // filled as well but does not show.
  ASSERT_EQ(warning.size(), 4u + 49u + 3u);
  EXPECT_EQ(warning[4], "call 1");
  EXPECT_EQ(warning[52], "call 49");
  EXPECT_EQ(warning[53], "");
  EXPECT_EQ(warning[54], "Pls, run DIALFEE and Calculate without the NOSCREEN switch in ");
}

TEST(ResultsTextTest, ListedSlotCountCountsTheFirstEmptySlot) {
  RunState state;
  EXPECT_EQ(ListedSlotCount(state), 1);
  state.unregisteredCalls[1] = "a";
  state.unregisteredCalls[2] = "b";
  EXPECT_EQ(ListedSlotCount(state), 3);
}

TEST(ResultsTextTest, CompleteTableHasNoWarningBlock) {
  RunState state;
  // The flag alone decides on the block; an entry in the list does not bring it back.
  state.unregisteredCalls[1] = "left over, but the table is complete";
  EXPECT_EQ(ResultsTextLines(SampleResults(), state, Date{9, 3, 1998}).size(), kSampleLines.size());
}

}  // namespace
