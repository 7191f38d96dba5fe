// Ask node on a headless screen: the input window, how an entry becomes the node analysed,
// the results window row by row, the notice for fewer than 5 calls, and the key it leaves.
#include "report/node_results.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/ask_node.h"
#include "tests/support/record_fixtures.h"
#include "tests/support/test_support.h"

namespace {

using fixtures::Call;

// Each test writes a history and runs AskNode with scripted keys, then reads the screen cells it
// left. The settings, cost table and log from SetUp stay the same, so the expected charges follow
// from the calls alone: 2.00 a minute by day and 1.00 by night for 2:230/5.
class NodeResultsTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    Settings& s = TheSettings();
    s = fixtures::CalculationSettings();
    s.reducedDay = 7;
    s.mailZone = 2;
    s.mailNet = 230;
    s.mailNode = 5;
    dir->Write("DIALFEE.SET", fixtures::CostTableBytes({fixtures::System("2:230/5.0", 2.00, 1.00),
                                                        fixtures::System("2:230/7.0", 0.50, 0.40),
                                                        fixtures::System("2:2/0.0", 1.00, 1.00)}));
    // The log must exist because the pass halts without one, even though node mode does not scan
    // it. Its BUSY line therefore adds nothing to the total charge.
    dir->Write("FD.LOG", fixtures::LogLine("BUSY") + fixtures::LogLine("CONNECT 2400"));
  }
  void History(const std::vector<HistoryRecord>& records) {
    dir->Write("OUTBOUND.HIS", fixtures::HistoryBytes(records));
  }
  /// Ask node with the entry typed and Enter; the run stops where it waits for a key.
  int Ask(const std::string& entry) {
    // Clears what an earlier entry left on the screen, so that a loop over several entries checks
    // only its own output.
    ResetScreenForTest();
    Keys(entry + "\r");
    return ExitStatusOf(AskNode);
  }
  // Reads as many cells as the text has, starting at column 40 minus half its length rounded down:
  // a title of 26 characters is read from column 27.
  std::string Centred(int y, const std::string& text) const {
    return Text(40 - static_cast<int>(text.size()) / 2, y, static_cast<int>(text.size()));
  }
  /// The text written at column 12 of row y, up to the window's inner edge.
  std::string Line(int y) const {
    std::string text = Text(12, y, 58);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
    // erased and the row compares equal to "".
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  /// count calls of 50 seconds to 2:230/5, alternating between noon (day) and 20:00
  /// (night), day after day from the 5th of March 1998, calls to 2:230/7 between them.
  static std::vector<HistoryRecord> NodeCalls(int count, int perDay) {
    std::vector<HistoryRecord> records;
    for (int n = 0; n < count; ++n) {
      // The day advances by integer division: with perDay 2, calls 0 and 1 fall on the 5th and
      // calls 2 and 3 on the 6th. Even calls are at noon and odd ones at 20:00, so a pair costs
      // 2.00 + 1.00.
      records.push_back(Call(5 + n / perDay, 3, 1998, n % 2 == 0 ? 12 : 20, 0, 2, 230, 5, 50));
      records.push_back(Call(5 + n / perDay, 3, 1998, 13, 0, 2, 230, 7, 50));
    }
    return records;
  }
};

TEST_F(NodeResultsTest, TheInputWindowAsksForTheNode) {
  // Values from an earlier choice are planted here, so the checks below pass only if AskNode sets
  // the pick and clears the node itself.
  TheRunState().analyserPick = 1;
  TheRunState().nodeText = "left over";
  EXPECT_EQ(ExitStatusOf(AskNode), 1);  // the field waits for its first key
  EXPECT_EQ(TheRunState().analyserPick, 3);
  EXPECT_TRUE(TheRunState().nodeText.empty());
  EXPECT_EQ(CellAt(5, 5).ch, 176) << "over the title frame";
  EXPECT_EQ(Centred(9, " Input nodenumer "), " Input nodenumer ");
  EXPECT_EQ(Fore(40, 9), 15);
  EXPECT_EQ(Back(40, 9), 1);
  EXPECT_EQ(CellAt(10, 9).ch, 218);
  EXPECT_EQ(CellAt(70, 17).ch, 217);
  const std::string ask = "Input the nodenumber you want to analyse!";
  EXPECT_EQ(Centred(11, ask), ask);
  EXPECT_EQ(Text(20, 13, 12), "Nodenumber: ");
  EXPECT_EQ(Fore(20, 13), 15);
  EXPECT_EQ(Back(20, 13), 1);
  EXPECT_EQ(Text(32, 13, 30), std::string(30, '\xFA')) << "an empty field of 30";
  // The field covers columns 32 to 61 on light grey; column 62 already has the window's blue
  // again.
  EXPECT_EQ(Back(32, 13), 7);
  EXPECT_EQ(Back(62, 13), 1);
}

