// Whole FRIDAY runs as cron starts them (no terminal, nothing on standard input): the report
// on the first run of each Friday only, DIALFEE.DTO read and rewritten, the closing lines.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/costwatch_support.h"

namespace {

using e2e_report::Config;
using e2e_report::NetmailNames;
using e2e_report::RunAt;
using e2e_report::Subject;
using e2e_report::WriteFiles;

// Runs dialfee with the FRIDAY switch at faked dates and checks three things after each run: the
// printed lines, the messages in NETMAIL and the state of DIALFEE.DTO. The saved date is day,
// month and year run together without padding, so 5 March 1999 is 531999, and a run reports only
// when that text differs from today's. Where the text would be the same before and after, the
// file's inode tells a rewrite from an untouched file. Several tests make many runs in one folder,
// so messages add up and each run starts from what the last one left.
const char kResultsBanner[] = "Results have been produced. Read your mail or look in FDRESULT.TXT";
const char kNotFriday[] = "It is not Friday today";
const char kRights[] = "DIALFEE 1.200 ml - telephone cost calculator for FidoNet systems";
const char kThankYou[] = "  Thank You - for using my program so long time....";
const char kNoReport[] = "dialfee: DIALFEE.DTO already holds today's date; no report this run";

// Gives each test a fresh folder that is ready to report, with automatic mailing on; tests of the
// other setting write the files again with their own Config.
class FridayRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running.
    if (!HaveProgram("faketime")) GTEST_SKIP() << "faketime is not installed";
    Config config;
    config.autoMail = "YES";
    WriteFiles(folder, config, 190.00);
    // The reports need the folder, as the "no netmail folder" case below shows. The name does not
    // end in .msg, so Messages() leaves it out.
    folder.Write("NETMAIL/.keep", "");
  }
  /// The inode of DIALFEE.DTO: a rewrite replaces the file, so it changes.
  ino_t DateFileInode() const {
    struct stat info {};
    // A missing file gives 0, so a test may ask before any date has been saved.
    if (stat((folder.path() + "/DIALFEE.DTO").c_str(), &info) != 0) return 0;
    return info.st_ino;
  }
  // Removing a file that is not there is no error, so tests can call this before the first run.
  void Remove(const std::string& name) const {
    std::filesystem::remove(folder.path() + "/" + name);
  }
  std::vector<std::string> Messages() const { return e2e_report::MessageFiles(folder); }
  E2eFolder folder;
};

TEST_F(FridayRunTest, TheFirstRunEverOnAFridayMailsTheResults) {
  const RunResult r = RunAt(folder, "FRIDAY", "1999-03-05 06:00:00");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string(kRights) + " - freeware\n" + kResultsBanner + "\n" +
                       "netmail written: " + folder.path() + "/NETMAIL/2.msg\n");
  EXPECT_EQ(folder.Read("DIALFEE.DTO"), "531999\r\n");
  // Numbering starts at 2.msg in a folder without messages.
  ASSERT_EQ(Messages(), std::vector<std::string>{"2.msg"});
  EXPECT_EQ(Subject(folder, "2.msg"), "Results of cost calculation from DIALFEE");
  // With automatic mailing the results go into the message and no results text is written.
  EXPECT_FALSE(folder.Exists("FDRESULT.TXT"));
}

TEST_F(FridayRunTest, ASecondRunOnTheSameFridayReportsNothingButRewritesTheFile) {
  // What the morning run of the same Friday leaves behind.
  folder.Write("DIALFEE.DTO", "531999\r\n");
  const ino_t before = DateFileInode();
  // The switch is also taken in lower case with a dash in front.
  const RunResult r = RunAt(folder, "-friday", "1999-03-05 18:00:00");
  EXPECT_EQ(r.status, 0) << r.err;
  // The screen's banner stays; the line after it says that nothing was reported.
  EXPECT_EQ(r.out,
            std::string(kRights) + " - freeware\n" + kResultsBanner + "\n" + kNoReport + "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(folder.Read("DIALFEE.DTO"), "531999\r\n");
  // The text is the same before and after, so only the inode can show the rewrite.
  EXPECT_NE(DateFileInode(), before) << "rewritten";
  EXPECT_TRUE(Messages().empty());
  EXPECT_FALSE(folder.Exists("FDRESULT.TXT"));
}

TEST_F(FridayRunTest, OnAnyOtherDayNothingIsReadWrittenOrCalculated) {
  // The Thursday and the Saturday on either side of Friday 5 March 1999.
  for (const char* when : {"1999-03-04 10:00:00", "1999-03-06 10:00:00"}) {
    SCOPED_TRACE(when);
    // A text that is no date: had the run rewritten the file, the text would have changed.
    folder.Write("DIALFEE.DTO", "garbage\r\n");
    const ino_t before = DateFileInode();
    const RunResult r = RunAt(folder, "FRIDAY", when);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(kRights) + " - freeware\n" + kNotFriday + "\n");
    EXPECT_EQ(folder.Read("DIALFEE.DTO"), "garbage\r\n");
    EXPECT_EQ(DateFileInode(), before);
    EXPECT_TRUE(Messages().empty());
    EXPECT_FALSE(folder.Exists("FDRESULT.TXT"));
  }
  // The other half of the rule: a file that is missing is not created either.
  std::remove((folder.path() + "/DIALFEE.DTO").c_str());
  EXPECT_EQ(RunAt(folder, "FRIDAY", "1999-03-04 10:00:00").status, 0);
  EXPECT_FALSE(folder.Exists("DIALFEE.DTO"));
}

