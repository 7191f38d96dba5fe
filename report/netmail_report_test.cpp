// The netmail results report: every body item with its line end, the greetings by date,
// the warning items and the message as written into the netmail directory.
#include "report/netmail_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netmail/message_writer.h"
#include "run/run_state.h"
#include "tests/support/test_support.h"

namespace {

// Checks the netmail results report at two levels: the list of body items built from fixed
// results, and the message file that sending them produces. The item tests hand over results, run
// state and clock directly. They compare with one expected list, either whole or by position, and
// the greeting and warning tests count from its size. The message tests go through the settings,
// the set clock and a test directory, and reuse the same list as the expected body.
const std::string kSquares22(22, '\xFE');

// The derived figures are set by hand and agree with the totals: 360 and 300 seconds are 6 and 5
// minutes, the day share is 6 / 11 = 54.5454%, and the total charge is 9.2 + 3.6 + 2.5 + 1 = 16.3.
// A test that changes a total afterwards leaves the derived figures as they are.
PassResults SampleResults() {
  PassResults r;
  r.totals.callCount = 10;
  r.totals.mailDays = 3;
  r.totals.daySeconds = 360;
  r.totals.nightSeconds = 300;
  r.totals.dayCharge = 9.2;
  r.totals.nightCharge = 3.6;
  r.totals.firstDateText = "5/3/1998";
  r.totals.lastDateText = "7/3/1998";
  r.reducedDayCalls = 1;
  r.log.connectedCalls = 4;
  r.log.failedCalls = 4;
  // Belongs with the average speed below: 71200 over 4 connected calls is 17800.
  r.log.speedSum = 71200;
  r.log.handshakeFailures = 2;
  r.derived.onlineMinutes = 11;
  r.derived.sentMb = 1.1;
  r.derived.receivedMb = 2.75;
  r.derived.connectStartCost = 2.5;
  r.derived.failedStartCost = 1;
  r.derived.dayMinutes = 6;
  r.derived.nightMinutes = 5;
  r.derived.dayShare = 54.5454;
  r.derived.startCostShare = 21.4724;
  r.derived.totalCharge = 16.3;
  // The averages rest on the 3 mail days: 16.3 / 3 = 5.4333 a day, which gives 163 for 30 days and
  // 489 for 90.
  r.derived.averageDailyCharge = 5.4333;
  r.derived.charge30Days = 163;
  r.derived.charge90Days = 489;
  r.derived.callsPerMailDay = 3.3333;
  r.derived.receivedKbPerDay = 916.6667;
  r.derived.sentKbPerDay = 366.6667;
  r.derived.busyShare = 50;
  r.derived.averageSpeed = 17800;
  return r;
}

// Line ends are part of the comparison and are not uniform: the title ends in a lone carriage
// return, some lines that close a group have two before the line feed, and the gap after the
// averages is one item with two line ends. Tests below index into this list, so an inserted item
// shifts their positions.
const std::vector<std::string> kSampleItems = {
    ">        Dialfee - cost of the mail calls of this system\r",
    ">                      Made: 9/3/1998 at 7:05\r\n",
    ">----------------------------------------------------------------------\r\n",
    "Time covering ...................... 5/3/1998 to 7/3/1998\r\n",
    "Number of Calls .................... 10\r\n",
    "The procentage of daytime calls .... 54.5%\r\n",
    "You spent most time in ............. EXPENSIVE day time\r\n",
    "Number of mail days ................ 3\r\n",
    "Calls on cheap day ................. 1\r\r\n",
    "Total online time .................. 11.00 min\r\n",
    "Total sent bytes ................... 1.10 Mb\r\n",
    "Total received bytes ............... 2.75 Mb\r\r\n",
    "Cost of Start Units when CONNECT ... 2.50\r\n",
    "Cost of Start Units when BUSY etc .. 1.00\r\n",
    "Online time - DAY .................. 6.00 min  charge  : 9.20\r\n",
    "Online time - NIGHT ................ 5.00 min  charge  : 3.60\r\n",
    "Procentage of start cost ........... 21.5%\r\r\n",
    "Average daily charge ............... 5.43\r\n",
    "Average charge for 30 days ......... 163.00\r\n",
    "Average charge for 90 days ......... 489.00\r\r\n",
    "Average number of calls per day .... 3.3\r\n",
    "Average received per day ........... 916.7 Kb\r\n",
    "Average sent per day ............... 366.7 Kb\r\n",
    "\r\n\r\n",
    ">Conclusions from the FrontDoor log file\r\n",
    "\r\n",
    "Recorded times you were CONNECTED .. 4\r\n",
    "Recorded times lines were BUSY etc . 4\r\n",
    "Procentage of BUSY ................. 50.0%\r\n",
    "Average connect speed .............. 17800 bps\r\n",
    "Number of handshake failures ....... 2\r\n",
    "\r\n",
    ">" + kSquares22 + " Total charge is 16.30 " + kSquares22 + "\r\n",
    "\r\n",
    "--- DIALFEE, version: 1.200 ml\r\n",
};

// A default run state brings no warning and 9 March no greeting, so the result is exactly the 35
// sample items. The clock takes year, month, day, while the text shows day/month/year.
TEST(NetmailReportItemsTest, EveryItemWithItsLineEnd) {
  RunState state;
  EXPECT_EQ(NetmailReportItems(SampleResults(), state, ClockAt(1998, 3, 9, 7, 5)), kSampleItems);
}

TEST(NetmailReportItemsTest, EqualDayAndNightTimeIsCheapNightTime) {
  PassResults r = SampleResults();
  // A tie counts as night: day time must be strictly longer to be named. The sample's 360 against
  // 300 seconds gives the other wording.
  r.totals.nightSeconds = r.totals.daySeconds;
  RunState state;
  EXPECT_EQ(NetmailReportItems(r, state, ClockAt(1998, 3, 9, 7, 5))[6],
            "You spent most time in ............. CHEAP night time\r\n");
}

struct GreetingCase {
  int month, day;
  const char* first;  ///< the first item, which is the title when there is no greeting
};

TEST(NetmailReportItemsTest, GreetingsDependOnTheDateOnly) {
  const char kChristmas[] = "> ... Merry Christmas ...\r\r\r";
  const char kNewYear[] = "> ... Happy New Year ...\r\r\r";
  const char kTitle[] = ">        Dialfee - cost of the mail calls of this system\r";
  // Each greeting is tried on both of its days and on the days just outside. 24 January and 25
  // June have a greeting's day number in another month, so matching on the day alone would fail
  // here.
  const GreetingCase cases[] = {
      {12, 23, kTitle}, {12, 24, kChristmas}, {12, 25, kChristmas}, {12, 26, kTitle},
      {12, 30, kTitle}, {12, 31, kNewYear},   {1, 1, kNewYear},     {1, 2, kTitle},
      {1, 24, kTitle},  {6, 25, kTitle},
  };
  RunState state;
  for (const GreetingCase& c : cases) {
    const std::vector<std::string> items =
        NetmailReportItems(SampleResults(), state, ClockAt(2001, c.month, c.day, 23, 59));
    EXPECT_EQ(items[0], c.first) << c.day << "/" << c.month;
    // Compares the text, not the pointers. A greeting is one extra item in front, so the title,
    // the date line and the total count all move by one.
    const bool greeted = std::string(c.first) != kTitle;
    EXPECT_EQ(items[greeted ? 1 : 0], kTitle) << c.day << "/" << c.month;
    EXPECT_EQ(items.size(), kSampleItems.size() + (greeted ? 1 : 0)) << c.day << "/" << c.month;
    EXPECT_EQ(items[greeted ? 2 : 1], ">                      Made: " + std::to_string(c.day) +
                                          "/" + std::to_string(c.month) + "/2001 at 23:59\r\n");
  }
}

// Only the minute is padded: midnight is 0:00 and the morning sample 7:05, with a single-digit
// hour.
TEST(NetmailReportItemsTest, TimeShowsTheMinuteInTwoDigits) {
  RunState state;
  EXPECT_EQ(NetmailReportItems(SampleResults(), state, ClockAt(1998, 3, 9, 0, 0))[1],
            ">                      Made: 9/3/1998 at 0:00\r\n");
  EXPECT_EQ(NetmailReportItems(SampleResults(), state, ClockAt(1998, 3, 9, 12, 30))[1],
            ">                      Made: 9/3/1998 at 12:30\r\n");
}

TEST(NetmailReportItemsTest, WarningListsTwoCallsThenOneEmptyItem) {
  RunState state;
  // This flag and the two filled slots are all that differs from the plain run. The slot texts
  // appear unchanged, in slot order, with a line end added.
  state.costTableComplete = false;
  state.unregisteredCalls[1] = "! 5/3/1998-13:5   2:999/1.0 System 1";
  state.unregisteredCalls[2] = "! 5/3/1998-21:0   2:999/2.0 System 2";
  const std::vector<std::string> items =
      NetmailReportItems(SampleResults(), state, ClockAt(1998, 3, 9, 7, 5));
  // Starts at the position where the version line stands without a warning, index 34. The
  // warning's eight items push that line to the end, which makes nine items to compare.
  const std::vector<std::string> tail(items.begin() + static_cast<long>(kSampleItems.size()) - 1,
                                      items.end());
  const std::vector<std::string> expected = {
      "\r\n",
      ">             WARNING - Results are incomplete\r\n",
      ">     DIALFEE.SET is not updated for the following calls:\r\n",
      "! 5/3/1998-13:5   2:999/1.0 System 1\r\n",
      "! 5/3/1998-21:0   2:999/2.0 System 2\r\n",
      "\r\n",
      ">Pls, run DIALFEE and Calculate without the NOSCREEN switch in \r\n",
      ">order to update the DIALFEE.SET file\r\n",
      "--- DIALFEE, version: 1.200 ml\r\n",
  };
  EXPECT_EQ(tail, expected);
  // The tail has nine items, so the tenth from the end is the blank item that follows the total
  // charge.
  EXPECT_EQ(items[items.size() - 10], "\r\n") << "item 36 comes before the warning";
}

class NetmailReportTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    Settings& s = TheSettings();
    // The setting has the DOS form with a closing backslash; the tests reach the same directory as
    // NETMAIL/ through the test directory.
    s.netmailDir = "NETMAIL\\";
    s.mailZone = 2;
    s.mailNet = 236;
    s.mailNode = 100;
    s.mailPoint = 5;
  }
};

