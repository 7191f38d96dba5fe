// Whole unattended report runs of dialfee: FDRESULT.TXT byte for byte for small histories,
// a cut history, and the netmail results report of PUTMAIL runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/record_fixtures.h"

namespace {

using fixtures::Call;
using fixtures::CostTableBytes;
using fixtures::HistoryBytes;
using fixtures::LogLine;
using fixtures::System;

// Ten bytes of 0xFE, which frame the total. The parentheses matter: with braces the 10 would
// become a character and the string would hold two bytes.
const std::string kSquares10(10, '\xFE');

using Config = fixtures::ConfigValues;
using fixtures::ConfigText;

// Ends every line with CR LF, the last one too, so comparing a whole file also checks its final
// line end. An empty element gives a blank line.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Each test gets a fresh folder holding just the cost table; it adds its own configuration,
// history and log before it calls Run, then reads what the run left behind.
class ReportRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reports carry the date of the run, so the expected text holds only under a set clock. A
    // skip in SetUp also keeps the test body from running.
    if (!HaveProgram("faketime")) GTEST_SKIP() << "faketime is not installed";
    // The two numbers are the day and the night rate per minute; the sums expected below are built
    // from them.
    folder.Write("DIALFEE.SET", CostTableBytes({System("2:236/100.0", 2.00, 1.00),
                                                System("2:236/200.0", 0.60, 0.30)}));
  }
  // The word is the switch as typed on the command line, and when is the clock time the run sees:
  // "1998-03-09 10:00:00" appears in the report as 9/3/1998.
  RunResult Run(const std::string& word, const std::string& when) {
    return RunDialfeeAt(folder, word, when);
  }
  // Names of everything in the netmail folder, not just messages: .dialfee-msgid and a .keep put
  // there by a test are listed too.
  std::vector<std::string> Messages() const { return NetmailNames(folder); }
  // The text after the message header; it starts with the first quoted line and keeps the closing
  // NUL, so tests can compare from either end.
  std::string Body(const std::string& name) const { return MessageBody(folder, name); }
  E2eFolder folder;
};

TEST_F(ReportRunTest, ElevenKnownRecordsGiveTenCallsAndNoWarning) {
  folder.Write("DIALFEE.CFG", ConfigText({}));
  // Besides plain day and night calls, the records sit on both edges of the day rate: 8:00 is
  // still night and 8:01 is day, 19:29 is still day and 19:30 is night.
  folder.Write("OUTBOUND.HIS",
               HistoryBytes({Call(5, 3, 1998, 12, 0, 2, 236, 100, 50),    // day 2.00
                             Call(5, 3, 1998, 20, 0, 2, 236, 100, 50),    // night 1.00
                             Call(5, 3, 1998, 3, 0, 2, 236, 200, 50),     // night 0.30
                             Call(6, 3, 1998, 10, 0, 2, 236, 200, 50),    // day 0.60
                             Call(6, 3, 1998, 8, 0, 2, 236, 100, 50),     // night 1.00
                             Call(6, 3, 1998, 19, 30, 2, 236, 100, 50),   // night 1.00
                             Call(6, 3, 1998, 19, 29, 2, 236, 100, 50),   // day 2.00
                             Call(7, 3, 1998, 12, 0, 2, 236, 200, 50),    // day 0.60
                             Call(7, 3, 1998, 12, 0, 2, 236, 100, 50),    // day 2.00
                             Call(7, 3, 1998, 23, 0, 2, 236, 200, 50),    // night 0.30
                             Call(7, 3, 1998, 8, 1, 2, 236, 100, 50)}));  // day 2.00
  // Four lines count as connected. The bare CONNECT counts with speed 0 and the lower-case connect
  // is left out: (28800 + 28800 + 14400 + 0) / 4 = 18000 bps.
  folder.Write("FD.LOG", LogLine("CONNECT 28800/ARQ") + LogLine("BUSY") +
                             LogLine("CONNECT 28800/ARQ") + LogLine("NO ANSWER") +
                             LogLine("CONNECT 14400/V42") + LogLine("VOICE") + LogLine("CONNECT") +
                             LogLine("BUSY") + LogLine("Session handshake failure") +
                             LogLine("connect 9600/x"));
  const RunResult r = Run("NOSCREEN", "1998-03-09 10:00:00");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Results have been produced."), std::string::npos) << r.out;
  // The call count is one below the number of records, yet all eleven are charged, each 50-second
  // call as one minute. Day is 3 x 2.00 + 2 x 0.60 + 2.00 = 9.20 and night 3 x 1.00 + 2 x 0.30 =
  // 3.60. Start units add 10 x 0.25 = 2.50 and 4 x 0.25 = 1.00, which makes 16.30. Averages per
  // day divide by the three mail days: 10 / 3 = 3.3.
  EXPECT_EQ(folder.Read("FDRESULT.TXT"),
            Lines({
                "                FDRESULT.TXT - cost of the mail calls of this system",
                "                         Made: 9/3/1998",
                std::string(65, '-'),
                "Time covering                     : 5/3/1998 to 7/3/1998",
                "Number of Calls                   : 10",
                "Calls on cheap day                : 0",
                "Total online time                 : 11.00 min",
                "Total sent bytes                  : 1.10 Mb",
                "Total received bytes              : 2.75 Mb",
                "Cost of Start Units when CONNECT  : 2.50",
                "Cost of Start Units when BUSY etc : 1.00",
                "Online time - DAY                 : 6.00 min  charge  : 9.20",
                "Online time - NIGHT               : 5.00 min  charge  : 3.60",
                "Number of mail days               : 3",
                "Average number of calls per day   : 3.3",
                "Average received per day          : 916.7 Kb",
                "Average sent per day              : 366.7 Kb",
                "",
                "Conclusions from the FrontDoor log file",
                "",
                "Recorded times you were CONNECTED : 4",
                "Recorded times lines were BUSY etc: 4",
                "Procentage of BUSY                : 50.0%",
                "Average connect speed             : 18000 bps",
                "",
                kSquares10 + " Total charge is 16.30 " + kSquares10,
            }));
  EXPECT_TRUE(Messages().empty());
}

