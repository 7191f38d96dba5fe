// Whole CostWatch runs as cron starts them (no terminal, nothing on standard input), at fixed
// dates: DIALFEE.CW created, compared and rewritten, the three messages byte for byte, the
// table warning, and the check inside NOSCREEN and Calculate's F2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/costwatch_support.h"

namespace {

using e2e_report::Body;
using e2e_report::Config;
using e2e_report::CostWatchFile;
using e2e_report::NetmailNames;
using e2e_report::RunAt;
using e2e_report::Subject;
using e2e_report::WriteFiles;

// The tests build a temporary folder whose history and rates add up to a chosen total, put an
// earlier total and date in DIALFEE.CW or leave that file out, and run the program at a faked
// date. They then compare the exit status, the streams, the rewritten DIALFEE.CW, FDRESULT.TXT and
// the messages in NETMAIL. WriteFiles fixes the new total and CostWatchFile the old one, so the
// daily average in a warning follows from the two. Message checks need NETMAIL to be there before
// the run, which is why a .keep file is written into it first.
const char kVersionLine[] = "--- DIALFEE, version: 1.200 ml\r\n";
// The memories in these tests are dated against this day: one of 6/3/1998 is three days old, one
// of 7/3/1998 two days. Moving it changes the averages and the "Made:" line expected below.
const char kMonday[] = "1998-03-09 10:00:00";

const std::vector<std::string> kOneMessage = {".dialfee-msgid", "2.msg"};

class CostWatchRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without faketime the spawn in RunProgram fails and the status stays -1, so each test would
    // fail for a reason that has nothing to do with CostWatch. A skip in SetUp also keeps the test
    // body from running.
    if (!HaveProgram("faketime")) GTEST_SKIP() << "faketime is not installed";
  }
};

/// DIALFEE.CW as rewritten on 9 March 1998: the identifier line, then the date and total.
void ExpectRewritten(const E2eFolder& folder, const std::string& total) {
  const std::string text = folder.Read("DIALFEE.CW");
  const std::string id = "CostWatch file with ID: ";
  // ASSERT leaves only this helper, not the calling test. It has to stop here because the substr
  // calls below throw when the text is shorter than the identifier prefix.
  ASSERT_EQ(text.substr(0, id.size()), id) << text;
  const std::size_t end = text.find("\r\n");
  ASSERT_NE(end, std::string::npos) << text;
  const std::string digits = text.substr(id.size(), end - id.size());
  EXPECT_FALSE(digits.empty()) << text;
  // The identifier's value is not compared, only its form: one to four decimal digits.
  EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << text;
  EXPECT_LE(digits.size(), 4u) << text;
  // Compares everything from the first line end to the end of the file, so extra text after the
  // total fails too.
  EXPECT_EQ(text.substr(end),
            "\r\nLast run day  -=> 9\r\nLast run mdr  -=> 3\r\nLast run year -=> 1998\r\n"
            "Total cost    -=> " +
                total + "\r\n");
}

TEST_F(CostWatchRunTest, FirstRunCreatesTheMemoryMailsThatItIsReadyAndWritesTheResults) {
  E2eFolder folder;
  WriteFiles(folder, {}, 190.00);  // "Use Cost Watch" is NO: the switch turns it on
  folder.Write("NETMAIL/.keep", "");
  // Kept to show at the end that the switch turns the check on for this run without saving YES in
  // the configuration.
  const std::string config = folder.Read("DIALFEE.CFG");
  const RunResult r = RunAt(folder, "COSTWATCH", kMonday);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "netmail written: " + folder.path() + "/NETMAIL/2.msg\n")
      << "the screen is only cleared";
  // A newly created memory has a plain first line with no identifier. The "with ID:" form that
  // ExpectRewritten demands belongs to a file that was already there when the run started.
  EXPECT_EQ(folder.Read("DIALFEE.CW"),
            "CostWatch file\r\nLast run day  -=> 9\r\nLast run mdr  -=> 3\r\n"
            "Last run year -=> 1998\r\nTotal cost    -=> 190.00\r\n");
  ASSERT_EQ(NetmailNames(folder), (std::vector<std::string>{".dialfee-msgid", ".keep", "2.msg"}));
  EXPECT_EQ(Subject(folder, "2.msg"), "CostWatch ready to go");
  // The mixture of \r and \r\n is part of the expected bytes. The closing NUL is added as a
  // one-character std::string because a NUL inside a literal would end the text when it is
  // appended.
  EXPECT_EQ(Body(folder, "2.msg"),
            std::string("\r\r> Cost Watch Repport ...\r\r") +
                "Cost Watch file <DIALFEE.CW> created.\r\r\n" +
                "Run DIALFEE COSTWATCH daily now! \r\r\n" +
                "Every time DIALFEE is run with the COSTWATCH switch, it will analyse if " +
                "the daily cost will exceed the amount you told in the configuration. " +
                "Read <DIALFEE.DOC> for more information.\r\r\r\n" + kVersionLine +
                std::string(1, '\0'));
  EXPECT_NE(folder.Read("FDRESULT.TXT").find(" Total charge is 190.00 "), std::string::npos);
  EXPECT_EQ(folder.Read("DIALFEE.CFG"), config);
}

