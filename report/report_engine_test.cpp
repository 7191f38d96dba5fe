// The report engine over small files: its checks, the batch pass (missing systems, node
// mode), the choice of output and how each run ends.
#include "report/report_engine.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/dospath.h"
#include "core/process.h"
#include "core/processors.h"
#include "costtable/cost_table.h"
#include "netmail/message_writer.h"
#include "printer/printer.h"
#include "run/run_state.h"
#include "tests/support/record_fixtures.h"
#include "tests/support/test_support.h"

namespace {

using fixtures::Call;
using fixtures::CostTableBytes;
using fixtures::HistoryBytes;
using fixtures::LogLine;
using fixtures::System;

// Each test writes its history, runs RunReport under ExitStatusOf and then looks at the files, the
// screen, the run state and the results kept in last. SetUp provides two registered systems and a
// log, so a test needs to set only what it changes.
class ReportEngineTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    Settings& s = TheSettings();
    s = fixtures::CalculationSettings();
    s.reducedDay = 7;
    s.netmailDir = "NETMAIL\\";
    s.mailZone = 2;
    s.mailNet = 236;
    s.mailNode = 100;
    dir->Write("DIALFEE.SET", CostTableBytes({System("2:236/100.0", 2.00, 1.00),
                                              System("2:236/200.0", 0.60, 0.30)}));
    // Gives two connected calls with speeds adding up to 28800 + 14400 = 43200, two failed dials
    // (BUSY and NO ANSWER) and one handshake failure.
    dir->Write("FD.LOG", LogLine("CONNECT 28800/ARQ") + LogLine("CONNECT 14400/V42") +
                             LogLine("BUSY") + LogLine("NO ANSWER") +
                             LogLine("Session handshake failure"));
  }
  void History(const std::vector<HistoryRecord>& records) {
    dir->Write("OUTBOUND.HIS", HistoryBytes(records));
  }
  /// The real outputs with node results and the CostWatch check faked (their own tests
  /// cover them); every output keeps the results it is handed in last.
  ReportOutputs Outputs() {
    // Starts from the real outputs, so that the mail and text tests go through the real writers.
    // The reported hook stays unset, which RunReport allows.
    ReportOutputs outputs = DefaultReportOutputs();
    outputs.nodeResults = [this](const PassResults& r) {
      last = r;
      hookCalls.push_back("node");
    };
    outputs.costWatchCheck = [this](const PassResults& r, const std::function<void()>&) {
      last = r;
      hookCalls.push_back("costwatch");
    };
    // The capture copies the real function before the assignment replaces it. Calling
    // outputs.netmailReport inside the lambda instead would make it call itself.
    outputs.netmailReport = [this, real = outputs.netmailReport](const PassResults& r) {
      last = r;
      return real(r);
    };
    outputs.resultsText = [this, real = outputs.resultsText](const PassResults& r) {
      last = r;
      return real(r);
    };
    return outputs;
  }
  // Gives -1 when RunReport came back to its caller, otherwise the status with which the program
  // ended.
  int Report(const ReportOutputs& outputs) {
    return ExitStatusOf([&outputs] { RunReport(outputs); });
  }
  int Report() { return Report(Outputs()); }
  /// RunReport for a caller that wants it back (the result pages' F2).
  int ReportAndReturn(const ReportOutputs& outputs) {
    // Without this RunReport would end the program after the text. It does not hold back a run
    // with mail due, which ends in either case.
    TheRunState().endAfterReport = false;
    return Report(outputs);
  }
  int ReportAndReturn() { return ReportAndReturn(Outputs()); }

  std::vector<std::string> hookCalls;
  PassResults last;
};