// The rows run in order in one folder, and each depends on the date saved by the row before. Day
// 11, month 1 and day 1, month 11 both give 1112002, so the last row finds its own text already
// saved and mails nothing.
TEST_F(FridayRunTest, EveryNewFridayReportsAndCollidingDateTextsCountAsTheSameDay) {
  const struct {
    const char* when;
    const char* saved;
    std::vector<std::string> messages;
    bool reported;
  } runs[] = {
      {"1999-03-05 06:00:00", "531999\r\n", {"2.msg"}, true},
      {"1999-03-12 06:00:00", "1231999\r\n", {"2.msg", "3.msg"}, true},
      {"2002-01-11 06:00:00", "1112002\r\n", {"2.msg", "3.msg", "4.msg"}, true},
      // 1 November gives the text of 11 January: no report, and the line says why.
      {"2002-11-01 06:00:00", "1112002\r\n", {"2.msg", "3.msg", "4.msg"}, false},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.when);
    const RunResult r = RunAt(folder, "FRIDAY", run.when);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(kResultsBanner), std::string::npos) << r.out;
    // The newline in front makes sure that the notice starts a line of its own.
    EXPECT_EQ(r.out.find(std::string("\n") + kNoReport + "\n") != std::string::npos, !run.reported)
        << r.out;
    // The fourth character of the date is the last digit of the year, so the thank-you line is
    // expected in the 2002 rows and not in the 1999 ones.
    EXPECT_EQ(r.out.find(kThankYou) != std::string::npos, run.when[3] == '2') << r.out;
    EXPECT_EQ(folder.Read("DIALFEE.DTO"), run.saved);
    EXPECT_EQ(Messages(), run.messages);
  }
}

TEST_F(FridayRunTest, AnUnreadableOrFutureDateReportsAndIsRewritten) {
  // None of these equals 1231999, the text of the faked day, so each must lead to a report. The
  // last is the Friday before, without its line end.
  const std::string cases[] = {"", "\r\n", "\x01\x02 not a date at all\r\n", "12032078\r\n",
                               "531999"};
  int reports = 0;
  for (const std::string& saved : cases) {
    folder.Write("DIALFEE.DTO", saved);
    const RunResult r = RunAt(folder, "FRIDAY", "1999-03-12 06:00:00");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(folder.Read("DIALFEE.DTO"), "1231999\r\n") << saved;
    // Messages of earlier cases stay in the folder, so the count must grow by exactly one each
    // time.
    EXPECT_EQ(Messages().size(), static_cast<std::size_t>(++reports)) << saved;
  }
}

TEST_F(FridayRunTest, WithoutAutomaticMailingTheReportIsTheResultsTextAndTheCheck) {
  Config config;
  config.costWatch = "YES";
  // Replaces the fixture's configuration; autoMail keeps its default of NO. The day rate becomes
  // 95.00, and two one-minute calls make 190.00, well over the limit of 25.00.
  WriteFiles(folder, config, 190.00);
  const RunResult r = RunAt(folder, "FRIDAY", "1999-03-05 06:00:00");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(kResultsBanner), std::string::npos) << r.out;
  EXPECT_NE(folder.Read("FDRESULT.TXT").find(" Total charge is 190.00 "), std::string::npos);
  // The first line is 14 characters and its line end 2, hence 16.
  EXPECT_EQ(folder.Read("DIALFEE.CW").substr(0, 16), "CostWatch file\r\n");
  ASSERT_EQ(Messages(), std::vector<std::string>{"2.msg"});
  // The one message comes from the CostWatch check and not from the results, which went to the
  // text file.
  EXPECT_EQ(Subject(folder, "2.msg"), "CostWatch ready to go");
}