// Both cases give (190.00 - 100.00) / 3 days = 30.00 a day. That is above 25.00 and warns, but a
// limit of exactly 30.00 is reached and not exceeded, so no message is sent.
TEST_F(CostWatchRunTest, ThreeDaysFromOneHundredToOneNinetyWarnOnlyAboveTheLimit) {
  const struct {
    const char* limit;
    bool warned;
  } cases[] = {{"25.00", true}, {"30.00", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    E2eFolder folder;
    Config config;
    config.limit = c.limit;
    WriteFiles(folder, config, 190.00);
    folder.Write("NETMAIL/.keep", "");
    folder.Write("DIALFEE.CW", CostWatchFile("6", "3", "1998", "100.00"));
    const RunResult r = RunAt(folder, "COSTWATCH", kMonday);
    EXPECT_EQ(r.status, 0) << r.err;
    // The memory moves on to the new total whether or not a warning went out, so the next run
    // compares with this day.
    ExpectRewritten(folder, "190.00");
    EXPECT_TRUE(folder.Exists("FDRESULT.TXT"));
    if (!c.warned) {
      // With nothing to send, not even .dialfee-msgid appears in the folder.
      EXPECT_EQ(NetmailNames(folder), std::vector<std::string>{".keep"});
      continue;
    }
    EXPECT_EQ(Subject(folder, "2.msg"), "WARNING! CostWatch found high cost ");
    EXPECT_EQ(Body(folder, "2.msg"),
              std::string("\r\r> WARNING! from CostWatch ...\r\n") + "> Made: 9/3/1998\r\r\n" +
                  "Costs was last analysed 3 days ago.\r\r\n" +
                  "You want to watch for expences over 25.00 a day.\r\r\n" +
                  "Your daily cost since 6/3/1998 is 30.00 which is too much for you.\r\r\r\n" +
                  kVersionLine + std::string(1, '\0'));
  }
}

// (200.00 - 500.00) / 2 days = -150.00 a day. This is far below the limit and still warns, with
// one more paragraph that explains the fall by a changed history.
TEST_F(CostWatchRunTest, ATotalThatFellIsWarnedWithItsNegativeAverageAndTheExtraItem) {
  E2eFolder folder;
  WriteFiles(folder, {}, 200.00);
  folder.Write("NETMAIL/.keep", "");
  folder.Write("DIALFEE.CW", CostWatchFile("7", "3", "1998", "500.00"));
  // The switch is given in lower case here and must work as the upper-case one does.
  const RunResult r = RunAt(folder, "costwatch", kMonday);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Subject(folder, "2.msg"), "WARNING! CostWatch found high cost ");
  EXPECT_EQ(Body(folder, "2.msg"),
            std::string("\r\r> WARNING! from CostWatch ...\r\n") + "> Made: 9/3/1998\r\r\n" +
                "Costs was last analysed 2 days ago.\r\r\n" +
                "You want to watch for expences over 25.00 a day.\r\r\n" +
                "Your daily cost since 7/3/1998 is -150.00 which is too much for you.\r\r\r\n" +
                ">This calculation is error due to a change in the OUTBOUND.HIS file. The "
                "change was made by user or FD itself\r\r\r\n" +
                kVersionLine + std::string(1, '\0'));
  ExpectRewritten(folder, "200.00");
}

