// Calculate over small files: the checks before the run, the pass with a registration, the
// pages it leads to, and how the run ends.
#include "calc/calculation.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/real48.h"
#include "costtable/cost_table.h"
#include "history/history_record.h"
#include "run/run_state.h"
#include "screen/screen.h"
#include "tests/support/record_fixtures.h"
#include "tests/support/test_support.h"

namespace {

// A call in March 1998 of 500,000 bytes sent and 1,250,000 received.
HistoryRecord Call(int day, int hour, int minute, std::uint16_t zone, std::uint16_t net,
                   std::uint16_t node, std::uint16_t seconds) {
  return fixtures::Call(day, 3, 1998, hour, minute, zone, net, node, seconds, 500000, 1250000);
}

using fixtures::HistoryBytes;

std::string CostTableBytes(const std::vector<CostRecord>& systems) {
  return fixtures::CostTableBytes(systems, TableCreator::kInteractive);
}

CostRecord System(const char* key, double day, double night) {
  CostRecord r;
  r.systemName = "Known";
  r.nodeKey = key;
  r.dayRate = day;
  r.nightRate = night;
  return r;
}

std::vector<std::string> handoverCalls;  ///< the faked calls made
void FakeConfigurationDialog() { handoverCalls.push_back("configuration"); }
bool FakeRunReport() {
  handoverCalls.push_back("report");
  return true;
}

class CalculationTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    calls.configurationDialog = FakeConfigurationDialog;
    calls.resultPages.report = FakeRunReport;
    handoverCalls.clear();

    Settings& s = TheSettings();
    s = fixtures::CalculationSettings();
    s.reducedDay = 5;
    s.reducedDayName = "Saturday";
    TheRunState().configured = true;
    TheRunState().menuPick = 3;
    dir->Write("DIALFEE.CFG", "settings\r\n");

    // 5 March 1998 is a Thursday, the 7th a Saturday (the reduced day).
    dir->Write("OUTBOUND.HIS",
               HistoryBytes({
                   Call(5, 12, 0, 2, 236, 100, 50),   // day: 60 s at 2.00
                   Call(5, 20, 0, 2, 236, 100, 110),  // night: 120 s at 1.00
                   Call(7, 14, 0, 2, 236, 100, 50),   // Saturday: 60 s at the night rate
                   Call(8, 9, 0, 2, 230, 5, 230),     // not in the table: 240 s at 3.00
               }));
    dir->Write("DIALFEE.SET", CostTableBytes({System("2:236/100.0", 2.00, 1.00),
                                              System("2:238/1.0", 3.00, 1.50)}));
    dir->Write("FD.LOG",
               "+ 12:00:00  CONNECT 28800/ARQ\r\n"
               "+ 12:10:00  BUSY\r\n"
               "+ 20:00:00  CONNECT 14400/V42\r\n"
               "+ 20:05:00  NO ANSWER\r\n"
               "! 20:06:00  Session handshake failure\r\n"
               "+ 14:00:00  CONNECT 28800/ARQ\r\n");
  }

  /// Types each key as its own burst, so that a flush drops none of the later ones.
  void Type(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) Keys(key);
  }
  /// Runs Calculate; the first two keys accept the registration's preset rates.
  int Calculate(const std::vector<std::string>& keys) {
    Type({"\r", "\r"});
    Type(keys);
    return Run();
  }
  int Run() {
    return ExitStatusOf([this] { RunCalculation(calls); });
  }

  CalculationCalls calls;  ///< the configuration dialog and the report faked
};

