// The result pages drawn from given totals, the rating word, and the keys of the pages:
// paging, saving and printing through the report engine, the printer notices and ESC.
#include "calc/result_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailer/log_scan.h"
#include "printer/printer.h"
#include "run/run_state.h"
#include "screen/screen.h"
#include "tests/support/test_support.h"

namespace {

// Drives the result pages with typed keys and reads back the screen, the window count and the
// report calls. Totals pass through FinishPass to become PassResults, which a test either hands
// straight to a draw function or runs through ShowResults by way of Show. The report engine and
// the printer are replaced by two plain functions that share the globals below with the fixture,
// so SetUp must reset these before a test runs. A run whose keys are used up stops where the
// program would wait for the next one, and the screen as it stood there is then checked.
struct ReportCall {
  bool endAfterReport;
  bool reportToPrinter;
  int windows;
  std::vector<std::string> rows;  ///< rows 10 to 16, columns 15 to 65, as the call saw them
};
// Global because FakeRunReport is a plain function and cannot reach the fixture. It holds the
// calls in the order they were made, and SetUp empties it.
std::vector<ReportCall> reports;

// Makes the fake report fail, but just for print jobs: a report to the file still succeeds while
// this is true.
bool printerRefuses = false;

// Takes its record before it clears the screen, so the rows show the green notice as it stood when
// the report began. The flags are copied at the same moment because a later report overwrites
// them.
bool FakeRunReport() {
  ReportCall call{
      TheRunState().endAfterReport, TheRunState().reportToPrinter, OpenWindowCount(), {}};
  // Columns 15 to 65 are 51 characters, the width of the green notice. So rows[i] is screen row 10
  // + i and offset n in it is screen column 15 + n.
  for (int y = 10; y <= 16; ++y) call.rows.push_back(ScreenText(15, y, 51));
  reports.push_back(call);
  ClearScreen();  // the report engine leaves a cleared screen behind
  return !(call.reportToPrinter && printerRefuses);
}

// Handed out as the printer's state. 0 lets a report run; 1 to 4 pick one of the printer notices
// instead.
int printerStatus = 0;
int FakePrinterState() { return printerStatus; }

// Gives the tests fixed prices, a known set of totals and faked calls, with helpers that run the
// pages on them. A test changes log, reducedDayCalls or the settings before it builds its results,
// since Results reads them at that moment.
class ResultPagesTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    calls.report = FakeRunReport;
    calls.printerState = FakePrinterState;
    reports.clear();
    printerStatus = 0;
    printerRefuses = false;
    TheSettings().startUnitCost = 0.25;
    // 7 lies outside the 0 to 6 that the Statistics page accepts, so the reduced day row stays
    // hidden unless a test sets a weekday.
    TheSettings().reducedDay = 7;
    TheSettings().reducedDayName = "n/a";
  }

  /// Totals of a run from 1 to 31 March 1998.
  static CalcTotals MarchTotals() {
    CalcTotals t;
    // One less than recordsCounted, so a mix-up of the two shows in the charges: 99 calls at 0.25
    // cost 24.75, while 100 would cost 25.00.
    t.callCount = 99;
    t.recordsCounted = 100;
    t.mailDays = 20;
    t.daySeconds = 6000;
    t.nightSeconds = 3000;
    t.totalSeconds = 9000;
    t.sentTotal = 1234567;
    t.receivedTotal = 7654321;
    t.dayCharge = 100;
    t.nightCharge = 20.25;
    t.firstDate = Date{1, 3, 1998};
    t.lastDate = Date{31, 3, 1998};
    FinishTotals(&t);
    return t;
  }

  // The March totals with other online times. totalSeconds is a field of its own and has to be set
  // along with the two parts, or the day share would be taken from a sum that does not match them.
  static CalcTotals Seconds(std::uint32_t day, std::uint32_t night) {
    CalcTotals t = MarchTotals();
    t.daySeconds = day;
    t.nightSeconds = night;
    t.totalSeconds = day + night;
    return t;
  }

  /// The results of a pass with these totals and the fixture's log counts.
  PassResults Results(const CalcTotals& totals) const {
    return FinishPass(totals, log, reducedDayCalls, TheSettings().startUnitCost);
  }

  /// Types each key as its own burst, so that a flush drops none of the later ones.
  int Show(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) Keys(key);
    // Worked out before the loop starts, so whatever a report changes in the run state during the
    // loop cannot reach these figures.
    const PassResults results = Results(MarchTotals());
    // The status tells how the run stopped: -1 when ShowResults returned, 1 when it wanted a key
    // and none was left, 0 when the program was ended. With 0 as the window count at the start,
    // ESC also closes windows that an earlier Show in the same test left open.
    return ExitStatusOf([&] { ShowResults(results, 0, calls); });
  }

  // The cast is needed because char may be signed: frame character 218 would otherwise come back
  // as -38.
  int Code(int x, int y) const { return static_cast<unsigned char>(Text(x, y, 1)[0]); }

  // Checks the screen alone, not the window count, so it also holds when the box lies over the
  // title frame.
  void ExpectNoticeBox() {
    EXPECT_EQ(Text(36, 10, 8), " Notice ");
    EXPECT_EQ(Text(20, 11, 39), "Press Arrow Up or Down to study results");
    EXPECT_EQ(Text(20, 12, 33), "Press F2 to save result to a file");
    EXPECT_EQ(Fore(20, 12), 8);
    EXPECT_EQ(Text(20, 13, 25), "Press F9 to print results");
    EXPECT_EQ(Text(20, 14, 29), "Press ESC return to Main Menu");
    EXPECT_EQ(Code(17, 10), 218);  // single frame, red on light grey
    EXPECT_EQ(Fore(17, 10), 4);
    EXPECT_EQ(Back(17, 10), 7);
    EXPECT_EQ(Code(63, 15), 217);
  }

  LogCounts log;
  std::int32_t reducedDayCalls = 0;
  ResultPageCalls calls;  ///< the report and the printer faked
};