// The first record is priced but not counted, so four records give three calls. Durations round up
// to whole minutes: by day 60 + 60 = 120 seconds cost 2.00 + 0.60, by night 60 + 120 = 180 seconds
// cost 1.00 + 2 * 0.30. Three start units of 0.25 for the calls and two for the failed dials bring
// the total to 2.60 + 1.60 + 0.75 + 0.50 = 5.45.
TEST_F(ReportEngineTest, PricesEveryRecordAndCountsAllButTheFirstAsCalls) {
  History({Call(5, 3, 1998, 12, 0, 2, 236, 100, 50),   // day, 1 min at 2.00
           Call(5, 3, 1998, 20, 0, 2, 236, 100, 50),   // night, 1 min at 1.00
           Call(6, 3, 1998, 8, 0, 2, 236, 200, 110),   // 8.00 is night: 2 min at 0.30
           Call(6, 3, 1998, 8, 1, 2, 236, 200, 50)});  // day: 1 min at 0.60
  ASSERT_EQ(ReportAndReturn(), -1);
  const PassResults& r = last;
  EXPECT_EQ(r.totals.callCount, 3);
  EXPECT_EQ(r.totals.mailDays, 2);
  EXPECT_EQ(r.totals.daySeconds, 120u);
  EXPECT_EQ(r.totals.nightSeconds, 180u);
  EXPECT_EQ(r.totals.totalSeconds, 300u);
  EXPECT_NEAR(r.totals.dayCharge, 2.60, 1e-9);
  EXPECT_NEAR(r.totals.nightCharge, 1.60, 1e-9);
  EXPECT_EQ(r.totals.firstDateText, "5/3/1998");
  EXPECT_EQ(r.totals.lastDateText, "6/3/1998");
  EXPECT_EQ(r.log.connectedCalls, 2);
  EXPECT_EQ(r.log.failedCalls, 2);
  EXPECT_EQ(r.log.speedSum, 43200);
  EXPECT_EQ(r.log.handshakeFailures, 1);
  EXPECT_NEAR(r.derived.connectStartCost, 0.75, 1e-9);
  EXPECT_NEAR(r.derived.failedStartCost, 0.50, 1e-9);
  EXPECT_NEAR(r.derived.totalCharge, 5.45, 1e-9);
  EXPECT_EQ(r.derived.days, 2);
  EXPECT_TRUE(TheRunState().costTableComplete);
  EXPECT_TRUE(dir->Exists("FDRESULT.TXT"));
  EXPECT_TRUE(hookCalls.empty());
}

// The rates carried over are the pair of the last registered system, and each call then picks day
// or night by its own time. Here that gives 0 + 2.00 + 2.00 by day and 1.00 by night.
TEST_F(ReportEngineTest, AMissingSystemIsPricedWithTheRatesOfTheCallBefore) {
  History({Call(5, 3, 1998, 12, 0, 2, 999, 1, 50),    // unknown first: rates 0
           Call(5, 3, 1998, 12, 5, 2, 236, 100, 50),  // 2.00
           Call(5, 3, 1998, 13, 5, 2, 999, 2, 50),    // unknown: day rate 2.00 again
           Call(5, 3, 1998, 21, 0, 2, 999, 3, 50)});  // unknown: night rate 1.00
  ASSERT_EQ(ReportAndReturn(), -1);
  const PassResults& r = last;
  EXPECT_NEAR(r.totals.dayCharge, 4.00, 1e-9);
  EXPECT_NEAR(r.totals.nightCharge, 1.00, 1e-9);
  const RunState& state = TheRunState();
  EXPECT_FALSE(state.costTableComplete);
  // The list is filled from slot 1 in the order of the history. Hours and minutes have no leading
  // zero, so 13:05 is written 13:5.
  EXPECT_EQ(state.unregisteredCalls[1], "! 5/3/1998-12:0   2:999/1.0 System 1");
  EXPECT_EQ(state.unregisteredCalls[2], "! 5/3/1998-13:5   2:999/2.0 System 2");
  EXPECT_EQ(state.unregisteredCalls[3], "! 5/3/1998-21:0   2:999/3.0 System 3");
  EXPECT_TRUE(state.unregisteredCalls[4].empty());
}

// The "table incomplete" flag describes one pass: every report pass starts from a complete
// table, and only a missing system met in that pass clears it.
TEST_F(ReportEngineTest, EachReportWarnsOnlyOfTheSystemsItsOwnPassMissed) {
  History({Call(5, 3, 1998, 12, 0, 2, 236, 100, 50), Call(5, 3, 1998, 13, 0, 2, 999, 1, 50)});
  const std::string complete =
      CostTableBytes({System("2:236/100.0", 2.00, 1.00), System("2:999/1.0", 0.50, 0.25)});
  const std::string lacking = CostTableBytes({System("2:236/100.0", 2.00, 1.00)});
  // The line ends around the entry are part of the search text, so it matches only when this one
  // system is listed, with nothing before or after it in the list.
  const std::string listed = "\r\n! 5/3/1998-13:0   2:999/1.0 System 1\r\n\r\n\r\nPls, run";
  const struct {
    const std::string* table;
    bool warned;
    double dayCharge;
  } reports[] = {
      {&lacking, true, 4.00},    // the missing system is priced at the rate before it
      {&complete, false, 2.50},  // registered since: no warning, not even an empty one
      {&lacking, true, 4.00},    // deleted again: the warning is back
      {&complete, false, 2.50},
  };
  int n = 0;
  for (const auto& report : reports) {
    SCOPED_TRACE(++n);
    dir->Write("DIALFEE.SET", *report.table);
    // The table file has just been replaced within the same process, so the index of the previous
    // one must be dropped, or the next pass could look systems up in a table that is gone.
    ForgetCostTableIndex();
    ASSERT_EQ(ReportAndReturn(), -1);
    const std::string text = dir->Read("FDRESULT.TXT");
    EXPECT_EQ(text.find("WARNING - Results are incomplete") != std::string::npos, report.warned)
        << text;
    EXPECT_EQ(text.find(listed) != std::string::npos, report.warned) << text;
    EXPECT_EQ(TheRunState().costTableComplete, !report.warned);
    EXPECT_EQ(TheRunState().unregisteredCalls[1].empty(), !report.warned);
    // The second call costs 2.00 at the carried rate or 0.50 at its own, so the day charge of 4.00
    // or 2.50 shows which table the pass used.
    EXPECT_NEAR(last.totals.dayCharge, report.dayCharge, 1e-9);
  }
}