TEST_F(CalculationTest, FinalResultPageAfterAPassWithARegistration) {
  // Up closes the notice and shows the page, which then waits for a key that never comes.
  EXPECT_EQ(Calculate({Ext(scan::kUp)}), 1);
  EXPECT_EQ(TheRunState().menuPick, 6);

  // The system met for the first time was appended with the preset rates: the last table
  // record's day rate and half of it.
  const std::string table = dir->Read("DIALFEE.SET");
  ASSERT_EQ(table.size(), 4 * kCostRecordSize);
  CostRecord added;
  DecodeCostRecord(reinterpret_cast<const std::uint8_t*>(table.data()) + 3 * kCostRecordSize,
                   &added);
  EXPECT_EQ(added.nodeKey, "2:230/5.0");
  EXPECT_EQ(added.systemName, "System 5");
  EXPECT_DOUBLE_EQ(added.dayRate, 3.00);
  EXPECT_DOUBLE_EQ(added.nightRate, 1.50);

  EXPECT_EQ(Text(33, 3, 14), " Final result ");
  EXPECT_EQ(Fore(33, 3), 1);
  EXPECT_EQ(Back(33, 3), 7);
  const struct {
    int y;
    std::string text;
  } rows[] = {
      {4, "Time covering ................. 5/3/1998 to 8/3/1998"},
      {5, "Number of Calls ............... 3"},
      {6, "Number of days ................ 4"},
      {7, "Total online time ............. 8.00 min"},
      {8, "Total sent bytes .............. 2.00 Mb"},
      {9, "Total received bytes .......... 5.00 Mb"},
      {13, "Average charge a day ................................... 4.56"},
      {14, "Average charge for 90 days ............................. 410.63"},
      {15, "Procentage of start cost in total charge ............... 6.8%"},
      {16, "Cost of Start Units when CONNECT "},
      {17, "Cost of Start Units when BUSY, NO ANSWER etc. "},
      {18, "Online time - DAY             : 6.00 min"},
      {19, "Online time - NIGHT           : 2.00 min"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Text(7, row.y, static_cast<int>(row.text.size())), row.text) << row.y;
    EXPECT_EQ(Fore(7, row.y), 0) << row.y;
    EXPECT_EQ(Back(7, row.y), 7) << row.y;
  }
  const char* charges[] = {"charge  : 0.75", "charge  : 0.50", "charge  : 15.00", "charge  : 2.00"};
  for (int i = 0; i < 4; ++i) {
    const std::string charge = charges[i];
    EXPECT_EQ(Text(54, 16 + i, 21), charge + std::string(21 - charge.size(), ' '));
    EXPECT_EQ(Fore(54, 16 + i), 15);
    EXPECT_EQ(Back(53, 16 + i), 1);
    EXPECT_EQ(Back(74, 16 + i), 1);
  }
  EXPECT_EQ(Text(7, 21, 62), "Total charge is " + std::string(40, '.') + " 18.25");
  EXPECT_EQ(Fore(7, 21), 15);
  EXPECT_EQ(Back(6, 21), 1);
  EXPECT_EQ(Back(75, 21), 1);
}

TEST_F(CalculationTest, StatisticsPageAfterThePass) {
  EXPECT_EQ(Calculate({Ext(scan::kDown)}), 1);
  EXPECT_EQ(TheRunState().menuPick, 3);  // only the Final result page moves it
  EXPECT_EQ(Text(34, 3, 12), " Statistics ");
  const struct {
    int y;
    std::string text;
  } rows[] = {
      {5, "You spent most time online in ............"},
      {6, "The procentage of daytime calls is 75.0% . "},
      {7, "Number of mail days ......................"},
      // The dots of a long day name reach column 50, where the count stands.
      {8, "Number of calls on  Saturday...............1"},
      {9, "Average number of calls per day .........."},
      {10, "Average received per day ................."},
      {11, "Average sent per day ....................."},
      {15, "Recorded times of CONNECTED .............. 3"},
      {16, "Recorded times of NOT CONNECTED .......... 2"},
      {17, "Procentage of NOT CONNECTED .............. 40.0%"},
      {18, "Average connect speed .................... 24000 bps"},
      {19, "Number of session handshake failure ...... 1"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Text(7, row.y, static_cast<int>(row.text.size())), row.text) << row.y;
  }
  const struct {
    int y;
    std::string value;
    int fore;
  } values[] = {
      {5, "EXPENSIVE day time", 4}, {6, "Expensive", 4}, {7, "3", 0}, {8, "1", 0}, {9, "1.0", 0},
      {10, "1666.7 Kb", 0},         {11, "666.7 Kb", 0},
  };
  for (const auto& v : values) {
    EXPECT_EQ(Text(50, v.y, static_cast<int>(v.value.size()) + 1), v.value + " ") << v.y;
    EXPECT_EQ(Fore(50, v.y), v.fore) << v.y;
    EXPECT_EQ(Back(50, v.y), 7) << v.y;
  }
  EXPECT_EQ(Text(7, 13, 39), "Conclusions from the FrontDoor log file");
  EXPECT_EQ(Fore(7, 13), 1);
  EXPECT_EQ(Text(30, 21, 21), "Total charge is 18.25");
  EXPECT_EQ(Fore(30, 21), 15);
  EXPECT_EQ(Back(30, 21), 1);
}