// A key of 0 marks an extended key, and just then does the scan code count. Both halves of the
// table matter: 27 as a key leaves, while 27 as a scan code is an unknown key that brings the
// notice.
TEST(ResultKeyTest, KeysDecodeToActions) {
  const struct {
    int key, scan;
    ResultAction action;
  } cases[] = {
      {27, 0, ResultAction::kLeave},
      {'a', 0, ResultAction::kNotice},
      {13, 0, ResultAction::kNotice},
      {0, scan::kUp, ResultAction::kFinalPage},
      {0, scan::kPgUp, ResultAction::kFinalPage},
      {0, scan::kLeft, ResultAction::kFinalPage},
      {0, scan::kDown, ResultAction::kStatisticsPage},
      {0, scan::kPgDn, ResultAction::kStatisticsPage},
      {0, scan::kRight, ResultAction::kStatisticsPage},
      {0, scan::kF2, ResultAction::kSaveToFile},
      {0, scan::kF9, ResultAction::kPrint},
      {0, scan::kF1, ResultAction::kNotice},
      {0, scan::kHome, ResultAction::kNotice},
      {0, 27, ResultAction::kNotice},  // an extended code 27 is not ESC
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeResultKey(c.key, c.scan), c.action) << c.key << " " << c.scan;
  }
}