TEST_F(ReportEngineTest, AMissingLogOrHistoryHaltsBeforeAnythingIsWritten) {
  for (const char* missing : {"FD.LOG", "OUTBOUND.HIS"}) {
    History({Call(5, 3, 1998, 12, 0, 2, 236, 100, 50)});
    // Removes one input at a time. The history is written again at the top of the loop and the log
    // at its end, so the second round lacks only the history.
    std::remove((dir->path() + "/" + missing).c_str());
    EXPECT_EQ(Report(), 0) << missing;
    EXPECT_EQ(Text(1, 1, 17), "Program is halted") << missing;
    // The halt screen shows this same text whichever of the two files is gone, and the program
    // ends with status 0.
    const std::string why = "Unable to run DIALFEE in NOSCREEN mode - DIALFEE.CFG missing";
    EXPECT_EQ(Text(1, 2, static_cast<int>(why.size())), why) << missing;
    EXPECT_FALSE(dir->Exists("FDRESULT.TXT")) << missing;
    dir->Write("FD.LOG", LogLine("BUSY"));
  }
}

// The three histories are an empty one, one that lacks its last byte and one cut after 150 bytes.
// The old results file is written anew for each, because the point is that the size check ends the
// run before any output is opened.
TEST_F(ReportEngineTest, AnEmptyOrCutHistoryIsReadErrorAndKeepsTheOldResults) {
  const std::string whole = HistoryBytes(
      {Call(5, 3, 1998, 12, 0, 2, 236, 100, 50), Call(5, 3, 1998, 13, 0, 2, 236, 100, 50)});
  for (const std::string& bytes :
       {std::string(), whole.substr(0, whole.size() - 1), whole.substr(0, 150)}) {
    dir->Write("OUTBOUND.HIS", bytes);
    dir->Write("FDRESULT.TXT", "old results\r\n");
    EXPECT_EQ(Report(), 100) << bytes.size();
    EXPECT_EQ(dir->Read("FDRESULT.TXT"), "old results\r\n") << bytes.size();
  }
}

TEST_F(ReportEngineTest, UnattendedReportEndsTheProgramAfterTheText) {
  TheRunState().switchWord = "NOSCREEN";
  History({Call(5, 3, 1998, 12, 0, 2, 236, 100, 50), Call(5, 3, 1998, 13, 0, 2, 236, 100, 50)});
  EXPECT_EQ(ExitStatusOf([] { RunUnattendedReport(); }), 0);
  // Two records count as one call, since the first is not counted.
  EXPECT_NE(dir->Read("FDRESULT.TXT").find("Number of Calls                   : 1\r\n"),
            std::string::npos);
  EXPECT_EQ(Text(1, 2, 29), "Results have been produced. R");
}

TEST_F(ReportEngineTest, CostWatchChecksBeforeTheResultsText) {
  TheSettings().costWatch = true;
  History({Call(5, 3, 1998, 12, 0, 2, 236, 100, 50)});
  // Starts as true, so the check below fails if the hook never ran as well as if the text had been
  // written before it.
  bool resultFileAtHook = true;
  ReportOutputs outputs = Outputs();
  outputs.costWatchCheck = [&](const PassResults&, const std::function<void()>&) {
    hookCalls.push_back("costwatch");
    resultFileAtHook = FileExists("FDRESULT.TXT");
  };
  ASSERT_EQ(ReportAndReturn(outputs), -1);
  EXPECT_EQ(hookCalls, std::vector<std::string>{"costwatch"});
  EXPECT_FALSE(resultFileAtHook);
  EXPECT_TRUE(dir->Exists("FDRESULT.TXT"));
}

