// Whole dialfee runs on what a remote system, a neighbour process or a hand edit can put in
// its files: control bytes in a system name, a link in place of the serial file, values far
// out of range or negative in DIALFEE.CFG and DIALFEE.SET, and a file-size limit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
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

constexpr const char* kWhen = "1998-03-05 07:04:09";
/// The MSGID serial of kWhen (its seconds since 1970 as local time); the faked clock runs on
/// from there.
constexpr const char* kClockSerial = "34fe4e69";
/// A kept serial 86000 s ahead of kWhen: one that a run would take (and raise by one).
constexpr const char* kKeptSerial = "34ff9e59";

class OutsideDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("faketime")) GTEST_SKIP() << "faketime is not installed";
    folder.Write("DIALFEE.SET", CostTableBytes({System("2:236/100.0", 2.00, 1.00)}));
    folder.Write("FD.LOG", LogLine("CONNECT 28800/ARQ") + LogLine("BUSY"));
    mkdir((folder.path() + "/NETMAIL").c_str(), 0755);
  }
  void Configure(fixtures::ConfigValues values) {
    values.autoMail = "YES";
    folder.Write("DIALFEE.CFG", fixtures::ConfigText(values));
  }
  RunResult Run(const std::string& word) { return RunDialfeeAt(folder, word, kWhen); }
  E2eFolder folder;
};

/// The lines of a message body or a text split at every CR and LF, a CR LF counting once.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back().push_back(text[i]);
    }
  }
  return lines;
}

// A remote system's name is copied from OUTBOUND.HIS into the list of calls missing from the
// table: a CR and ^A in it made a real INTL control line of the message, a NUL ended the
// message, a CR or LF broke the list's lines in FDRESULT.TXT.
TEST_F(OutsideDataTest, SystemNamesCannotAddLinesToTheMessageOrTheResults) {
  Configure({});
  const std::vector<std::string> names = {
      "Evil\r\x01INTL 1:1/1 2:2/2", "Line\nfeed",           std::string("Short\0ened", 10),
      "\x1b[2J\x1b]0;owned\x07",    "Caf\x82 \x8e\xe1\x7f",
  };
  std::vector<HistoryRecord> calls = {Call(5, 3, 1998, 12, 0, 2, 236, 100, 50)};
  for (std::size_t i = 0; i < names.size(); ++i) {
    HistoryRecord call = Call(5, 3, 1998, 13, 0, 2, 999, static_cast<std::uint16_t>(i + 1), 50);
    call.systemName = names[i];
    calls.push_back(call);
  }
  folder.Write("OUTBOUND.HIS", HistoryBytes(calls));

  const RunResult mailed = Run("PUTMAIL");
  ASSERT_EQ(mailed.status, 0) << mailed.err;
  const std::string message = folder.Read("NETMAIL/2.msg");
  ASSERT_GT(message.size(), 190u);
  // The one NUL after the header is the message's last byte.
  EXPECT_EQ(message.find('\0', 190), message.size() - 1);
  std::vector<std::string> controlLines;
  for (const std::string& line : SplitLines(message.substr(190))) {
    if (!line.empty() && line[0] == '\x01') controlLines.push_back(line.substr(0, 7));
  }
  EXPECT_EQ(controlLines, (std::vector<std::string>{"\x01MSGID:", "\x01INTL 2", "\x01PID: D"}));
  const std::string body = MessageBody(folder, "2.msg");
  for (const std::string shown : {"2:999/1.0 Evil??INTL 1:1/1 2:2/2\r\n", "2:999/2.0 Line?feed\r\n",
                                  "2:999/3.0 Short?ened\r\n", "2:999/4.0 ?[2J?]0;owned?\r\n",
                                  "2:999/5.0 Caf\x82 \x8e\xe1?\r\n"}) {
    EXPECT_NE(body.find(shown), std::string::npos) << shown;
  }

  const RunResult written = Run("NOSCREEN");
  ASSERT_EQ(written.status, 0) << written.err;
  const std::string results = folder.Read("FDRESULT.TXT");
  for (std::size_t i = 0; i < results.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(results[i]);
    if (byte == '\r') {
      ASSERT_TRUE(i + 1 < results.size() && results[i + 1] == '\n') << "a CR alone at " << i;
    } else if (byte == '\n') {
      ASSERT_TRUE(i > 0 && results[i - 1] == '\r') << "a LF alone at " << i;
    } else {
      ASSERT_FALSE(byte < 0x20 || byte == 0x7f) << "control byte " << int(byte) << " at " << i;
    }
  }
  // The list holds one line per missing call, between its heading and the empty line.
  const std::vector<std::string> lines = SplitLines(results);
  const auto heading = std::find(lines.begin(), lines.end(),
                                 "     DIALFEE.SET is not updated for the following calls:");
  ASSERT_NE(heading, lines.end());
  ASSERT_GT(lines.end() - heading, 2 + static_cast<long>(names.size()));
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(heading[static_cast<long>(i) + 2].substr(0, 2), "! ") << heading[i + 2];
  }
  EXPECT_EQ(heading[static_cast<long>(names.size()) + 2], "");
  EXPECT_NE(results.find("2:999/5.0 Caf\x82 \x8e\xe1?\r\n"), std::string::npos);
}

