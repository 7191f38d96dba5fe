// A real netmail reader: the FidoNet tosser crashmail exports a message that this writer
// wrote, and the test checks the names, subject, addresses, kludges and flavour it saw.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "netmail/message_writer.h"
#include "tests/support/test_support.h"

namespace {

constexpr const char* kCrashmail = "/usr/bin/crashmail";
constexpr const char* kCrashlistout = "/usr/bin/crashlistout";

// Everything crashmail needs: its own AKA in the destination's zone, a route, a statistics
// file and a netmail area of *.msg files; filters write what it saw into the log.
std::string Prefs(const std::string& root) {
  std::string prefs =
      "SYSOP \"Test Sysop\"\n"
      "LOGFILE \"@/crashmail.log\"\n"
      "LOGLEVEL 3\n"
      "DUPEMODE IGNORE\n"
      "INBOUND \"@/inbound\"\n"
      "OUTBOUND \"@/outbound\"\n"
      "TEMPDIR \"@/tmp\"\n"
      "CREATEPKTDIR \"@/tmp\"\n"
      "PACKETDIR \"@/outbound\"\n"
      "STATSFILE \"@/crashmail.stats\"\n"
      "AKA 2:230/1\n"
      "DOMAIN \"FidoNet\"\n"
      "ROUTE \"*:*/*.*\" \"2:230/5\" 2:230/1\n"
      "NETMAIL \"NETMAIL\" 2:230/1 MSG \"@/netmail\"\n"
      "FILTER SOURCE=EXPORTED\n"
      "WRITELOG \"Seen from=[%f] to=[%t] subject=[%s] dest=[%d]\"\n"
      "FILTER SOURCE=EXPORTED and TEXT|\"Costs of this week\"\n"
      "WRITELOG \"Seen body\"\n"
      "FILTER SOURCE=EXPORTED and KLUDGES|\"PID: DIALFEE\"\n"
      "WRITELOG \"Seen product\"\n";
  for (std::size_t at = prefs.find('@'); at != std::string::npos; at = prefs.find('@', at)) {
    prefs.replace(at, 1, root);
    at += root.size();
  }
  return prefs;
}

std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

std::uint16_t AttributeOf(const std::string& message) {
  if (message.size() < 188) return 0;
  return static_cast<std::uint16_t>(static_cast<unsigned char>(message[186]) |
                                    static_cast<unsigned char>(message[187]) << 8);
}

TEST(CrashmailTest, ExportsWhatTheWriterWrote) {
  if (access(kCrashmail, X_OK) != 0 || access(kCrashlistout, X_OK) != 0) {
    GTEST_SKIP() << "crashmail is not installed";
  }
  struct Case {
    std::uint16_t point;
    std::string address;
  };
  const Case cases[] = {{0, "2:230/5"}, {7, "2:230/5.7"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    TempDir dir;
    for (const char* sub : {"netmail", "inbound", "outbound", "tmp"}) mkdir(sub, 0755);
    dir.Write("prefs", Prefs(dir.path()));
    ResetMessageWriter();

    NetAddress dest;
    dest.zone = 2;
    dest.net = 230;
    dest.node = 5;
    dest.point = c.point;
    // The first message of an empty folder: crashmail keeps its high-water mark in 1.msg
    // and never exports that one, so the writer starts at 2.msg.
    ASSERT_TRUE(StartMessage(dir.path() + "/netmail", dest, DefaultOrigin(), "Sysop Name",
                             "DIALFEE", "Telephone costs", kPrivate | kLocal | kHoldForPickup));
    ASSERT_TRUE(PutMessageText("Costs of this week\r\n"));
    ASSERT_TRUE(PutMessageText("--- DIALFEE\r\n"));
    ASSERT_TRUE(FinishMessage());
    ASSERT_TRUE(dir.Exists("netmail/2.msg"));

    const std::string prefs = dir.path() + "/prefs";
    CommandOutput(std::string(kCrashmail) + " SETTINGS " + prefs + " SCAN 2>&1");
    const std::string log = dir.Read("crashmail.log");
    EXPECT_NE(log.find("Seen from=[DIALFEE] to=[Sysop Name] subject=[Telephone costs] dest=[" +
                       c.address + "]"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Seen body"), std::string::npos) << log;
    EXPECT_NE(log.find("Seen product"), std::string::npos) << log;
    EXPECT_NE(log.find("1 message exported"), std::string::npos) << log;
    EXPECT_EQ(AttributeOf(dir.Read("netmail/2.msg")),
              kPrivate | kLocal | kHoldForPickup | kSent);  // crashmail marks what it sent

    const std::string listing = CommandOutput(std::string(kCrashlistout) + " DIRECTORY " +
                                              dir.path() + "/outbound ZONE 2 2>&1");
    EXPECT_NE(listing.find("Hold     " + c.address + " "), std::string::npos) << listing;
  }
  ResetMessageWriter();
}

}  // namespace