// A run that halts, or ends on a file error, has not reported: DIALFEE.DTO stays as it was,
// and once the folder is mended the next run that Friday reports.
TEST_F(FridayRunTest, AHaltOrAFileErrorLeavesTheFridayForTheNextRun) {
  // Copies of the good inputs, taken before the first fault, from which the folder is mended after
  // each one.
  const std::string config = folder.Read("DIALFEE.CFG");
  const std::string history = folder.Read("OUTBOUND.HIS");
  const std::string log = folder.Read("FD.LOG");
  const std::string netmail = folder.path() + "/NETMAIL";
  // Most of these faults end with status 0, so the text on standard error is what shows that the
  // run failed in the expected way.
  const struct {
    const char* name;
    std::function<void()> fault;
    int status;
    std::string why;  // on standard error
  } faults[] = {
      {"no configuration", [&] { Remove("DIALFEE.CFG"); }, 0, "/DIALFEE.CFG: no such file"},
      {"no history", [&] { Remove("OUTBOUND.HIS"); }, 0, "/OUTBOUND.HIS: no such file"},
      {"no log", [&] { Remove("FD.LOG"); }, 0, "/FD.LOG: no such file"},
      {"a cut history", [&] { folder.Write("OUTBOUND.HIS", history.substr(0, 150)); }, 100,
       "Runtime error 100"},
      {"no netmail folder", [&] { std::filesystem::rename(netmail, netmail + ".away"); }, 0,
       "Netmail could not be written"},
  };
  int messages = 0;
  for (const auto& fault : faults) {
    // 2621999 is 26 February 1999, the Friday one week before the faked day.
    for (const char* saved : {"", "2621999\r\n"}) {  // none yet, or last Friday's
      SCOPED_TRACE(std::string(fault.name) + (*saved ? ", last Friday saved" : ", none saved"));
      // The round before ended with 531999 saved, which would keep this one from reporting.
      Remove("DIALFEE.DTO");
      if (*saved) folder.Write("DIALFEE.DTO", saved);
      // Taken before the fault and the run, to be compared once the run has failed.
      const ino_t before = DateFileInode();
      fault.fault();

      RunResult r = RunAt(folder, "FRIDAY", "1999-03-05 06:00:00");
      EXPECT_EQ(r.status, fault.status) << r.err;
      EXPECT_NE(r.err.find(fault.why), std::string::npos) << r.err;
      EXPECT_EQ(folder.Exists("DIALFEE.DTO"), *saved != 0);
      if (*saved) {
        EXPECT_EQ(folder.Read("DIALFEE.DTO"), saved);
        EXPECT_EQ(DateFileInode(), before) << "not rewritten";
      }

      // All three inputs are written again whatever the fault was; the netmail folder is moved
      // back only if it was moved away.
      folder.Write("DIALFEE.CFG", config);
      folder.Write("OUTBOUND.HIS", history);
      folder.Write("FD.LOG", log);
      if (std::filesystem::exists(netmail + ".away")) {
        std::filesystem::rename(netmail + ".away", netmail);
      }
      // Counted only after the folder is back, since a missing NETMAIL reads as no messages at
      // all.
      EXPECT_EQ(Messages().size(), static_cast<std::size_t>(messages)) << "nothing mailed";
      r = RunAt(folder, "FRIDAY", "1999-03-05 10:00:00");
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out.find(kNoReport), std::string::npos) << r.out;
      EXPECT_EQ(folder.Read("DIALFEE.DTO"), "531999\r\n");
      // One report per round, ten by the end: five faults, each with and without a saved date.
      EXPECT_EQ(Messages().size(), static_cast<std::size_t>(++messages)) << "the report";
    }
  }
}

// Without automatic mailing the Friday is done once the results text is written, and also
// when CostWatch mails its table warning instead.
TEST_F(FridayRunTest, TheResultsTextOrTheTableWarningCountsAsTheFridayDone) {
  for (const bool unknownCall : {false, true}) {
    SCOPED_TRACE(unknownCall ? "the table warning" : "the results text");
    Config config;
    config.costWatch = "YES";
    // The extra call goes to 2:999/1, which the cost table lacks; that is what brings the warning.
    WriteFiles(folder, config, 190.00, unknownCall);
    // The first round leaves both files. The saved date would stop the second report, and an old
    // results text would look like a new one.
    Remove("DIALFEE.DTO");
    Remove("FDRESULT.TXT");
    const std::size_t before = Messages().size();
    const RunResult r = RunAt(folder, "FRIDAY", "1999-03-05 06:00:00");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(folder.Read("DIALFEE.DTO"), "531999\r\n");
    EXPECT_EQ(folder.Exists("FDRESULT.TXT"), !unknownCall);
    ASSERT_EQ(Messages().size(), before + 1);
    // Names are sorted as text, so the last one is the newest while the numbers have a single
    // digit: 2.msg, then 3.msg.
    EXPECT_EQ(Subject(folder, Messages().back()),
              unknownCall ? "WARNING! \"DIALFEE.SET\" not updated" : "CostWatch ready to go");
  }
}

}  // namespace