TEST_F(ReportRunTest, ThreeUnknownSystemsAreListedAfterTheTotal) {
  folder.Write("DIALFEE.CFG", ConfigText({}));
  // Only the first system is in the cost table. The other three are still charged, at 2.00 by day
  // and 1.00 by night.
  folder.Write("OUTBOUND.HIS",
               HistoryBytes({Call(5, 3, 1998, 12, 0, 2, 236, 100, 50),  // day 2.00
                             Call(5, 3, 1998, 13, 5, 2, 999, 1, 50),    // unknown, day 2.00
                             Call(5, 3, 1998, 21, 0, 2, 999, 2, 50),    // unknown, night 1.00
                             Call(6, 3, 1998, 9, 5, 2, 999, 3, 50)}));  // unknown, day 2.00
  folder.Write("FD.LOG", LogLine("CONNECT 28800/ARQ") + LogLine("CONNECT 28800/ARQ") +
                             LogLine("BUSY") + LogLine("CONNECT 28800/ARQ"));
  // The switch is also accepted with a slash and in lower case.
  const RunResult r = Run("/noscreen", "1998-03-09 10:00:00");
  EXPECT_EQ(r.status, 0) << r.err;
  // The total is 6.00 + 1.00 + 0.75 + 0.25 = 8.00. The known call does not appear in the warning,
  // and times there have no leading zeros: 13:05 is written 13:5. The space after "switch in"
  // belongs to the text, since every byte is compared.
  EXPECT_EQ(folder.Read("FDRESULT.TXT"),
            Lines({
                "                FDRESULT.TXT - cost of the mail calls of this system",
                "                         Made: 9/3/1998",
                std::string(65, '-'),
                "Time covering                     : 5/3/1998 to 6/3/1998",
                "Number of Calls                   : 3",
                "Calls on cheap day                : 0",
                "Total online time                 : 4.00 min",
                "Total sent bytes                  : 0.40 Mb",
                "Total received bytes              : 1.00 Mb",
                "Cost of Start Units when CONNECT  : 0.75",
                "Cost of Start Units when BUSY etc : 0.25",
                "Online time - DAY                 : 3.00 min  charge  : 6.00",
                "Online time - NIGHT               : 1.00 min  charge  : 1.00",
                "Number of mail days               : 2",
                "Average number of calls per day   : 1.5",
                "Average received per day          : 500.0 Kb",
                "Average sent per day              : 200.0 Kb",
                "",
                "Conclusions from the FrontDoor log file",
                "",
                "Recorded times you were CONNECTED : 3",
                "Recorded times lines were BUSY etc: 1",
                "Procentage of BUSY                : 25.0%",
                "Average connect speed             : 28800 bps",
                "",
                kSquares10 + " Total charge is 8.00 " + kSquares10,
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
            }));
}