TEST_F(CalculationTest, NoticeComesFirstOverTheTitleFrame) {
  EXPECT_EQ(Calculate({}), 1);
  EXPECT_EQ(Text(36, 10, 8), " Notice ");
  EXPECT_EQ(Fore(36, 10), 4);
  EXPECT_EQ(Text(20, 11, 39), "Press Arrow Up or Down to study results");
  EXPECT_EQ(Fore(20, 11), 0);
  EXPECT_EQ(Text(20, 14, 29), "Press ESC return to Main Menu");
  EXPECT_EQ(Fore(20, 14), 8);
  EXPECT_EQ(Back(20, 14), 7);
  // The title frame lies below, and the log scan's progress window with its full bar stays
  // until the run ends.
  EXPECT_EQ(Text(28, 25, 25), "Dialfee, version 1.200 ml");
  EXPECT_EQ(Text(20, 20, 41), std::string(40, '\xdb') + " ");
  EXPECT_EQ(Fore(20, 20), 1);
  EXPECT_EQ(Back(20, 20), 1);
}

TEST_F(CalculationTest, RegistrationPromptComesUpDuringThePass) {
  EXPECT_EQ(Run(), 1);  // waiting in the day cost field
  EXPECT_EQ(Text(30, 5, 21), " Register BBS System ");
  EXPECT_EQ(Text(8, 16, 14), "Day Time Cost ");
  // The progress window below it shows its bottom edge on row 21.
  EXPECT_EQ(static_cast<unsigned char>(Text(18, 21, 1)[0]), 192);
  EXPECT_EQ(static_cast<unsigned char>(Text(61, 21, 1)[0]), 217);
}

TEST_F(CalculationTest, EscClosesEveryWindowOfTheRunAndReturns) {
  OpenWindow(1, 1, 10, 5, 7, 0, 1);  // a window of the caller stays
  EXPECT_EQ(Calculate({Ext(scan::kDown), "\x1b"}), -1);
  EXPECT_EQ(OpenWindowCount(), 1);
  EXPECT_EQ(KeysLeft(), 0u);
}

TEST_F(CalculationTest, EscUnderTheCalcSwitchEndsTheProgram) {
  TheRunState().switchWord = "CALC";
  EXPECT_EQ(Calculate({"\x1b"}), 0);
  for (int y = 1; y <= 25; ++y) EXPECT_EQ(Row(y), std::string(80, ' ')) << y;
}

TEST_F(CalculationTest, CalcSwitchWithoutConfigurationFileStopsWithItsOwnMessage) {
  TheRunState().switchWord = "CALC";
  std::remove("DIALFEE.CFG");
  PutText(30, 12, 14, 1, "left over");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Text(1, 1, 36), "ERROR - DIALFEE.CFG does not exist! ");
  EXPECT_EQ(Fore(1, 1), 12);
  EXPECT_EQ(Back(1, 1), 0);
  EXPECT_EQ(Text(1, 2, 54), "Run DIALFEE without switches - then run CONFIGURATION ");
  EXPECT_EQ(Fore(1, 2), 7);
  for (int y = 3; y <= 25; ++y) EXPECT_EQ(Row(y), std::string(80, ' ')) << y;
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 3);
  EXPECT_TRUE(CursorVisible());
  EXPECT_TRUE(handoverCalls.empty());
}

TEST_F(CalculationTest, MissingConfigurationRunsTheDialogFirst) {
  std::remove("DIALFEE.CFG");
  TheRunState().configured = false;
  EXPECT_EQ(Run(), 1);  // the first notice waits
  EXPECT_EQ(Text(21, 14, 39), " Running configuration before calculate");
  EXPECT_EQ(Fore(21, 14), 14);
  EXPECT_EQ(Back(20, 14), 4);
  EXPECT_TRUE(handoverCalls.empty());

  ResetScreenForTest();
  Keys("x");
  EXPECT_EQ(Run(), 1);  // the second notice waits
  EXPECT_EQ(Text(21, 14, 54), "You must complete configuration to succeed calculation");
  EXPECT_EQ(handoverCalls, (std::vector<std::string>{"configuration"}));

  // Both dialogs, then the run goes on whatever they did.
  handoverCalls.clear();
  ForgetCostTableIndex();
  Type({"x", "y", "\r", "\r", "\x1b"});
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(handoverCalls, (std::vector<std::string>{"configuration", "configuration"}));
}

TEST_F(CalculationTest, ConfiguredFalseAloneRunsTheDialogOnce) {
  TheRunState().configured = false;
  Type({"x", "\r", "\r", "\x1b"});
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(handoverCalls, (std::vector<std::string>{"configuration"}));
}