TEST_F(NodeResultsTest, AnEmptyEntryOrEscRunsNothing) {
  History(NodeCalls(6, 1));
  // The second script types a complete node before Esc, which shows that Esc discards the text
  // instead of running it. The history holds enough calls for results to appear if the pass did
  // run.
  for (const std::string keys : {"\r", "2:230/5\x1b"}) {
    ResetScreenForTest();
    Keys(keys);
    EXPECT_EQ(ExitStatusOf(AskNode), -1) << keys;
    EXPECT_EQ(OpenWindowCount(), 0) << keys;
    EXPECT_EQ(CellAt(40, 13).ch, 176) << keys << "the window is gone";
    EXPECT_TRUE(TheRunState().nodeText.empty()) << keys;
    EXPECT_FALSE(TheRunState().nodeMode) << keys;
    EXPECT_EQ(TheRunState().analyserPick, 3) << keys;
  }
}

// The match is exact: "zc" and "ZC" become 2:2/0, but "ZC " with a trailing blank stays as typed.
// An entry that is not recognised is kept unchanged and not refused, so it simply finds no calls
// later.
TEST_F(NodeResultsTest, AnEntryBecomesTheNodeAnalysed) {
  const struct {
    const char* entry;
    const char* node;
  } cases[] = {
      {"5", "2:230/5"},
      {"2:230/5", "2:230/5"},
      {"05", "05"},
      {"2:230/5.0", "2:230/5.0"},
      {"7", "7"},
      {"zc", "2:2/0"},
      {"ZC", "2:2/0"},
      {"ZC ", "ZC "},
      {"2:230/7", "2:230/7"},
  };
  for (const auto& c : cases) EXPECT_EQ(NodeTextOf(c.entry, TheSettings()), c.node) << c.entry;
}

// Each call of 50 seconds is charged as one minute. Six by day give 12.00, six by night 6.00, and
// twelve start units of 0.25 give 3.00, so the bar shows 21.00. The node's calls span the 5th to
// the 10th, six days, hence 2.0 a day; counting up to the other node's record on the 11th would
// give 1.7.
TEST_F(NodeResultsTest, TheResultsWindowShowsEveryRowAndTheTotalBar) {
  // 12 calls to the node, 6 by day and 6 by night over 6 days, among 300 records; the last
  // record belongs to another node.
  std::vector<HistoryRecord> records = NodeCalls(12, 2);
  while (records.size() < 300) records.push_back(Call(11, 3, 1998, 13, 0, 2, 230, 7, 50));
  History(records);
  ASSERT_EQ(Ask("5"), 1);  // waits for the key that closes the window
  EXPECT_EQ(CellAt(5, 2).ch, 176) << "over the title frame";
  const std::string title = " Results for node 2:230/5 ";
  EXPECT_EQ(Centred(4, title), title);
  EXPECT_EQ(Fore(40, 4), 1);
  EXPECT_EQ(Back(40, 4), 7);
  EXPECT_EQ(CellAt(10, 4).ch, 218);
  EXPECT_EQ(CellAt(70, 20).ch, 217);
  const struct {
    int row;
    const char* text;
  } rows[] = {
      {5, ""},
      {6, "Number of Calls ................... 12"},
      {7, "Procentage of calls to node ....... 4.0%"},
      {8, "Total online time ................. 12.00 min"},
      {9, "Total sent bytes .................. 1.20 Mb"},
      {10, "Total received bytes .............. 3.00 Mb"},
      {11, ""},
      {12, "Charge    - DAY ................... 12.00"},
      {13, "Charge    - NIGHT ................. 6.00"},
      {14, "Charge of Start Units when CONNECT  3.00"},
      {15, ""},
      {16, "Calls per day ..................... 2.0"},
      {17, "Calls per week .................... 14.0"},
      {18, ""},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(Line(r.row), r.text) << r.row;
    // Rows without text are checked for their background only, since their foreground colour
    // cannot be seen.
    if (*r.text != '\0') {
      EXPECT_EQ(Fore(12, r.row), 0) << r.row;
    }
    EXPECT_EQ(Back(12, r.row), 7) << r.row;
  }
  const std::string total = "Total charge is 21.00 ";
  EXPECT_EQ(Centred(19, total), total);
  EXPECT_EQ(Fore(40, 19), 15);
  for (int x : {11, 20, 69}) EXPECT_EQ(Back(x, 19), 1) << x;
  EXPECT_EQ(CellAt(10, 19).ch, 179);
  EXPECT_EQ(Back(10, 19), 7);

  // The key closes the window and stays for the analyser menu.
  ResetScreenForTest();
  // The 5 and Enter answer the input window; the x is the key that closes the results and must
  // still be waiting afterwards.
  Keys("5\rx");
  EXPECT_EQ(ExitStatusOf(AskNode), -1);
  EXPECT_EQ(KeysLeft(), 1u);
  EXPECT_EQ(NextKey(), 'x');
  EXPECT_EQ(OpenWindowCount(), 0);
  EXPECT_FALSE(TheRunState().nodeMode);
  EXPECT_EQ(TheRunState().analyserPick, 3);
}