TEST_F(ResultPagesTest, FinalResultPageChargesAndFrame) {
  // 20 failed calls at 0.25 add 5.00 to the charges. The total is then 24.75 + 5.00 + 100.00 +
  // 20.25 = 150.00.
  log.failedCalls = 20;
  DrawFinalResultPage(Results(MarchTotals()));
  EXPECT_EQ(Text(7, 4, 53), "Time covering ................. 1/3/1998 to 31/3/1998");
  EXPECT_EQ(Text(7, 6, 35), "Number of days ................ 31 ");
  EXPECT_EQ(Text(7, 7, 42), "Total online time ............. 150.00 min");
  EXPECT_EQ(Text(7, 8, 39), "Total sent bytes .............. 1.23 Mb");
  EXPECT_EQ(Text(7, 9, 39), "Total received bytes .......... 7.65 Mb");
  // 150.00 over the 31 days from 1 to 31 March is 4.8387. The 90 day figure is built on the
  // unrounded average and gives 435.48; the rounded 4.84 would give 435.60.
  EXPECT_EQ(Text(7, 13, 61), "Average charge a day ................................... 4.84");
  EXPECT_EQ(Text(7, 14, 63), "Average charge for 90 days ............................. 435.48");
  // Both kinds of start cost count here: (24.75 + 5.00) / 150.00 is 19.83 per cent.
  EXPECT_EQ(Text(7, 15, 62), "Procentage of start cost in total charge ............... 19.8%");
  EXPECT_EQ(Text(54, 16, 15), "charge  : 24.75");
  EXPECT_EQ(Text(54, 17, 14), "charge  : 5.00");
  EXPECT_EQ(Text(54, 18, 16), "charge  : 100.00");
  EXPECT_EQ(Text(54, 19, 15), "charge  : 20.25");
  EXPECT_EQ(Text(7, 18, 42), "Online time - DAY             : 100.00 min");
  EXPECT_EQ(Text(7, 19, 41), "Online time - NIGHT           : 50.00 min");
  EXPECT_EQ(Text(7, 21, 63), "Total charge is " + std::string(40, '.') + " 150.00");

  // The charge block is blue from column 53 to 74 and no further.
  EXPECT_EQ(Back(52, 17), 7);
  EXPECT_EQ(Back(53, 17), 1);
  EXPECT_EQ(Back(74, 19), 1);
  EXPECT_EQ(Back(75, 19), 7);
  EXPECT_EQ(Back(53, 15), 7);
  EXPECT_EQ(Back(53, 20), 7);

  // The rules, the heading between them and the line that joins the frame.
  for (int y : {10, 12}) {
    // The rules run from column 6 to 75 and must leave the window's own frame in columns 5 and 76
    // whole. Row 20 differs: there the joints replace the frame characters.
    EXPECT_EQ(Code(5, y), 179) << y;
    EXPECT_EQ(Text(6, y, 70), std::string(70, '\xc4')) << y;
    EXPECT_EQ(Fore(6, y), 1) << y;
    EXPECT_EQ(Code(76, y), 179) << y;
  }
  EXPECT_EQ(Text(7, 11, 17), "Telephone charges");
  EXPECT_EQ(Fore(7, 11), 1);
  EXPECT_EQ(Text(5, 20, 72), "\xc3" + std::string(70, '\xc4') + "\xb4");
  EXPECT_EQ(Fore(5, 20), 1);
  EXPECT_EQ(Back(40, 20), 7);
  EXPECT_EQ(Back(6, 21), 1);
  EXPECT_EQ(Back(75, 21), 1);
  EXPECT_EQ(Code(5, 21), 179);
  EXPECT_EQ(Back(5, 21), 7);
  EXPECT_EQ(Code(5, 3), 218);
  EXPECT_EQ(Code(76, 22), 217);
  EXPECT_EQ(OpenWindowCount(), 1);
}