// A link in place of .dialfee-msgid was followed: PUTMAIL rewrote its target, or created
// the file a dangling link names. Now the serial file is not used and the clock gives the
// serial, as for a folder in its place.
TEST_F(OutsideDataTest, ALinkInPlaceOfTheSerialFileIsNeverFollowed) {
  Configure({});
  folder.Write("OUTBOUND.HIS", HistoryBytes({Call(5, 3, 1998, 12, 0, 2, 236, 100, 50),
                                             Call(5, 3, 1998, 13, 0, 2, 236, 100, 50)}));
  const std::string precious = std::string(kKeptSerial) + "\n";
  struct Case {
    const char* what;
    bool targetExists;
  } cases[] = {{"a link to a file", true}, {"a dangling link", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder.path() + "/NETMAIL");
    mkdir((folder.path() + "/NETMAIL").c_str(), 0755);
    std::filesystem::remove(folder.path() + "/target");
    if (c.targetExists) folder.Write("target", precious);
    ASSERT_EQ(symlink("../target", (folder.path() + "/NETMAIL/.dialfee-msgid").c_str()), 0);

    const RunResult r = Run("PUTMAIL");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string message = folder.Read("NETMAIL/2.msg");
    const std::string msgid = "\x01MSGID: 0/0.0@FidoNet ";
    const std::size_t at = message.find(msgid);
    ASSERT_NE(at, std::string::npos);
    const std::string serial = message.substr(at + msgid.size(), 8);
    EXPECT_GE(serial, kClockSerial);  // the clock's, not the kept one's
    EXPECT_LT(serial, kKeptSerial);
    if (c.targetExists) {
      EXPECT_EQ(folder.Read("target"), precious);
    } else {
      EXPECT_FALSE(std::filesystem::exists(folder.path() + "/target"));
    }
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path() + "/NETMAIL/.dialfee-msgid"));
  }
}

// Night times out of range are compared with the calls as they stand: a call is a day call
// after the night's end and before its start. 1e13 once overflowed the conversion to clock
// units and made every call a night call; then a value below 0 was taken as 0, which made
// 00:00 a night call. Standard error names the line.
TEST_F(OutsideDataTest, NightTimesOutOfRangeAreComparedAsTheyStand) {
  // 12:00 and 13:00 are day calls for every night window here, 03:00 and 00:00 only when the
  // night ends before them, 20:00 only when it starts after it; each is one minute.
  folder.Write("OUTBOUND.HIS", HistoryBytes({Call(5, 3, 1998, 12, 0, 2, 236, 100, 50),
                                             Call(5, 3, 1998, 13, 0, 2, 236, 100, 50),
                                             Call(5, 3, 1998, 3, 0, 2, 236, 100, 50),
                                             Call(5, 3, 1998, 20, 0, 2, 236, 100, 50),
                                             Call(5, 3, 1998, 0, 0, 2, 236, 100, 50)}));
  struct Case {
    std::string start;
    std::string end;
    std::string day;
    std::string night;
    std::string midnight;  ///< the 00:00 call's row of --calls, from its period on
    std::string said;
  } cases[] = {
      {"19.30", "-5", "4.00 min  charge  : 8.00", "1.00 min  charge  : 1.00", "day,2,2",
       "dialfee: DIALFEE.CFG line 7: Night time ends -5 is outside 0 to 24, used as it stands\n"},
      {"19.30", "-1e13", "4.00 min  charge  : 8.00", "1.00 min  charge  : 1.00", "day,2,2",
       "dialfee: DIALFEE.CFG line 7: Night time ends -1e13 is outside 0 to 24, used as it "
       "stands\n"},
      {"1e13", "8.00", "3.00 min  charge  : 6.00", "2.00 min  charge  : 2.00", "night,1,1",
       "dialfee: DIALFEE.CFG line 6: Night time start 1e13 is outside 0 to 24, used as it "
       "stands\n"},
      {"99999", "-9999", "5.00 min  charge  : 10.00", "0.00 min  charge  : 0.00", "day,2,2",
       "dialfee: DIALFEE.CFG line 6: Night time start 99999 is outside 0 to 24, used as it "
       "stands\n"
       "dialfee: DIALFEE.CFG line 7: Night time ends -9999 is outside 0 to 24, used as it "
       "stands\n"},
      {"19.30", "0", "3.00 min  charge  : 6.00", "2.00 min  charge  : 2.00", "night,1,1", ""},
      {"19.30", "8.00", "2.00 min  charge  : 4.00", "3.00 min  charge  : 3.00", "night,1,1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start + " " + c.end);
    Configure({.nightStart = c.start, .nightEnd = c.end});
    const RunResult r = Run("NOSCREEN");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, c.said);
    const std::string results = folder.Read("FDRESULT.TXT");
    EXPECT_NE(results.find("Online time - DAY                 : " + c.day + "\r\n"),
              std::string::npos)
        << results;
    EXPECT_NE(results.find("Online time - NIGHT               : " + c.night + "\r\n"),
              std::string::npos)
        << results;
    const RunResult calls = Run("--calls");
    ASSERT_EQ(calls.status, 0) << calls.err;
    EXPECT_NE(calls.out.find("1998-03-05,00:00,2:236/100.0,"), std::string::npos) << calls.out;
    EXPECT_NE(calls.out.find(",60," + c.midnight + ","), std::string::npos) << calls.out;
  }
}