TEST_F(CalculationTest, EmptyOrCutHistoryEndsWithReadErrorBeforeAnyPrompt) {
  for (const std::string& bytes :
       {std::string(), HistoryBytes({Call(5, 12, 0, 2, 230, 5, 50)}) + "x"}) {
    ResetScreenForTest();
    dir->Write("OUTBOUND.HIS", bytes);
    Type({"\r", "\r"});
    const std::size_t keys = KeysLeft();
    EXPECT_EQ(Run(), 100) << bytes.size();
    EXPECT_EQ(KeysLeft(), keys);
    EXPECT_NE(Text(28, 25, 25), "Dialfee, version 1.200 ml");  // nothing drawn yet
  }
}

// The first record is not counted as a call, but its system is asked for as any other's:
// at rates 0 every later call to it would be priced at nothing.
TEST_F(CalculationTest, FirstRecordsSystemIsAskedForAndTheRecordNotCounted) {
  dir->Write("OUTBOUND.HIS", HistoryBytes({Call(5, 12, 0, 1, 1, 1, 50)}));
  Type({"4", "\r", "\r", Ext(scan::kUp)});
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Text(7, 4, 46), "Time covering ................. 5/3/1998 to   ");
  EXPECT_EQ(Text(7, 5, 34), "Number of Calls ............... 0 ");
  EXPECT_EQ(Text(7, 6, 34), "Number of days ................ 1 ");
  // One record: no start units for calls; its 60 s are priced at the day rate entered.
  EXPECT_EQ(Text(54, 16, 14), "charge  : 0.00");
  EXPECT_EQ(Text(7, 18, 61), "Online time - DAY             : 1.00 min       charge  : 4.00");
  const std::string table = dir->Read("DIALFEE.SET");
  ASSERT_EQ(table.size(), 4 * kCostRecordSize);
  CostRecord added;
  DecodeCostRecord(reinterpret_cast<const std::uint8_t*>(table.data()) + 3 * kCostRecordSize,
                   &added);
  EXPECT_EQ(added.nodeKey, "1:1/1.0");
  EXPECT_DOUBLE_EQ(added.dayRate, 4.00);
  EXPECT_DOUBLE_EQ(added.nightRate, 2.00);
}

// A history large enough to be priced in parts on worker threads where the run may use
// five processors or more (on a machine of fewer both runs stay on one thread): three systems
// missing from the table, the first record's, one first met at the last record of a part of
// 2,048 records, one at the next part's first, each called again in later parts. Each is
// asked for once, in record order, and both result pages and the table are those of the
// pass on one thread, to the last character.
TEST_F(CalculationTest, ThePassInPartsShowsThePagesOfThePassOnOneThread) {
  std::vector<HistoryRecord> calls;
  for (int i = 0; i < 400000; ++i) {
    std::uint16_t node = static_cast<std::uint16_t>(1 + i % 2);
    if (i == 0 || i == 2047 || i == 2048 || i % 997 == 0)
      node = static_cast<std::uint16_t>(5 + i % 3);
    const std::uint16_t net = node <= 2 ? 238 : 230;
    calls.push_back(Call(1 + i / 16000 % 28, i % 24, i % 60, 2, net, node,
                         static_cast<std::uint16_t>(30 + i % 700)));
  }
  dir->Write("DIALFEE.SET",
             CostTableBytes({System("2:238/1.0", 0.37, 0.11), System("2:238/2.0", 1.13, 0.29)}));
  ASSERT_EQ(calls[2047].node, 6);
  ASSERT_EQ(calls[2048].node, 7);
  const std::string table = dir->Read("DIALFEE.SET");
  dir->Write("OUTBOUND.HIS", HistoryBytes(calls));
  for (const int page : {scan::kUp, scan::kDown}) {
    SCOPED_TRACE(page == scan::kUp ? "final result" : "statistics");
    std::vector<std::string> screens[2];
    std::string tables[2];
    for (int inParts = 0; inParts < 2; ++inParts) {
      dir->Write("DIALFEE.SET", table);
      TheRunState().unregisteredCalls = {};
      Type({"1.5", "\r", "0.6", "\r", "0.25", "\r", "0.125", "\r", "3.1", "\r", "0.9", "\r",
            Ext(page)});
      int status = 0;
      if (inParts == 0) {
        OnOneProcessor([&] { status = Run(); });
      } else {
        status = Run();
      }
      EXPECT_EQ(status, 1);
      for (int y = 1; y <= 25; ++y) screens[inParts].push_back(Row(y));
      tables[inParts] = dir->Read("DIALFEE.SET");
    }
    EXPECT_EQ(tables[0].size(), table.size() + 3 * kCostRecordSize);
    EXPECT_EQ(tables[1], tables[0]);
    EXPECT_EQ(screens[1], screens[0]);
  }
  // The rates entered price the calls: not a page of nothing.
  EXPECT_NE(Row(21).find("Total charge is"), std::string::npos);
}

}  // namespace