TEST_F(ReportEngineTest, MailDueWritesTheMessageAndNoResultsText) {
  // Writing a file below NETMAIL creates the folder that the message needs; the test of a failed
  // message leaves this out.
  dir->Write("NETMAIL/.keep", "");
  TheRunState().mailNow = true;
  TheSettings().autoMail = true;
  // CostWatch is switched on to show that due mail is handled first: RunReport ends the program
  // before it reaches the check.
  TheSettings().costWatch = true;
  History({Call(5, 3, 1998, 12, 0, 2, 236, 100, 50)});
  EXPECT_EQ(Report(), 0);
  EXPECT_TRUE(dir->Exists("NETMAIL/2.msg"));
  EXPECT_FALSE(dir->Exists("FDRESULT.TXT"));
  EXPECT_TRUE(hookCalls.empty()) << "no CostWatch check in a mail run";
  // The history has a single record, and the first record is not counted, so the message reports 0
  // calls.
  EXPECT_NE(dir->Read("NETMAIL/2.msg").find("Number of Calls .................... 0\r\n"),
            std::string::npos);
}

// Mail is due only when mailNow and the autoMail setting are both true. The folder exists here, so
// the absent message comes from that choice and not from a failed write.
TEST_F(ReportEngineTest, MailNowWithoutAutomaticMailingWritesTheText) {
  TheRunState().mailNow = true;
  TheSettings().autoMail = false;
  dir->Write("NETMAIL/.keep", "");
  History({Call(5, 3, 1998, 12, 0, 2, 236, 100, 50)});
  ASSERT_EQ(ReportAndReturn(), -1);
  EXPECT_TRUE(dir->Exists("FDRESULT.TXT"));
  EXPECT_FALSE(dir->Exists("NETMAIL/2.msg"));
}

TEST_F(ReportEngineTest, AFailedMessageStillEndsTheRunWithStatusZero) {
  TheRunState().mailNow = true;
  TheSettings().autoMail = true;
  History({Call(5, 3, 1998, 12, 0, 2, 236, 100, 50)});
  // The note is stored during the run and printed as the program ends, which happens inside
  // Report, so the capture has to start before it.
  testing::internal::CaptureStderr();
  const int status = Report();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0);
  // The line names the folder as the settings spell it, then the path it was resolved to and the
  // reason.
  EXPECT_EQ(err, "Netmail could not be written to NETMAIL\\: " + dir->path() +
                     "/NETMAIL/: no such folder\n");
  // A failed mail does not fall back to the results text; the run just ends.
  EXPECT_FALSE(dir->Exists("FDRESULT.TXT"));
}