// A negotiation time that is no number or beyond 16 bits is priced as 0, a negative one as
// it stands (each call shortened, never below nothing); each was taken without a word, and
// standard error now names the line.
TEST_F(OutsideDataTest, NegotiationTimesOutOfRangeAreNamed) {
  folder.Write("OUTBOUND.HIS", HistoryBytes({Call(5, 3, 1998, 12, 0, 2, 236, 100, 120),
                                             Call(5, 3, 1998, 13, 0, 2, 236, 100, 60)}));
  struct Case {
    std::string negotiation;
    std::string day;
    std::string said;
  } cases[] = {
      {"9e99", "3.00 min  charge  : 6.00",
       "dialfee: DIALFEE.CFG line 8: Negotiation time 9e99 is outside -32768 to 32767, taken as "
       "0\n"},
      {"nan", "3.00 min  charge  : 6.00",
       "dialfee: DIALFEE.CFG line 8: Negotiation time nan is not a number, taken as 0\n"},
      {"-1e4", "0.00 min  charge  : 0.00",
       "dialfee: DIALFEE.CFG line 8: Negotiation time -1e4 is negative, used as it stands\n"},
      {"-60", "1.00 min  charge  : 2.00",
       "dialfee: DIALFEE.CFG line 8: Negotiation time -60 is negative, used as it stands\n"},
      {"60", "5.00 min  charge  : 10.00", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.negotiation);
    Configure({.negotiation = c.negotiation});
    const RunResult r = Run("NOSCREEN");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, c.said);
    const std::string results = folder.Read("FDRESULT.TXT");
    EXPECT_NE(results.find("Online time - DAY                 : " + c.day + "\r\n"),
              std::string::npos)
        << results;
  }
}

// Negative money from hand-edited files is priced as it stands, and standard error says
// once which record and which line hold it.
TEST_F(OutsideDataTest, NegativeMoneyIsPricedAsStoredAndNamedOnce) {
  folder.Write("DIALFEE.SET", CostTableBytes({System("2:236/100.0", 2.00, 1.00),
                                              System("2:236/5.0", -2.00, 1.00)}));
  folder.Write("OUTBOUND.HIS", HistoryBytes({Call(5, 3, 1998, 12, 0, 2, 236, 100, 50),
                                             Call(5, 3, 1998, 13, 0, 2, 236, 5, 50),
                                             Call(6, 3, 1998, 14, 0, 2, 236, 5, 50)}));
  Configure({.startUnitCost = "-1000", .costWatch = "YES", .costWatchLimit = "-1"});
  const RunResult r = Run("NOSCREEN");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "dialfee: DIALFEE.CFG line 5: Cost of Start Units -1000 is negative, used as it "
            "stands\n"
            "dialfee: DIALFEE.CFG line 17: Cost Watch daily maximum -1 is negative, used as it "
            "stands\n"
            "dialfee: DIALFEE.SET record 3 (2:236/5.0) holds a negative rate (day -2.00, night "
            "1.00), used as it stands\n");
  const std::string results = folder.Read("FDRESULT.TXT");
  // 2.00 - 2.00 - 2.00 for the calls, -1000 for each of two calls and one busy line.
  EXPECT_NE(results.find("Online time - DAY                 : 3.00 min  charge  : -2.00\r\n"),
            std::string::npos)
      << results;
  EXPECT_NE(results.find(" Total charge is -3002.00 "), std::string::npos) << results;
}