TEST_F(ReportRunTest, NegotiationTimeMakesANinetySecondCallTwoMinutes) {
  Config config;
  // Negotiation seconds are added to the call: 90 + 30 = 120, exactly two minutes, which must not
  // round up to a third.
  config.negotiation = "30";
  folder.Write("DIALFEE.CFG", ConfigText(config));
  folder.Write("OUTBOUND.HIS", HistoryBytes({Call(5, 3, 1998, 12, 0, 2, 236, 100, 90)}));
  // With no CONNECT in the log, the report has to get through its percentage and average speed
  // with a connect count of zero.
  folder.Write("FD.LOG", LogLine("BUSY"));
  const RunResult r = Run("NOSCREEN", "1998-03-09 10:00:00");
  EXPECT_EQ(r.status, 0) << r.err;
  // A single record gives no end date and a call count of 0, while its time and bytes still count.
  // The charge is 2 x 2.00 = 4.00, plus 0.25 for the one BUSY.
  EXPECT_EQ(folder.Read("FDRESULT.TXT"),
            Lines({
                "                FDRESULT.TXT - cost of the mail calls of this system",
                "                         Made: 9/3/1998",
                std::string(65, '-'),
                "Time covering                     : 5/3/1998 to ",
                "Number of Calls                   : 0",
                "Calls on cheap day                : 0",
                "Total online time                 : 2.00 min",
                "Total sent bytes                  : 0.10 Mb",
                "Total received bytes              : 0.25 Mb",
                "Cost of Start Units when CONNECT  : 0.00",
                "Cost of Start Units when BUSY etc : 0.25",
                "Online time - DAY                 : 2.00 min  charge  : 4.00",
                "Online time - NIGHT               : 0.00 min  charge  : 0.00",
                "Number of mail days               : 1",
                "Average number of calls per day   : 0.0",
                "Average received per day          : 250.0 Kb",
                "Average sent per day              : 100.0 Kb",
                "",
                "Conclusions from the FrontDoor log file",
                "",
                "Recorded times you were CONNECTED : 0",
                "Recorded times lines were BUSY etc: 1",
                "Procentage of BUSY                : 50.0%",
                "Average connect speed             : 0 bps",
                "",
                kSquares10 + " Total charge is 4.25 " + kSquares10,
            }));
}

TEST_F(ReportRunTest, ACutHistoryIsReadErrorAndLeavesTheOldResults) {
  folder.Write("DIALFEE.CFG", ConfigText({}));
  const std::string history = HistoryBytes(
      {Call(5, 3, 1998, 12, 0, 2, 236, 100, 50), Call(5, 3, 1998, 13, 0, 2, 236, 100, 50)});
  // Ten bytes are missing from the end, so the first record is whole and the second breaks off
  // inside.
  folder.Write("OUTBOUND.HIS", history.substr(0, history.size() - 10));
  folder.Write("FD.LOG", LogLine("BUSY"));
  // A known text stands in for older results, so that any write to the file would show.
  folder.Write("FDRESULT.TXT", "results of an earlier run\r\n");
  const RunResult r = Run("NOSCREEN", "1998-03-09 10:00:00");
  // The exit status is the same number as the runtime error printed on standard error.
  EXPECT_EQ(r.status, 100);
  EXPECT_NE(r.err.find("Runtime error 100"), std::string::npos) << r.err;
  EXPECT_EQ(folder.Read("FDRESULT.TXT"), "results of an earlier run\r\n");
}

TEST_F(ReportRunTest, PutmailWithoutANetmailFolderSaysSoAndEndsWithZero) {
  folder.Write("DIALFEE.CFG", ConfigText({}));
  folder.Write("OUTBOUND.HIS", HistoryBytes({Call(5, 3, 1998, 12, 0, 2, 236, 100, 50)}));
  folder.Write("FD.LOG", LogLine("BUSY"));
  const RunResult r = Run("PUTMAIL", "1998-03-09 10:00:00");
  // Failed mail does not change the exit status, so the message on standard error is the only sign
  // of it.
  EXPECT_EQ(r.status, 0) << r.err;
  // The folder is named as the configuration spells it, with backslashes, not as the path used on
  // disk.
  EXPECT_NE(r.err.find("Netmail could not be written to .\\NETMAIL\\"), std::string::npos) << r.err;
  // The run must not create the missing folder itself.
  EXPECT_FALSE(folder.Exists("NETMAIL"));
  EXPECT_FALSE(folder.Exists("FDRESULT.TXT"));
}