// The bands use a strict "greater than", so a share of exactly 25, 45 or 75 stays in the lower
// band. The seconds of a case add up to 1000, so one second moves the share by 0.1: 250 of 1000 is
// 25.0 and "Very Good", 251 is 25.1 and "Acceptable". The last case has no seconds and must give
// 0.0.
TEST_F(ResultPagesTest, RatingWordAtTheEdgesOfItsBands) {
  const struct {
    std::uint32_t day, night;
    const char* share;
    const char* word;
    int fore;
    bool blink;
  } cases[] = {
      {250, 750, "25.0", "Very Good", 0, false},  {251, 749, "25.1", "Acceptable", 0, false},
      {450, 550, "45.0", "Acceptable", 0, false}, {451, 549, "45.1", "Expensive", 4, false},
      {750, 250, "75.0", "Expensive", 4, false},  {751, 249, "75.1", "Very expensive", 4, true},
      {0, 0, "0.0", "Very Good", 0, false},  // no seconds at all
  };
  for (const auto& c : cases) {
    ResetScreenForTest();
    DrawStatisticsPage(Results(Seconds(c.day, c.night)));
    const std::string text = std::string("The procentage of daytime calls is ") + c.share + "% . ";
    EXPECT_EQ(Text(7, 6, static_cast<int>(text.size())), text) << c.share;
    const std::string word = c.word;
    // Fifteen columns are compared, with blanks after the word, so that leftovers behind a short
    // word would be noticed.
    EXPECT_EQ(Text(50, 6, 15), word + std::string(15 - word.size(), ' ')) << c.share;
    EXPECT_EQ(Fore(50, 6), c.fore) << c.share;
    EXPECT_EQ(Blink(50, 6), c.blink) << c.share;
    EXPECT_EQ(Back(50, 6), 7) << c.share;
  }
  // Printed with one decimal this share would read 75.0, yet it rates as above 75: the rating uses
  // the unrounded value.
  EXPECT_EQ(RatingOf(75.0000001).word, "Very expensive");
  EXPECT_EQ(RatingOf(25).word, "Very Good");
}

// Day time has to be strictly longer to be called expensive, so a tie at 500 seconds goes to the
// night and 501 against 500 tips it.
TEST_F(ResultPagesTest, EqualSecondsAreCheapNightTime) {
  DrawStatisticsPage(Results(Seconds(500, 500)));
  EXPECT_EQ(Text(50, 5, 19), "CHEAP night time   ");
  EXPECT_EQ(Fore(50, 5), 0);
  ResetScreenForTest();
  DrawStatisticsPage(Results(Seconds(501, 500)));
  EXPECT_EQ(Text(50, 5, 19), "EXPENSIVE day time ");
  EXPECT_EQ(Fore(50, 5), 4);
}

TEST_F(ResultPagesTest, ReducedDayRowOnlyForAWeekday) {
  reducedDayCalls = 12;
  DrawStatisticsPage(Results(MarchTotals()));
  // The row is left blank and the rows below keep their places; the average number of calls stays
  // on row 9 either way.
  EXPECT_EQ(Text(6, 8, 70), std::string(70, ' '));
  EXPECT_EQ(Back(7, 8), 7);
  EXPECT_EQ(Text(7, 9, 42), "Average number of calls per day ..........");

  ResetScreenForTest();
  // 0 is a valid weekday here, the low end of the range, and must not be taken for "no reduced
  // day".
  TheSettings().reducedDay = 0;
  TheSettings().reducedDayName = "Monday";
  DrawStatisticsPage(Results(MarchTotals()));
  EXPECT_EQ(Text(7, 8, 42), "Number of calls on  Monday................");
  EXPECT_EQ(Text(50, 8, 3), "12 ");
}

TEST_F(ResultPagesTest, StatisticsWithoutConnectionsAndWithoutMailDays) {
  log.failedCalls = 2;
  CalcTotals t = MarchTotals();
  // The three averages per day have no days to divide by and must come out as 0.0.
  t.mailDays = 0;
  DrawStatisticsPage(Results(t));
  EXPECT_EQ(Text(50, 7, 2), "0 ");
  EXPECT_EQ(Text(50, 9, 4), "0.0 ");
  EXPECT_EQ(Text(50, 10, 7), "0.0 Kb ");
  EXPECT_EQ(Text(50, 11, 7), "0.0 Kb ");
  EXPECT_EQ(Text(7, 15, 45), "Recorded times of CONNECTED .............. 0 ");
  EXPECT_EQ(Text(7, 16, 45), "Recorded times of NOT CONNECTED .......... 2 ");
  // With no connection the divisor is 1: 2 / (1 + 2).
  EXPECT_EQ(Text(7, 17, 49), "Procentage of NOT CONNECTED .............. 66.7% ");
  EXPECT_EQ(Text(7, 18, 49), "Average connect speed .................... 0 bps ");
  EXPECT_EQ(Text(7, 19, 45), "Number of session handshake failure ...... 0 ");
  EXPECT_EQ(Text(29, 21, 22), "Total charge is 145.50");  // 24.75 + 0.50 + 100 + 20.25
}