// The hook for "the report reached the sysop" follows the mail, the results text and the
// CostWatch check's table warning when each came about, and nothing else.
TEST_F(ReportEngineTest, TheReportedHookFollowsOnlyWhatReachedTheSysop) {
  History({Call(5, 3, 1998, 12, 0, 2, 236, 100, 50)});
  const struct {
    const char* name;
    // delivered is what the mail and text fakes return, and so decides whether the hook follows
    // them. The node and check fakes ignore it.
    bool mailNow, costWatch, nodeMode, delivered;
    std::vector<std::string> events;
  } cases[] = {
      {"mail sent", true, false, false, true, {"mail", "reported"}},
      {"mail not written", true, false, false, false, {"mail"}},
      {"results text written", false, false, false, true, {"text", "reported"}},
      {"results text refused", false, false, false, false, {"text"}},
      {"table warning mailed", false, true, false, true, {"check", "reported", "text", "reported"}},
      {"node mode", false, false, true, true, {"node"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The run state and settings outlive each case, so every value that steers the choice of
    // output is set again here.
    TheRunState().mailNow = c.mailNow;
    TheRunState().nodeMode = c.nodeMode;
    TheRunState().nodeText = "2:236/100";
    TheRunState().endAfterReport = false;
    TheSettings().autoMail = true;
    TheSettings().costWatch = c.costWatch;
    std::vector<std::string> events;
    ReportOutputs outputs;
    outputs.nodeResults = [&](const PassResults&) { events.push_back("node"); };
    outputs.netmailReport = [&](const PassResults&) {
      events.push_back("mail");
      return c.delivered;
    };
    // As the real check does once its table warning is mailed.
    outputs.costWatchCheck = [&](const PassResults&, const std::function<void()>& mailed) {
      events.push_back("check");
      if (mailed) mailed();
    };
    outputs.resultsText = [&](const PassResults&) {
      events.push_back("text");
      return c.delivered;
    };
    outputs.reported = [&] { events.push_back("reported"); };
    // Only a run with mail due ends the program, sent or not. The fake check returns where a table
    // warning would end a real run, so in that case the text follows and the hook is called twice.
    EXPECT_EQ(Report(outputs), c.mailNow ? 0 : -1);
    EXPECT_EQ(events, c.events);
    // The case of the unwritten mail leaves a closing note behind; taking it here keeps it out of
    // the cases and tests that follow.
    TakeClosingMessages();
  }
}

// The node has a day call of 50 seconds, 1 minute at 0.60, and a night call of 110 seconds, 2
// minutes at 0.30, so both charges are 0.60. The dates come from the node's own calls, the 6th and
// 7th, although the history runs from the 5th to the 8th.
TEST_F(ReportEngineTest, NodeModeCountsOnlyTheNodeAndHandsOver) {
  TheRunState().nodeMode = true;
  TheRunState().nodeText = "2:236/200";
  History({Call(5, 3, 1998, 12, 0, 2, 236, 100, 50), Call(6, 3, 1998, 12, 0, 2, 236, 200, 50),
           Call(6, 3, 1998, 20, 0, 2, 236, 100, 50), Call(7, 3, 1998, 21, 0, 2, 236, 200, 110),
           Call(8, 3, 1998, 12, 0, 2, 236, 100, 50)});
  ReportOutputs outputs = Outputs();
  outputs.nodeResults = [this](const PassResults& r) {
    last = r;
    // Looks at the screen at the moment of handover: the pass must have closed its window, cleared
    // all rows and left the cursor hidden. Any lapse adds an entry, so the single "node" expected
    // below covers all of it.
    hookCalls.push_back(CursorVisible() ? "node, cursor shown" : "node");
    for (int y = 1; y <= kScreenRows; ++y) {
      if (ScreenText(1, y, kScreenColumns) != std::string(kScreenColumns, ' ')) {
        hookCalls.push_back("screen not cleared");
      }
    }
  };
  EXPECT_EQ(Report(outputs), -1);
  EXPECT_EQ(hookCalls, std::vector<std::string>{"node"});
  const PassResults& r = last;
  EXPECT_EQ(r.totals.callCount, 2) << "node mode counts from 0";
  EXPECT_EQ(r.totals.mailDays, 2);
  EXPECT_EQ(r.totals.daySeconds, 60u);
  EXPECT_EQ(r.totals.nightSeconds, 120u);
  EXPECT_NEAR(r.totals.dayCharge, 0.60, 1e-9);
  EXPECT_NEAR(r.totals.nightCharge, 0.60, 1e-9);
  EXPECT_EQ(r.totals.firstDateText, "6/3/1998");
  EXPECT_EQ(r.totals.lastDateText, "7/3/1998");
  EXPECT_EQ(r.log.connectedCalls, 0) << "the log is not read in node mode";
  EXPECT_FALSE(dir->Exists("FDRESULT.TXT"));
}

// The comparison leaves the point out, so the call from point 7 counts with the node's own. A text
// that is not exactly zone:net/node cannot be matched and gives 0 calls, while 2:236/10 is a valid
// key of a different node and is not taken as the start of 2:236/100.
TEST_F(ReportEngineTest, NodeModeMatchesThePointsOfTheNodeButNoOtherText) {
  HistoryRecord pointCall = Call(6, 3, 1998, 12, 0, 2, 236, 100, 50);
  pointCall.point = 7;
  History({Call(5, 3, 1998, 12, 0, 2, 236, 100, 50), pointCall});
  struct Case {
    const char* nodeText;
    double calls;
  };
  for (const Case& c : {Case{"2:236/100", 2}, Case{"2:236/100.0", 0}, Case{"2:236/0100", 0},
                        Case{" 2:236/100", 0}, Case{"2:236/10", 0}}) {
    TheRunState().nodeMode = true;
    TheRunState().nodeText = c.nodeText;
    EXPECT_EQ(Report(), -1) << c.nodeText;
    EXPECT_EQ(last.totals.callCount, c.calls) << c.nodeText;
  }
}

TEST_F(ReportEngineTest, ThePrinterGetsTheSameTextInUtf8AndNoFileIsWritten) {
  History({Call(5, 3, 1998, 12, 0, 2, 236, 100, 50), Call(5, 3, 1998, 13, 0, 2, 999, 1, 50)});
  ASSERT_EQ(ReportAndReturn(), -1);
  const std::string saved = dir->Read("FDRESULT.TXT");
  // The file from the first report must go, or its presence after the print run would prove
  // nothing.
  std::remove((dir->path() + "/FDRESULT.TXT").c_str());

  // The print command stores its standard input in a file, so the test can compare what the
  // printer gets with what the first report saved.
  TestOs().process.printCommand = {"/bin/sh", "-c", "cat > printed.out"};
  TheRunState().reportToPrinter = true;
  ASSERT_EQ(ReportAndReturn(), -1);
  EXPECT_FALSE(dir->Exists("FDRESULT.TXT"));
  const std::string printed = dir->Read("printed.out");
  // The spooler's text filter reads UTF-8: the file's CP437 graphics arrive as the
  // characters the screen shows, its CR LF line ends as they are.
  EXPECT_EQ(printed, IconvCp437ToUtf8(saved));
  EXPECT_NE(printed.find("\u25A0\u25A0 Total charge is "), std::string::npos) << printed;
  EXPECT_NE(printed.find("WARNING - Results are incomplete"), std::string::npos);
  // Equal counts of line ends, together with no doubled carriage return, show that the conversion
  // changes characters but not lines.
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'),
            std::count(saved.begin(), saved.end(), '\n'));
  EXPECT_EQ(printed.find("\r\r"), std::string::npos);
  EXPECT_EQ(printed.substr(printed.size() - 2), "\r\n");
}

// A command that explains itself has its own line passed on. One that fails silently, such as
// /bin/false, gets a line made of its name and exit status.
TEST_F(ReportEngineTest, ARefusedPrintJobReturnsWithTheSpoolersMessage) {
  History({Call(5, 3, 1998, 12, 0, 2, 236, 100, 50)});
  const struct {
    std::vector<std::string> command;
    const char* message;
  } cases[] = {
      {{"/bin/sh", "-c", "cat >/dev/null; echo 'lp: Error - No default destination.' >&2; exit 1"},
       "lp: Error - No default destination.\n"},
      {{"/bin/false"}, "/bin/false ended with status 1\n"},
  };
  for (const auto& c : cases) {
    TestOs().process.printCommand = c.command;
    TheRunState().reportToPrinter = true;
    TheRunState().endAfterReport = false;
    // Starts as true, so the false expected below can only have come from RunReport.
    bool printed = true;
    const int status = ExitStatusOf([&] { printed = RunReport(Outputs()); });
    EXPECT_EQ(status, -1) << c.message << "the run goes on";
    EXPECT_FALSE(printed) << c.message;
    EXPECT_FALSE(dir->Exists("FDRESULT.TXT")) << c.message;
    // The spooler's own line is printed when the program ends.
    testing::internal::CaptureStderr();
    // The refusal is kept as a closing message while the program goes on. Ending the process here
    // prints it, and also leaves nothing over for the next case.
    EXPECT_EQ(ExitStatusOf([] { EndProcess(0); }), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
  }
}

TEST_F(ReportEngineTest, ThePassShowsItsWindowWhileTheLogIsScanned) {
  dir->Write("FD.LOG", "");
  History({Call(5, 3, 1998, 12, 0, 2, 236, 100, 50)});
  std::vector<std::string> seen;
  // The wait on an empty log serves as a window into the running pass: the hook records the wait's
  // length and what the screen shows at that moment. Corners, sides and colours are sampled
  // because the pass clears the screen before it returns.
  TestOs().time.delay = [&](int ms) {
    seen.push_back(std::to_string(ms) + " " + Text(1, 1, 42) + "|" + Text(1, 2, 3) + "|" +
                   Text(41, 2, 2) + "|" + Text(1, 3, 1) + Text(42, 3, 1) + "|" +
                   std::to_string(Fore(1, 1)) + "/" + std::to_string(Back(1, 1)) +
                   (CursorVisible() ? " cursor shown" : ""));
  };
  ASSERT_EQ(ReportAndReturn(), -1);
  const std::string top = "\xDA" + std::string(40, '\xC4') + "\xBF";
  ASSERT_EQ(seen.size(), 1u) << "an empty log is waited for once";
  EXPECT_EQ(seen[0], "1000 " + top + "|\xB3  | \xB3|\xC0\xD9|7/0");

  seen.clear();
  // The log is still empty here, so a scan would wait again; no recorded delay means that none
  // took place.
  TheRunState().nodeMode = true;
  TheRunState().nodeText = "2:236/100";
  ASSERT_EQ(ReportAndReturn(), -1);
  EXPECT_TRUE(seen.empty()) << "node mode does not read the log";
}

// The history's blocks as they are read: whether each came on the thread that runs the pass.
struct HistoryReads {
  std::mutex lock;
  int onThePass = 0;
  int elsewhere = 0;
};

// Pinned to two processors, the report's pass reads the history itself beside the log's
// parts; on three or more a thread reads it ahead.
TEST_F(ReportEngineTest, TheHistoryIsReadAheadBesideTheLogOnlyOnThreeProcessorsOrMore) {
  std::vector<HistoryRecord> calls;
  for (int i = 0; i < 12000; ++i) calls.push_back(Call(5, 3, 1998, 12, i % 60, 2, 236, 100, 50));
  History(calls);  // over a megabyte: long enough to be read ahead
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  // The processors the process may use need not be numbered from 0 without gaps, so the pinned
  // sets are built from this list.
  std::vector<int> usable;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &saved)) usable.push_back(cpu);
  }
  if (usable.size() < 2) GTEST_SKIP() << "the run needs two processors";
  // ReportAndReturn runs the pass on the test's own thread, so a read from any other thread is a
  // read ahead. With two or three processors the pass is not shared out, so no part workers read
  // the file either.
  const pthread_t pass = pthread_self();
  for (const std::size_t processors : {std::size_t{2}, std::size_t{3}}) {
    if (processors > usable.size()) continue;
    cpu_set_t pinned;
    CPU_ZERO(&pinned);
    for (std::size_t i = 0; i < processors; ++i) CPU_SET(usable[i], &pinned);
    ASSERT_EQ(sched_setaffinity(0, sizeof pinned, &pinned), 0);
    HistoryReads reads;
    // Every file read goes through this hook, so the file is told by the path its descriptor links
    // to. readlink writes no terminating zero, which is why the name is taken with the length it
    // returned.
    TestOs().files.read = [&reads, pass](int fd, void* data, std::size_t size) -> ssize_t {
      char name[64];
      const ssize_t n =
          readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), name, sizeof name - 1);
      if (n > 0 && std::string_view(name, static_cast<std::size_t>(n)).ends_with("OUTBOUND.HIS")) {
        std::lock_guard<std::mutex> held(reads.lock);
        ++(pthread_equal(pthread_self(), pass) ? reads.onThePass : reads.elsewhere);
      }
      return ::read(fd, data, size);
    };
    const int status = ReportAndReturn();
    // The hook refers to reads, which goes away at the end of each round, and the pinning would
    // slow or skew later tests. Both are undone before the results are judged.
    TestOs().files.read = nullptr;
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(last.totals.callCount, 11999) << processors;
    if (processors == 2) {
      EXPECT_GT(reads.onThePass, 8) << "two processors: no reading thread";
      EXPECT_EQ(reads.elsewhere, 0);
    } else {
      // Only the other thread's reads are checked here, as the pass may still read some blocks
      // itself, for example before the reading thread starts.
      EXPECT_GT(reads.elsewhere, 8) << "three processors: the history is read ahead";
    }
  }
}