// Zero days lie between the two runs, so there is no daily average to compare with the limit,
// although the total rises by 4810.00.
TEST_F(CostWatchRunTest, ASecondRunOnTheSameDayComparesNothingAndMovesTheTotalOn) {
  E2eFolder folder;
  WriteFiles(folder, {}, 190.00);
  folder.Write("NETMAIL/.keep", "");
  ASSERT_EQ(RunAt(folder, "COSTWATCH", "1998-03-09 08:00:00").status, 0);
  ASSERT_EQ(Subject(folder, "2.msg"), "CostWatch ready to go");
  // Replaces the configuration, table, history and log but leaves DIALFEE.CW from the 08:00 run in
  // place, so the second run finds a memory of the same day.
  WriteFiles(folder, {}, 5000.00);  // far more than the limit allows in a day
  const RunResult r = RunAt(folder, "COSTWATCH", "1998-03-09 23:00:00");
  EXPECT_EQ(r.status, 0) << r.err;
  // The list is the same as after the first run: a warning would have added another message beside
  // 2.msg.
  EXPECT_EQ(NetmailNames(folder), (std::vector<std::string>{".dialfee-msgid", ".keep", "2.msg"}));
  ExpectRewritten(folder, "5000.00");
}

// The third call goes to 2:999/1, which the table lacks. The check stops before it compares or
// prices anything for the results, yet the status is 0 and the only trace is the message.
TEST_F(CostWatchRunTest, MissingSystemsSendTheTableWarningAndTouchNothingElse) {
  E2eFolder folder;
  WriteFiles(folder, {}, 190.00, true);
  folder.Write("NETMAIL/.keep", "");
  const std::string memory = CostWatchFile("6", "3", "1998", "100.00");
  folder.Write("DIALFEE.CW", memory);
  const RunResult r = RunAt(folder, "COSTWATCH", kMonday);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(NetmailNames(folder), (std::vector<std::string>{".dialfee-msgid", ".keep", "2.msg"}));
  EXPECT_EQ(Subject(folder, "2.msg"), "WARNING! \"DIALFEE.SET\" not updated");
  EXPECT_EQ(Body(folder, "2.msg"),
            std::string("\r\r>  WARNING from DIALFEE \r\r\n") +
                "CostWatch can not be run. The file \"DIALFEE.SET\" has not been updated. " +
                "Please, run DIALFEE without switches. Then run calculate in order to " +
                "get the file updated.\r\r\r\n" + kVersionLine + std::string(1, '\0'));
  EXPECT_EQ(folder.Read("DIALFEE.CW"), memory);
  EXPECT_FALSE(folder.Exists("FDRESULT.TXT"));
}

// The files are those of the test before, minus NETMAIL. As the table warning cannot be delivered,
// the run does not stop at it: it compares, rewrites the memory and writes the results.
TEST_F(CostWatchRunTest, WithoutANetmailFolderTheCheckGoesOnAndSaysSo) {
  E2eFolder folder;
  WriteFiles(folder, {}, 190.00, true);
  folder.Write("DIALFEE.CW", CostWatchFile("6", "3", "1998", "100.00"));
  const RunResult r = RunAt(folder, "COSTWATCH", kMonday);
  EXPECT_EQ(r.status, 0) << r.err;
  // Two messages fail here: the table warning and the high cost warning, since (285.00 - 100.00) /
  // 3 is about 61.67 a day against a limit of 25.00. The equality allows the complaint only once.
  EXPECT_EQ(r.err, "Netmail could not be written to .\\NETMAIL\\: " + folder.path() +
                       "/NETMAIL/: no such folder\n")
      << "said once for the two messages";
  EXPECT_FALSE(folder.Exists("NETMAIL"));
  // Three calls at 95.00 each: the table's day rate is 190.00 / 2, and the unknown system takes it
  // over.
  ExpectRewritten(folder, "285.00");  // the unknown call priced at the rate before it
  EXPECT_NE(folder.Read("FDRESULT.TXT").find("WARNING - Results are incomplete"),
            std::string::npos);
}