TEST_F(ResultPagesTest, NoticeFirstThenEscLeavesWithNoWindowOpen) {
  EXPECT_EQ(Show({}), 1);  // the first notice waits for a key
  ExpectNoticeBox();
  // One ESC is enough: the wait that closes the notice leaves the key in place, and the loop then
  // reads it as its action.
  EXPECT_EQ(Show({"\x1b"}), -1);
  EXPECT_EQ(OpenWindowCount(), 0);
}

TEST_F(ResultPagesTest, PagesWaitForAKeyThatThenActs) {
  // Down shows Statistics; Up there closes it and shows the Final result; Esc there leaves.
  EXPECT_EQ(Show({Ext(scan::kDown), Ext(scan::kUp)}), 1);
  EXPECT_EQ(Text(33, 3, 14), " Final result ");
  EXPECT_EQ(OpenWindowCount(), 1);
  // The Final result page sets the menu pick to 6; the Statistics page leaves it alone.
  EXPECT_EQ(TheRunState().menuPick, 6);
  EXPECT_EQ(Show({Ext(scan::kRight), "\x1b"}), -1);
  EXPECT_EQ(OpenWindowCount(), 0);
}

TEST_F(ResultPagesTest, OtherKeysBringTheNoticeBack) {
  for (const std::string& key : {std::string("a"), Ext(scan::kF5), std::string("\r")}) {
    // The run before ended with its notice box still open, so without a reset the window count
    // would grow with the cases.
    ResetScreenForTest();
    EXPECT_EQ(Show({Ext(scan::kDown), key}), 1) << key.size();
    ExpectNoticeBox();
    EXPECT_EQ(OpenWindowCount(), 1);
    EXPECT_TRUE(reports.empty());
  }
}