// Where the run may use many processors the pass is shared out on worker threads beside the
// log's parts: its results, the unregistered calls' list and FDRESULT.TXT are those of the
// pass on one thread. A tenth of the systems are missing (the first record's too), so rates
// are carried over parts' edges.
TEST_F(ReportEngineTest, ThePassInPartsGivesTheResultsOfThePassOnOneThread) {
  std::vector<CostRecord> table;
  for (int node = 1; node <= 200; ++node) {
    // Leaves out 20 of the 200 nodes: 3, 13, 23 and so on up to 193.
    if (node % 10 == 3) continue;
    table.push_back(System("2:236/" + std::to_string(node) + ".0", 0.05 * node, 0.011 * node));
  }
  dir->Write("DIALFEE.SET", CostTableBytes(table));
  std::vector<HistoryRecord> calls;
  for (int i = 0; i < 40000; ++i) {
    // Since 7919 and 200 have no common factor, the records step through all 200 nodes before one
    // repeats, which scatters the unregistered ones over the history. Record 0 is set to node 3,
    // so the pass starts with no rates to carry over.
    const auto node = static_cast<std::uint16_t>(i == 0 ? 3 : 1 + (i * 7919) % 200);
    calls.push_back(Call(1 + i / 150 % 28, 1 + i / 4200, 1998, i * 13 % 24, i % 60, 2, 236, node,
                         static_cast<std::uint16_t>(i * 31 % 2000)));
  }
  History(calls);
  const int usable = UsableProcessors();
  if (ReportPassParts(40000, usable, false).workers == 0) {
    GTEST_SKIP() << "the pass is shared out only where the run may use more processors than "
                 << usable;
  }
  // Copies the text, results and run state at once, because the next report overwrites the file
  // and starts its list of unregistered calls afresh.
  const auto run = [this](std::string* text, PassResults* results, RunState* state) {
    ASSERT_EQ(ReportAndReturn(), -1);
    *text = dir->Read("FDRESULT.TXT");
    *results = last;
    *state = TheRunState();
  };
  std::string oneText, partsText;
  PassResults one, parts;
  RunState oneState, partsState;
  // With a single usable processor ReportPassParts gives no workers, so this run is the reference
  // for the one in parts.
  OnOneProcessor([&] { run(&oneText, &one, &oneState); });
  run(&partsText, &parts, &partsState);
  EXPECT_EQ(parts.totals.callCount, 39999);
  EXPECT_EQ(parts.totals.callCount, one.totals.callCount);
  EXPECT_EQ(parts.totals.mailDays, one.totals.mailDays);
  EXPECT_EQ(parts.totals.daySeconds, one.totals.daySeconds);
  EXPECT_EQ(parts.totals.nightSeconds, one.totals.nightSeconds);
  // Exact equality is intended: adding doubles in another order can change the last bits, so sums
  // made part by part have to come out as if added in the history's order.
  EXPECT_EQ(parts.totals.dayCharge, one.totals.dayCharge);  // to the last bit
  EXPECT_EQ(parts.totals.nightCharge, one.totals.nightCharge);
  EXPECT_EQ(parts.totals.firstDateText, one.totals.firstDateText);
  EXPECT_EQ(parts.totals.lastDateText, one.totals.lastDateText);
  EXPECT_EQ(parts.reducedDayCalls, one.reducedDayCalls);
  EXPECT_FALSE(partsState.costTableComplete);
  for (int slot = 0; slot < kUnregisteredSlots; ++slot) {
    EXPECT_EQ(partsState.unregisteredCalls[slot], oneState.unregisteredCalls[slot]) << slot;
  }
  // The last slot is filled, so the comparison above also covers which calls make it into a full
  // list.
  EXPECT_FALSE(partsState.unregisteredCalls[kUnregisteredSlots - 1].empty());
  EXPECT_EQ(partsText, oneText);
}