// The average is taken over the calendar days from the first call to the last, not over the days
// that had calls: 14 calls over 7 days are 2.0 a day, where the two days with calls would give
// 7.0.
TEST_F(NodeResultsTest, FourteenCallsBetweenTheFifthAndTheEleventhAreTwoADay) {
  std::vector<HistoryRecord> records = NodeCalls(7, 7);  // all on the 5th
  for (int n = 0; n < 7; ++n) records.push_back(Call(11, 3, 1998, 12, 0, 2, 230, 5, 50));
  History(records);
  ASSERT_EQ(Ask("2:230/5"), 1);
  EXPECT_EQ(Line(6), "Number of Calls ................... 14");
  EXPECT_EQ(Line(16), "Calls per day ..................... 2.0");
  EXPECT_EQ(Line(17), "Calls per week .................... 14.0");
}

TEST_F(NodeResultsTest, FewerThanFiveCallsGiveTheNotice) {
  const struct {
    const char* entry;
    int calls;  ///< calls to 2:230/5 in the history
    const char* found;
  } cases[] = {
      {"5", 4, "4"},
      {"2:230/9", 6, "0"},    // never called
      {"05", 6, "0"},         // no record is written with a leading zero
      {"2:230/5.0", 6, "0"},  // nor with the point
  };
  for (const auto& c : cases) {
    History(NodeCalls(c.calls, 1));
    ASSERT_EQ(Ask(c.entry), 1) << c.entry;
    const std::string node = TheRunState().nodeText.Str();
    EXPECT_EQ(Line(6), std::string("Number of Calls ................... ") + c.found) << c.entry;
    EXPECT_EQ(Centred(10, node), node) << c.entry;
    const std::string found = std::string("was found ") + c.found + " times";
    EXPECT_EQ(Centred(11, found), found) << c.entry;
    EXPECT_EQ(Centred(12, "in OUTBOUND.HIS"), "in OUTBOUND.HIS") << c.entry;
    const std::string minimum = node + " must exist minimum 5 times";
    EXPECT_EQ(Centred(14, minimum), minimum) << c.entry;
    EXPECT_EQ(Fore(40, 11), 4) << c.entry;
    // These rows carry no notice text and must be blank across columns 11 to 69. Row 19 is among
    // them because the total bar was drawn there before the notice covered it.
    for (int y : {7, 8, 9, 13, 15, 16, 17, 18, 19}) {
      EXPECT_EQ(Text(11, y, 59), std::string(59, ' ')) << c.entry << " row " << y;
      EXPECT_EQ(Back(11, y), 7) << c.entry << " row " << y;
      EXPECT_EQ(Back(69, y), 7) << c.entry << " row " << y;
    }
  }

  // Five calls is the lowest count that shows figures. The node has 5 of the 10 records, so 50.0%;
  // three day calls at 2.00, two night calls at 1.00 and five start units of 0.25 add up to 9.25.
  History(NodeCalls(5, 1));
  ASSERT_EQ(Ask("5"), 1);
  EXPECT_EQ(Line(6), "Number of Calls ................... 5");
  EXPECT_EQ(Line(7), "Procentage of calls to node ....... 50.0%");
  EXPECT_EQ(Line(10), "Total received bytes .............. 1.25 Mb");
  EXPECT_EQ(Centred(19, "Total charge is 9.25 "), "Total charge is 9.25 ");
}

TEST_F(NodeResultsTest, TheAbbreviationAnalysesItsAddress) {
  std::vector<HistoryRecord> records = NodeCalls(3, 1);
  // Five calls to 2:2/0 reach the limit for figures, while the three calls to 2:230/5 would not,
  // so counting the wrong node would show.
  for (int n = 0; n < 5; ++n) records.push_back(Call(9, 3, 1998, 12, 0, 2, 2, 0, 50));
  History(records);
  ASSERT_EQ(Ask("zc"), 1);
  const std::string title = " Results for node 2:2/0 ";
  EXPECT_EQ(Centred(4, title), title);
  EXPECT_EQ(Line(6), "Number of Calls ................... 5");
}

}  // namespace