TEST_F(ResultPagesTest, F2SavesThroughTheReportAndReturnsToTheNotice) {
  // Both flags start out true so that the checks below prove they are cleared before the report
  // runs.
  TheRunState().endAfterReport = true;
  TheRunState().reportToPrinter = true;
  EXPECT_EQ(Show({"x", Ext(scan::kF2)}), 1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_FALSE(reports[0].endAfterReport);
  EXPECT_FALSE(reports[0].reportToPrinter);
  // Just the green notice is open: the notice box was closed before the report began.
  EXPECT_EQ(reports[0].windows, 1);
  const std::vector<std::string>& rows = reports[0].rows;
  EXPECT_EQ(rows[0].substr(0, 1), "\xda");
  // Centred text starts at column 40 less half its length, rounded down. These 13 characters start
  // at 40 - 6 = 34, which is offset 19 in a row that begins at column 15.
  EXPECT_EQ(rows[0].substr(19, 13), " N o t i c e ");
  EXPECT_EQ(rows[2].substr(3, 41), "Results are currently being saved in your");
  EXPECT_EQ(rows[3].substr(3, 18), "default directory.");
  EXPECT_EQ(rows[4].substr(3, 41), "Find results in the file \"FDRESULT.TXT\"  ");
  // The lower left corner on row 16, where the notice for saving ends; the one for printing ends a
  // row higher.
  EXPECT_EQ(rows[6].substr(0, 1), "\xc0");
  // Back on the title frame with the notice box, which stays until the next key.
  ExpectNoticeBox();
  EXPECT_EQ(Text(28, 25, 25), "Dialfee, version 1.200 ml");
  EXPECT_EQ(Code(2, 2), 176);
  EXPECT_EQ(OpenWindowCount(), 1);
}

TEST_F(ResultPagesTest, TheGreenNoticeStaysASecondAfterTheReport) {
  struct Seen {
    std::size_t reportsMade;
    std::string notice;
    int shade;
  };
  std::vector<Seen> seen;
  const struct {
    int key;
    int column;
    std::string text;
  } cases[] = {
      {scan::kF2, 18, "Results are currently being saved in your"},
      {scan::kF9, 21, "Results are currently being calculated "},
  };
  for (const auto& c : cases) {
    ResetScreenForTest();
    reports.clear();
    delays.clear();
    seen.clear();
    const int length = static_cast<int>(c.text.size());
    TestOs().time.delay = [&](int ms) {
      delays.push_back(ms);
      seen.push_back({reports.size(), Text(c.column, 12, length), Code(2, 2)});
    };
    EXPECT_EQ(Show({"x", Ext(c.key)}), 1) << c.key;
    // The wait comes after the report, with the notice on the title frame again.
    EXPECT_EQ(delays, std::vector<int>{1000}) << c.key;
    ASSERT_EQ(seen.size(), 1u) << c.key;
    EXPECT_EQ(seen[0].reportsMade, 1u) << c.key;
    EXPECT_EQ(seen[0].notice, c.text) << c.key;
    EXPECT_EQ(seen[0].shade, 176) << c.key;
    ExpectNoticeBox();
  }
}

TEST_F(ResultPagesTest, AReportDoesNotChangeTheFiguresOnThePages) {
  TheSettings().reducedDay = 5;
  TheSettings().reducedDayName = "Saturday";
  log.connectedCalls = 7;
  reducedDayCalls = 3;
  // The report counts the log again, finding more.
  TheSettings().logFile = "FD.LOG";
  std::string log99;
  for (int i = 0; i < 99; ++i) log99 += "+ 14:23:11  CONNECT 2400/X\r\n";
  dir->Write("FD.LOG", log99);
  calls.report = [] { return ScanLogBatch().connectedCalls == 99; };
  EXPECT_EQ(Show({"x", Ext(scan::kF2), Ext(scan::kDown)}), 1);
  EXPECT_EQ(Text(7, 15, 44), "Recorded times of CONNECTED .............. 7");
  EXPECT_EQ(Text(50, 8, 2), "3 ");
}

TEST_F(ResultPagesTest, F9WithAReadyPrinterPrintsAndF2ThenWritesTheFile) {
  EXPECT_EQ(Show({"x", Ext(scan::kF9), Ext(scan::kF2), "\x1b"}), -1);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_TRUE(reports[0].reportToPrinter);
  EXPECT_FALSE(reports[0].endAfterReport);
  EXPECT_FALSE(reports[1].reportToPrinter);
  const std::vector<std::string>& rows = reports[0].rows;
  EXPECT_EQ(rows[0].substr(19, 13), " N o t i c e ");
  // Centred: "Results are currently being calculated " (39) from column 21.
  EXPECT_EQ(rows[2].substr(6, 39), "Results are currently being calculated ");
  EXPECT_EQ(rows[3].substr(14, 23), "Wait - just a second - ");
  EXPECT_EQ(rows[5].substr(0, 1), "\xc0");  // the window ends on row 15
  // The second report starts with as many windows as the first, so the notice box left open after
  // F9 was closed before F2 opened its own.
  EXPECT_EQ(reports[0].windows, reports[1].windows);
  EXPECT_EQ(OpenWindowCount(), 0);
}

TEST_F(ResultPagesTest, PrinterNotReadyShowsItsNoticeAndPrintsNothing) {
  const std::string noCommand =
      "dialfee: no print command 'lp' found; install cups-client (or a spooler that provides "
      "lp)\n";
  const struct {
    int status;
    int column;
    std::string text;
    std::string closing;  ///< what the end of the run then prints on standard error
  } cases[] = {
      {1, 30, "  PRINTER NOT READY  ", ""},
      {2, 20, " PRINTER NOT READY - Printer is off line ", ""},
      {3, 22, " PRINTER NOT READY - Printer is busy ", ""},
      {4, 23, " PRINTER MISSING - Unknown problem ", noCommand},
  };
  const std::string inputEnded = "dialfee: input ended while waiting for a key\n";
  for (const auto& c : cases) {
    ResetScreenForTest();
    printerStatus = c.status;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Show({"x", Ext(scan::kF9)}), 1) << c.status;  // the printer notice waits
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.closing + inputEnded) << c.status;
    ResetPrinter();  // a new run
    const int length = static_cast<int>(c.text.size());
    EXPECT_EQ(Text(c.column + 1, 14, length), c.text) << c.status;
    EXPECT_EQ(Fore(c.column + 1, 14), 14) << c.status;
    EXPECT_EQ(Back(c.column, 13), 4) << c.status;
    EXPECT_EQ(Back(c.column + length + 1, 15), 4) << c.status;
    EXPECT_EQ(Back(c.column + length + 2, 14), 0) << c.status;  // title frame beside it
    EXPECT_EQ(Code(c.column - 1, 14), 176) << c.status;
    EXPECT_TRUE(reports.empty());

    // A key closes it; the title frame and the notice box follow. F9 again says nothing
    // new at the end.
    ResetScreenForTest();
    testing::internal::CaptureStderr();
    EXPECT_EQ(Show({"x", Ext(scan::kF9), "y", Ext(scan::kF9), "y"}), 1) << c.status;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.closing + inputEnded) << c.status;
    ExpectNoticeBox();
    EXPECT_EQ(Code(2, 2), 176);
    ResetPrinter();
  }
}