TEST_F(ReportRunTest, ChristmasMorningMailStartsWithTheGreeting) {
  folder.Write("DIALFEE.CFG", ConfigText({.autoMail = "YES"}));
  // Writing this file creates the NETMAIL folder. Without it the run would end as in the test
  // above, with no message.
  folder.Write("NETMAIL/.keep", "");
  folder.Write("OUTBOUND.HIS", HistoryBytes({Call(5, 3, 1998, 12, 0, 2, 236, 100, 50),
                                             Call(5, 3, 1998, 13, 0, 2, 236, 100, 50)}));
  folder.Write("FD.LOG", LogLine("CONNECT 28800/ARQ"));
  const RunResult r = Run("PUTMAIL", "2001-12-25 07:05:00");
  EXPECT_EQ(r.status, 0) << r.err;
  // Stops here if there is no message, since the checks below read 2.msg. That is the first number
  // used in a folder without messages.
  ASSERT_EQ(Messages(), (std::vector<std::string>{".dialfee-msgid", ".keep", "2.msg"})) << r.err;
  const std::string body = Body("2.msg");
  // Line ends are mixed and part of the expected bytes: the greeting and the title end in CR
  // alone, the date line in CR LF. The minutes have a leading zero here, 7:05.
  const std::string start = std::string("> ... Merry Christmas ...\r\r\r") +
                            ">        Dialfee - cost of the mail calls of this system\r" +
                            ">                      Made: 25/12/2001 at 7:05\r\n" + ">-----";
  EXPECT_EQ(body.substr(0, start.size()), start) << body;
  EXPECT_NE(body.find("Number of Calls .................... 1\r\n"), std::string::npos);
  // The last line is 32 bytes with its CR LF, and the closing NUL makes 33. The NUL is added as
  // its own string because a literal converted to a string would stop at it.
  EXPECT_EQ(body.substr(body.size() - 33),
            "--- DIALFEE, version: 1.200 ml\r\n" + std::string(1, '\0'));
  // A PUTMAIL run delivers its report as a message and writes no results file.
  EXPECT_FALSE(folder.Exists("FDRESULT.TXT"));
}

TEST_F(ReportRunTest, NewYearsDayMailStartsWithTheNewYearOnly) {
  folder.Write("DIALFEE.CFG", ConfigText({.autoMail = "YES"}));
  folder.Write("NETMAIL/.keep", "");
  folder.Write("OUTBOUND.HIS", HistoryBytes({Call(5, 3, 1998, 12, 0, 2, 236, 100, 50)}));
  folder.Write("FD.LOG", LogLine("BUSY"));
  // Lower case works for this switch as well, and 23:59 is the last minute of the day on which the
  // greeting applies.
  const RunResult r = Run("putmail", "2001-01-01 23:59:00");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string body = Body("2.msg");
  const std::string start = std::string("> ... Happy New Year ...\r\r\r") +
                            ">        Dialfee - cost of the mail calls of this system\r" +
                            ">                      Made: 1/1/2001 at 23:59\r\n";
  EXPECT_EQ(body.substr(0, start.size()), start) << body;
  EXPECT_EQ(body.find("Merry Christmas"), std::string::npos);
}

TEST_F(ReportRunTest, PutmailMailsEvenWhenAutomaticMailingIsOffAndKeepsTheConfiguration) {
  // Kept in a variable so that the file can be compared with it after the run.
  const std::string config = ConfigText({.autoMail = "NO"});
  folder.Write("DIALFEE.CFG", config);
  folder.Write("NETMAIL/.keep", "");
  folder.Write("OUTBOUND.HIS", HistoryBytes({Call(5, 3, 1998, 12, 0, 2, 236, 100, 50),
                                             Call(5, 3, 1998, 13, 0, 2, 999, 9, 50)}));
  folder.Write("FD.LOG", LogLine("BUSY"));
  const RunResult r = Run("PUTMAIL", "1998-03-09 10:00:00");
  EXPECT_EQ(r.status, 0) << r.err;
  // The switch overrides the NO for this run only; nothing is saved back to the configuration.
  EXPECT_EQ(folder.Read("DIALFEE.CFG"), config);
  EXPECT_FALSE(folder.Exists("FDRESULT.TXT"));
  const std::string body = Body("2.msg");
  EXPECT_NE(body.find(">                      Made: 9/3/1998 at 10:00\r\n"), std::string::npos)
      << body;
  // The searched text spans several lines: the entry for the unknown system starts with "!" and no
  // quote mark, a blank line follows, and the advice after it is quoted again with ">".
  EXPECT_NE(body.find("\r\n! 5/3/1998-13:0   2:999/9.0 System 9\r\n\r\n>Pls, run DIALFEE"),
            std::string::npos)
      << body;
  // An unknown system is reported in the message alone, and an empty standard error also rules out
  // a failed mail write.
  EXPECT_TRUE(r.err.empty()) << r.err;
}

}  // namespace