// The limit lies between 7 and 8 processors. A thousand records stay on one thread even with 15
// processors, and node mode does so whatever the numbers.
TEST(ReportPassPartsTest, WorkersOnlyWithProcessorsEnoughBesideTheLogAndNotInNodeMode) {
  const struct Case {
    std::int64_t records;
    int processors;
    bool nodeMode;
    bool shared;
  } cases[] = {
      {1000000, 1, false, false}, {1000000, 2, false, false}, {1000000, 4, false, false},
      {1000000, 7, false, false}, {1000000, 8, false, true},  {1000000, 15, false, true},
      {1000000, 64, false, true}, {1000000, 15, true, false}, {1000, 15, false, false},
  };
  for (const Case& c : cases) {
    const PartPass pass = ReportPassParts(c.records, c.processors, c.nodeMode);
    EXPECT_EQ(pass.workers > 0, c.shared) << c.records << " " << c.processors << " " << c.nodeMode;
    if (c.shared) {
      // Fewer workers than processors leaves at least one processor that the pass's workers do not
      // claim.
      EXPECT_LT(pass.workers, c.processors);
      EXPECT_EQ(pass.detail, PartDetail::kTotals);
    }
  }
}

// The parser appends ".0" and reads the result as a full key, so 2:236/100.0 fails as
// 2:236/100.0.0. Each number must fit 16 bits, which makes 65535 the highest accepted and 65536 a
// refusal, and a leading zero or a trailing blank is refused too.
TEST(ParseShortNodeKeyTest, AcceptsOnlyTheFormOfARecordsAddress) {
  struct Case {
    const char* text;
    bool ok;
    NodeNumbers numbers;
  };
  const Case cases[] = {
      {"2:236/100", true, {2, 236, 100, 0}},
      {"0:0/0", true, {0, 0, 0, 0}},
      {"65535:65535/65535", true, {65535, 65535, 65535, 0}},
      {"65536:1/1", false, {}},
      {"2:236/100.0", false, {}},
      {"2:236", false, {}},
      {"2:236/", false, {}},
      {"02:236/100", false, {}},
      {"2:236/100 ", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    NodeNumbers n;
    EXPECT_EQ(ParseShortNodeKey(c.text, &n), c.ok) << c.text;
    // The numbers are compared only after a successful parse; what a refused text leaves in them
    // is not part of the contract tested here.
    if (c.ok) {
      EXPECT_EQ(n, c.numbers) << c.text;
    }
  }
}

}  // namespace