TEST_F(ResultPagesTest, ARefusedPrintJobShowsThePrinterBoxAndTheResultsStay) {
  // The printer reports ready, so the job is started and fails only then; the box is the one for
  // status 4, at column 23.
  printerRefuses = true;
  EXPECT_EQ(Show({"x", Ext(scan::kF9)}), 1);  // the printer box waits for a key
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].reportToPrinter);
  EXPECT_EQ(Text(24, 14, 35), " PRINTER MISSING - Unknown problem ");
  EXPECT_EQ(Fore(24, 14), 14);
  EXPECT_EQ(Back(23, 13), 4);
  EXPECT_EQ(Code(22, 14), 176);  // over the title frame

  // A key brings the notice box back, and the pages still show the results.
  ResetScreenForTest();
  EXPECT_EQ(Show({"x", Ext(scan::kF9), "y"}), 1);
  ExpectNoticeBox();
  ResetScreenForTest();
  EXPECT_EQ(Show({"x", Ext(scan::kF9), "y", Ext(scan::kUp)}), 1);
  EXPECT_EQ(Text(7, 5, 34), "Number of Calls ............... 99");
  // 145.00 and not 150.00, because no failed calls are set here: 24.75 + 0.00 + 100.00 + 20.25.
  EXPECT_EQ(Text(7, 21, 63), "Total charge is " + std::string(40, '.') + " 145.00");
}

TEST_F(ResultPagesTest, RepeatedReportsKeepTheWindowStackFlat) {
  std::vector<std::string> keys = {"x"};
  // Six saves and six prints in turn, so that both kinds follow a notice box left by the other.
  for (int i = 0; i < 12; ++i) keys.push_back(Ext(i % 2 == 0 ? scan::kF2 : scan::kF9));
  // A page and another notice now open and close above the box that the last print left. The final
  // F2 must still find that box on top and close it.
  for (const std::string& key : {Ext(scan::kUp), std::string("a"), Ext(scan::kF2)}) {
    keys.push_back(key);
  }
  keys.push_back("\x1b");
  EXPECT_EQ(Show(keys), -1);
  // Twelve from the loop and one from the F2 after it; Up and "a" make no report.
  ASSERT_EQ(reports.size(), 13u);
  for (const ReportCall& call : reports) EXPECT_EQ(call.windows, 1);
  EXPECT_EQ(OpenWindowCount(), 0);
}

TEST_F(ResultPagesTest, EscUnderTheCalcSwitchEndsTheProgram) {
  TheRunState().switchWord = "CALC";
  // Status 0 instead of -1: the program is ended and ShowResults does not return. Row 3, which
  // held the title of the Final result page, must be blank by then.
  EXPECT_EQ(Show({Ext(scan::kUp), "\x1b"}), 0);
  EXPECT_EQ(Row(3), std::string(80, ' '));
}

}  // namespace