TEST_F(NetmailReportTest, WritesTheMessageAddressedFromTheSettings) {
  // An existing 3.msg makes the new message number 4, and writing it also creates the directory
  // that sending needs.
  dir->Write("NETMAIL/3.msg", "old");
  SetClock(2001, 12, 25, 7, 5, 0);
  ASSERT_TRUE(SendNetmailReport(SampleResults()));
  const std::string message = dir->Read("NETMAIL/4.msg");
  // Stops the test before the fixed offsets below could reach past the end of a short file.
  ASSERT_GT(message.size(), kMessageHeaderSize);
  // The explicit lengths keep the closing NUL in the expected strings, so the names and the
  // subject are checked as terminated fields.
  EXPECT_EQ(message.substr(0, 8), std::string("DIALFEE\0", 8));
  EXPECT_EQ(message.substr(36, 13), std::string("DIALFEE user\0", 13));
  EXPECT_EQ(message.substr(72, 41), std::string("Results of cost calculation from DIALFEE\0", 41));
  EXPECT_EQ(message.substr(144, 19), "25 Dec 01  07:05:00");
  // Reads a 16-bit header field, low byte first. Without the unsigned casts a byte such as 236
  // could turn negative where char is signed and spoil the result.
  const auto word = [&](std::size_t at) {
    return static_cast<unsigned char>(message[at]) | static_cast<unsigned char>(message[at + 1])
                                                         << 8;
  };
  EXPECT_EQ(word(166), 100);  // destination node
  EXPECT_EQ(word(174), 236);  // destination net
  EXPECT_EQ(word(176), 2);    // destination zone
  EXPECT_EQ(word(180), 5);    // destination point
  EXPECT_EQ(word(186), 0x0301);
  // The INTL line gives the destination as zone:net/node without a point, so the point 5 travels
  // in a TOPT line of its own.
  EXPECT_NE(message.find("\x01TOPT 5\r"), std::string::npos);
  EXPECT_NE(message.find("\x01INTL 2:236/100 0/0\r"), std::string::npos);

  std::string body;
  body += "> ... Merry Christmas ...\r\r\r";
  // Christmas Day puts the greeting in front, and only item 1, the date line, differs from the
  // sample. The hour is unpadded here but 07 in the header's date field.
  for (std::size_t i = 0; i < kSampleItems.size(); ++i) {
    body += i == 1 ? ">                      Made: 25/12/2001 at 7:05\r\n" : kSampleItems[i];
  }
  body += '\0';
  // Keeps the subtraction below from wrapping around when the message is shorter than the body.
  ASSERT_GE(message.size(), body.size());
  EXPECT_EQ(message.substr(message.size() - body.size()), body);
  const std::size_t pid = message.find("\x01PID: ");
  ASSERT_NE(pid, std::string::npos);
  EXPECT_EQ(message.find('\r', pid) + 1, message.size() - body.size())
      << "the body follows the PID line at once";
}

// The fixture names the directory but does not create it. Sending must report failure and must not
// create it either.
TEST_F(NetmailReportTest, AMissingDirectoryWritesNothing) {
  EXPECT_FALSE(SendNetmailReport(SampleResults()));
  EXPECT_FALSE(dir->Exists("NETMAIL"));
}

}  // namespace