// Under a file-size limit the write of FDRESULT.TXT raised SIGXFSZ, and the run ended with
// status 153 and no word. Now it ends as a full disk does, and the old results stay.
TEST_F(OutsideDataTest, AFileSizeLimitEndsWithTheFileNamedAndKeepsTheOldResults) {
  // The subshell must see SIGXFSZ as the system gives it; an ignored one would be inherited.
  struct sigaction inherited {};
  ASSERT_EQ(sigaction(SIGXFSZ, nullptr, &inherited), 0);
  ASSERT_EQ(inherited.sa_handler, SIG_DFL);
  Configure({});
  folder.Write("OUTBOUND.HIS", HistoryBytes({Call(5, 3, 1998, 12, 0, 2, 236, 100, 50),
                                             Call(5, 3, 1998, 13, 0, 2, 236, 100, 50)}));
  folder.Write("FDRESULT.TXT", "results of an earlier run\r\n");
  RunOptions options;
  options.folder = folder.path();
  options.fakeTime = kWhen;
  // One block (512 or 1024 bytes by the shell): the results text is longer.
  options.args = {"-c", "ulimit -f 1 && exec \"$0\" NOSCREEN", DIALFEE_BIN};
  const RunResult r = RunProgram("/bin/sh", options);
  EXPECT_EQ(r.status, 101) << r.err;
  EXPECT_EQ(r.err, "dialfee: " + folder.path() +
                       "/FDRESULT.TXT: cannot be written: File too large\nRuntime error 101\n");
  EXPECT_EQ(folder.Read("FDRESULT.TXT"), "results of an earlier run\r\n");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"DIALFEE.CFG", "DIALFEE.SET", "FD.LOG", "FDRESULT.TXT",
                                             "NETMAIL", "OUTBOUND.HIS"}));
}

// The rows of --calls go to standard output in blocks: a write that fails there, in the
// first block or after some, ends the run as a full disk does, naming standard output.
TEST_F(OutsideDataTest, AnExportWhoseOutputFillsUpEndsWithAWriteError) {
  struct sigaction inherited {};
  ASSERT_EQ(sigaction(SIGXFSZ, nullptr, &inherited), 0);
  ASSERT_EQ(inherited.sa_handler, SIG_DFL);
  Configure({});
  // About 600 KiB of rows: several blocks; and a history written from the pass in parts on
  // worker threads where the run may use three processors or more.
  for (const int records : {8000, 40000}) {
    SCOPED_TRACE(records);
    std::vector<HistoryRecord> calls;
    for (int i = 0; i < records; ++i) calls.push_back(Call(5, 3, 1998, 12, 0, 2, 236, 100, 50));
    folder.Write("OUTBOUND.HIS", HistoryBytes(calls));
    struct Case {
      const char* name;
      const char* command;  ///< run by /bin/sh with dialfee as $0
      const char* reason;
    } cases[] = {
        {"a file-size limit of 100 blocks", "ulimit -f 100 && exec \"$0\" --calls >calls.csv",
         "File too large"},
        {"a full device", "exec \"$0\" --calls >/dev/full", "No space left on device"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      if (std::string(c.command).find("/dev/full") != std::string::npos &&
          access("/dev/full", W_OK) != 0) {
        continue;  // no such device here
      }
      RunOptions options;
      options.folder = folder.path();
      options.fakeTime = kWhen;
      options.args = {"-c", c.command, DIALFEE_BIN};
      const RunResult r = RunProgram("/bin/sh", options);
      EXPECT_EQ(r.status, 101) << r.err;
      EXPECT_EQ(r.err, std::string("dialfee: /dev/stdout: cannot be written: ") + c.reason +
                           "\nRuntime error 101\n");
    }
  }
}

}  // namespace