// Damaged lines must neither stop the run nor cause a false warning. Even the empty file counts as
// an existing memory, so each case ends in the rewritten form with an identifier.
TEST_F(CostWatchRunTest, AnUnreadableMemoryIsReadAsZeroAndRewritten) {
  const struct {
    const char* name;
    std::string memory;
  } cases[] = {
      {"garbage", "\x01\x02garbage\r\n\xff\xfe-=> nothing here\r\n"},
      {"missing lines", "CostWatch file\r\nLast run day  -=> 6\r\n"},
      {"empty", ""},
      {"a date in the future", CostWatchFile("10", "3", "1999", "100.00")},
      {"a total that is no number", CostWatchFile("6", "3", "1998", "1OO.00")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    E2eFolder folder;
    WriteFiles(folder, {}, 190.00);
    folder.Write("NETMAIL/.keep", "");
    folder.Write("DIALFEE.CW", c.memory);
    const RunResult r = RunAt(folder, "COSTWATCH", kMonday);
    EXPECT_EQ(r.status, 0) << r.err;
    ExpectRewritten(folder, "190.00");
    EXPECT_TRUE(folder.Exists("FDRESULT.TXT"));
    // A total read as 0 three days ago is 63.33 a day: the only case that warns.
    const bool warned = std::string(c.name) == "a total that is no number";
    // For the other cases this also rules out the "ready to go" message, which is for a memory
    // that did not exist.
    EXPECT_EQ(folder.Exists("NETMAIL/2.msg"), warned);
    if (warned) {
      EXPECT_NE(Body(folder, "2.msg").find("Your daily cost since 6/3/1998 is 63.33 "),
                std::string::npos);
    }
  }
}

// The error text goes to standard output and the path to standard error, while the status stays 0.
// The last check shows that no default configuration is created in its place.
TEST_F(CostWatchRunTest, WithoutAConfigurationItSaysSoAndWritesNothing) {
  E2eFolder folder;
  WriteFiles(folder, {}, 190.00);
  std::remove((folder.path() + "/DIALFEE.CFG").c_str());
  const RunResult r = RunAt(folder, "COSTWATCH", kMonday);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "ERROR - DIALFEE.CFG does not exist!\n"
            "Run DIALFEE without switches - then run CONFIGURATION\n");
  EXPECT_EQ(r.err, "dialfee: " + folder.path() + "/DIALFEE.CFG: no such file\n");
  EXPECT_FALSE(folder.Exists("DIALFEE.CW"));
  EXPECT_FALSE(folder.Exists("FDRESULT.TXT"));
  EXPECT_FALSE(folder.Exists("DIALFEE.CFG"));
}

TEST_F(CostWatchRunTest, TheCheckRunsInsideNoscreenAndCalculatesF2WhenInUse) {
  Config config;
  config.costWatch = "YES";
  {
    E2eFolder folder;
    WriteFiles(folder, config, 190.00);
    folder.Write("NETMAIL/.keep", "");
    const RunResult r = RunAt(folder, "NOSCREEN", kMonday);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Results have been produced."), std::string::npos) << r.out;
    // Sixteen bytes are the 14 of "CostWatch file" and its line end, which proves that no
    // identifier follows: this is the created form.
    EXPECT_EQ(folder.Read("DIALFEE.CW").substr(0, 16), "CostWatch file\r\n");
    EXPECT_EQ(Subject(folder, "2.msg"), "CostWatch ready to go");
    EXPECT_TRUE(folder.Exists("FDRESULT.TXT"));
  }
  {
    E2eFolder folder;
    WriteFiles(folder, config, 190.00);
    folder.Write("NETMAIL/.keep", "");
    folder.Write("DIALFEE.CW", CostWatchFile("6", "3", "1998", "100.00"));
    RunOptions options;
    options.folder = folder.path();
    options.args = {"CALC"};
    options.fakeTime = kMonday;
    // ESC O Q is what a terminal sends for F2. The lone ESC comes last so that no following byte
    // can turn it into the start of another key sequence.
    options.input = std::string("x") + "\x1bOQ" + "x" + "\x1b";  // notice, F2, Esc
    const RunResult r = RunDialfee(options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Subject(folder, "2.msg"), "WARNING! CostWatch found high cost ");
    ExpectRewritten(folder, "190.00");
    EXPECT_TRUE(folder.Exists("FDRESULT.TXT"));
  }
  {
    E2eFolder folder;  // not in use: NOSCREEN does not check
    // The default Config has costWatch at NO, so neither a memory nor a message may appear.
    WriteFiles(folder, {}, 190.00);
    folder.Write("NETMAIL/.keep", "");
    EXPECT_EQ(RunAt(folder, "NOSCREEN", kMonday).status, 0);
    EXPECT_FALSE(folder.Exists("DIALFEE.CW"));
    EXPECT_EQ(NetmailNames(folder), std::vector<std::string>{".keep"});
  }
}

}  // namespace
