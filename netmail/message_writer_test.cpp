// The stored message writer: header bytes, control lines, numbering, serials and publishing.
#include "netmail/message_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/new_files.h"
#include "core/temporary_files.h"
#include "tests/support/test_support.h"

namespace {

// With the defaults this is a plain node without a domain. AddressText leaves the point out of
// such an address, so MessageHead has to add the ".0" for the MSGID line itself.
NetAddress Address(std::uint16_t zone, std::uint16_t net, std::uint16_t node,
                   std::uint16_t point = 0, const char* domain = "") {
  NetAddress a;
  a.zone = zone;
  a.net = net;
  a.node = node;
  a.point = point;
  a.domain = domain;
  return a;
}

using namespace std::string_literals;

// A text field as the header must hold it: the text, then NULs up to the field's size.
std::string Field(std::string_view text, std::size_t size) {
  std::string f(text);
  f.resize(size, '\0');
  return f;
}

// Low byte first, as PutWord stores it: 230 (0x00e6) gives the bytes e6 00. The braces build the
// string from two characters, so NUL bytes count and Word(0) is two NULs long.
std::string Word(std::uint16_t v) {
  return {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
}

// The reverse of Word. The casts to unsigned char matter where char is signed: the low byte e6 of
// 230 would otherwise be extended to 0xffe6 and spoil the high byte.
std::uint16_t WordAt(const std::string& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                    static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

// Runs each test in a temporary directory with a folder netmail in it and a clock that stands
// still. The tests use paths relative to that directory, so it must exist before a folder is made.
// As the clock does not advance, all messages of a test fall into the same second unless the test
// changes the time, which is what makes the serials predictable.
class MessageWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessStateForTest();
    dir = std::make_unique<TempDir>();
    now = ClockAt(1998, 3, 5, 7, 4, 9);
    // The hook reads the member at each call instead of keeping a copy, so a test that assigns now
    // changes the time of the messages it writes afterwards.
    TestOs().time.clock = [this] { return now; };
    mkdir("netmail", 0755);
  }
  void TearDown() override {
    dir.reset();
    ResetProcessStateForTest();
  }

  // Writes one message with the given body into netmail/; false when any step failed.
  bool Write(const NetAddress& dest, const NetAddress& orig, std::string_view body = "Hello\r\n",
             std::string_view folder = "netmail\\") {
    if (!StartMessage(folder, dest, orig, "Sysop", "DIALFEE", "Results", kPrivate | kLocal)) {
      return false;
    }
    // The result is kept rather than returned at once, and FinishMessage stands first in the next
    // condition, so a failed body write still closes and discards the open message.
    const bool put = PutMessageText(body);
    return FinishMessage() && put;
  }

  // Names in netmail/ but the serial file, sorted.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    DIR* d = opendir((dir->path() + "/netmail").c_str());
    if (d == nullptr) return names;
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      // The serial file stays in the folder after a message and would upset every comparison.
      // Temporary message files are not filtered out, so one left behind shows up in the result.
      if (name != "." && name != ".." && name != ".dialfee-msgid") names.push_back(name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string Message(const std::string& name) const { return dir->Read("netmail/" + name); }

  // Held by pointer so that a test can drop the directory and make a new one between its cases.
  std::unique_ptr<TempDir> dir;
  ClockReading now;
};

// Compares whole files byte for byte. The two cases run in the same second, so the second serial
// is one higher (34fe4e69, then 34fe4e6a), and only the destination with a point gets a TOPT line.
TEST_F(MessageWriterTest, HeaderAndControlLinesForNodeAndPointDestinations) {
  struct Case {
    NetAddress dest;
    std::string expectedLines;
  };
  const Case cases[] = {
      {Address(2, 230, 5),
       "\x01MSGID: 2:230/1.0 34fe4e69\r\x01INTL 2:230/5 2:230/1\r\x01PID: DIALFEE 1.200 ml\r"},
      {Address(2, 230, 5, 7),
       "\x01MSGID: 2:230/1.0 34fe4e6a\r\x01INTL 2:230/5 2:230/1\r\x01TOPT 7\r"
       "\x01PID: DIALFEE 1.200 ml\r"},
  };
  const NetAddress orig = Address(2, 230, 1);
  // An empty folder counts 1 as its highest number, so the first message is 2.msg.
  int number = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dest.point);
    ASSERT_TRUE(Write(c.dest, orig));
    const std::string m = Message(std::to_string(number++) + ".msg");
    // The text fields fill 36 + 36 + 72 + 20 = 164 bytes, and 13 words of two bytes bring the
    // header to 190. The words start at offset 164; those at 164, 170, 184 and 188 are never set
    // by MessageHead and stay 0. Nodes and zones are stored destination first, but the nets origin
    // first, which equal nets (230) cannot show here.
    std::string header = Field("DIALFEE", 36) + Field("Sysop", 36) + Field("Results", 72) +
                         Field("05 Mar 98  07:04:09", 20) + Word(0) + Word(5) + Word(1) + Word(0) +
                         Word(230) + Word(230) + Word(2) + Word(2) + Word(c.dest.point) + Word(0) +
                         Word(0) + Word(0x0101) + Word(0);
    ASSERT_EQ(header.size(), 190u);
    EXPECT_EQ(m, header + c.expectedLines + "Hello\r\n" + std::string(1, '\0'));
  }
}

// Calls MessageHead directly with a fixed serial, so neither the folder nor the clock decides it.
// A domain forces the point into the MSGID even when it is 0, while INTL carries neither point nor
// domain; a zone of 0 is left out of both.
TEST_F(MessageWriterTest, OriginLinesByPointAndDomain) {
  struct Case {
    NetAddress orig;
    std::string lines;
  };
  // The byte before FMPT is written in octal because F is a hexadecimal digit: "\x01F" would be
  // read as the single character 0x1f.
  const Case cases[] = {
      {DefaultOrigin(), "\x01MSGID: 0/0.0@FidoNet 0000002a\r\x01INTL 2:230/5 0/0\r"},
      {Address(2, 230, 1, 3),
       "\x01MSGID: 2:230/1.3 0000002a\r\x01INTL 2:230/5 2:230/1\r"
       "\001FMPT 3\r"},
      {Address(2, 230, 1, 0, "fidonet"),
       "\x01MSGID: 2:230/1.0@fidonet 0000002a\r\x01INTL 2:230/5 2:230/1\r"},
  };
  for (const Case& c : cases) {
    const std::string head =
        MessageHead(Address(2, 230, 5), c.orig, "Sysop", "DIALFEE", "Results", 0, now, 0x2a);
    EXPECT_EQ(head.substr(kMessageHeaderSize),
              c.lines + "\x01PID: " + std::string(ProductId()) + "\r");
  }
}

// Sender and recipient use different letters, so swapped fields would show. PutText copies one
// character less than the field holds: 35 of 36 for the names, 71 of 72 for the subject.
TEST_F(MessageWriterTest, NamesAndSubjectCutToLeaveANul) {
  const std::string forty(40, 'T');
  const std::string long80(80, 'S');
  ASSERT_TRUE(
      StartMessage("netmail", Address(2, 230, 5), DefaultOrigin(), forty, long80, long80, 0));
  ASSERT_TRUE(FinishMessage());
  const std::string m = Message("2.msg");
  EXPECT_EQ(m.substr(0, 36), Field(std::string(35, 'S'), 36));
  EXPECT_EQ(m.substr(36, 36), Field(std::string(35, 'T'), 36));
  EXPECT_EQ(m.substr(72, 72), Field(std::string(71, 'S'), 72));
}

// The text is 19 characters long, which leaves exactly one NUL in its field of 20. The year is
// taken modulo 100 and padded, so 2000 becomes "00".
TEST_F(MessageWriterTest, DateField) {
  now = ClockAt(2000, 1, 1, 0, 0, 0);
  ASSERT_TRUE(Write(Address(2, 230, 5), DefaultOrigin()));
  EXPECT_EQ(Message("2.msg").substr(144, 20), Field("01 Jan 00  00:00:00", 20));
  EXPECT_EQ(MessageDateText(ClockAt(2012, 12, 31, 23, 59, 58)), "31 Dec 12  23:59:58");
}

// The body holds a control line byte, characters above 0x7f and a 0x1a, none of which may be
// changed or end the text.
TEST_F(MessageWriterTest, BodyExactlyAsPassedAndOneNul) {
  const std::string body = "line one\r\n\x01not a kludge\r\n\xdb\xfe\x1a end"s;
  ASSERT_TRUE(StartMessage("netmail", Address(2, 230, 5), DefaultOrigin(), "a", "b", "c", 0));
  const std::string lines =
      "\x01MSGID: 0/0.0@FidoNet 34fe4e69\r\x01INTL 2:230/5 0/0\r\x01PID: DIALFEE 1.200 ml\r";
  const std::size_t headSize = kMessageHeaderSize + lines.size();
  // The first ten characters are "line one\r\n", so the last piece begins with the byte 1. The
  // empty piece between them must succeed and add nothing.
  EXPECT_TRUE(PutMessageText(body.substr(0, 10)));
  EXPECT_TRUE(PutMessageText(""));
  EXPECT_TRUE(PutMessageText(body.substr(10)));
  ASSERT_TRUE(FinishMessage());
  const std::string m = Message("2.msg");
  ASSERT_EQ(m.size(), headSize + body.size() + 1);
  EXPECT_EQ(m.substr(headSize), body + std::string(1, '\0'));
}

// Both calls need an open message. There is none before StartMessage, and FinishMessage closes the
// message it publishes, so a second finish cannot publish it again.
TEST_F(MessageWriterTest, CallsOutOfOrderFail) {
  EXPECT_FALSE(PutMessageText("x"));
  EXPECT_FALSE(FinishMessage());
  ASSERT_TRUE(Write(Address(2, 230, 5), DefaultOrigin()));
  EXPECT_FALSE(PutMessageText("x"));
  EXPECT_FALSE(FinishMessage());
  EXPECT_EQ(Files(), std::vector<std::string>{"2.msg"});
}

TEST_F(MessageWriterTest, NumberingFollowsTheHighestMessage) {
  struct Case {
    std::vector<std::string> present;
    std::string next;
  };
  // Only whole decimal numbers within range raise the highest one. In the last case 40000 is too
  // large, -3 is below the start value and "x.y" is no number, so 5 stays the highest and 6
  // follows. Leading zeros do not matter: 0012 counts as 12.
  const Case cases[] = {
      {{}, "2.msg"},  // never 1: many readers keep their high-water mark there
      {{"NOTES.MSG", "x.MSG"}, "2.msg"},
      {{"1.MSG"}, "2.msg"},
      {{"3.MSG", "17.MSG", "NOTES.MSG"}, "18.msg"},
      {{"0012.MSG"}, "13.msg"},
      {{"4.msg", "9.Msg", "2.MSG"}, "10.msg"},
      {{"5.MSG", "40000.MSG", "-3.MSG", "7.txt", "8.MSG.bak", "x.y.MSG"}, "6.msg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next);
    ResetMessageWriter();
    dir.reset();  // back to the first directory before the next one is made
    dir = std::make_unique<TempDir>();
    mkdir("netmail", 0755);
    for (const std::string& name : c.present) dir->Write("netmail/" + name, "old");
    ASSERT_TRUE(Write(Address(2, 230, 5), DefaultOrigin()));
    EXPECT_TRUE(dir->Exists("netmail/" + c.next));
    EXPECT_EQ(Files().size(), c.present.size() + 1);  // nothing replaced, nothing left over
    for (const std::string& name : c.present) EXPECT_EQ(Message(name), "old");
  }
}

// The function returns the highest number present, not the next free one. An empty folder
// therefore gives 1 and a missing one -1, which StartMessage takes as a failure.
TEST_F(MessageWriterTest, NextMessageNumberOfAMissingDirectoryIsMinusOne) {
  EXPECT_EQ(NextMessageNumber("missing\\"), -1);
  EXPECT_EQ(NextMessageNumber("netmail\\"), 1);
  dir->Write("netmail/12.msg", "");
  EXPECT_EQ(NextMessageNumber("NETMAIL/"), 12);
}

TEST_F(MessageWriterTest, DirectoryWithOrWithoutSeparatorGivesTheSameFile) {
  // StartMessage cuts the directory to 67 characters, so the path of the temporary directory and
  // the eight characters added here have to fit into that.
  const std::string absolute = dir->path() + "/netmail";
  const char* forms[] = {"netmail", "netmail\\", "netmail/", "NETMAIL"};
  int number = 2;
  for (const char* form : forms) {
    SCOPED_TRACE(form);
    ASSERT_TRUE(Write(Address(2, 230, 5), DefaultOrigin(), "x", form));
    EXPECT_TRUE(dir->Exists("netmail/" + std::to_string(number++) + ".msg"));
  }
  ASSERT_TRUE(Write(Address(2, 230, 5), DefaultOrigin(), "x", absolute));
  EXPECT_EQ(Files(), (std::vector<std::string>{"2.msg", "3.msg", "4.msg", "5.msg", "6.msg"}));
}

// A missing directory is not created, and a plain file in its place is refused and keeps its
// content. After a failed start no message is open, so the later calls fail too.
TEST_F(MessageWriterTest, UnusableDirectoryWritesNothing) {
  EXPECT_FALSE(StartMessage("missing", Address(2, 230, 5), DefaultOrigin(), "a", "b", "c", 0));
  EXPECT_FALSE(PutMessageText("x"));
  EXPECT_FALSE(FinishMessage());
  EXPECT_FALSE(dir->Exists("missing"));

  dir->Write("plain", "a file");
  EXPECT_FALSE(StartMessage("plain", Address(2, 230, 5), DefaultOrigin(), "a", "b", "c", 0));
  EXPECT_EQ(dir->Read("plain"), "a file");
  EXPECT_TRUE(Files().empty());
}

// With 32767 present there is no number left, and the start itself fails before any file is made.
// With 32766 as the highest, the last number can still be used.
TEST_F(MessageWriterTest, FullNumberRangeRefusesInsteadOfWrapping) {
  dir->Write("netmail/32767.MSG", "last");
  EXPECT_FALSE(StartMessage("netmail", Address(2, 230, 5), DefaultOrigin(), "a", "b", "c", 0));
  EXPECT_EQ(Files(), std::vector<std::string>{"32767.MSG"});

  unlink((dir->path() + "/netmail/32767.MSG").c_str());
  dir->Write("netmail/32766.MSG", "");
  ASSERT_TRUE(Write(Address(2, 230, 5), DefaultOrigin()));
  EXPECT_TRUE(dir->Exists("netmail/32767.msg"));
}

TEST_F(MessageWriterTest, NoHalfMessageIsVisibleAndNoneIsOverwritten) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary file" : "named temporary file");
    dir.reset();
    dir = std::make_unique<TempDir>();
    mkdir("netmail", 0755);
    // The two kinds of temporary file take different paths through Publish: one is named through
    // its descriptor, the other is linked by its path.
    TestOs().files.unnamedFiles = unnamed;
    const int probe = OpenUnnamedFile(dir->path(), 0600);
    if (probe >= 0) close(probe);
    if (unnamed && probe < 0) continue;  // the file system has no unnamed files
    ASSERT_TRUE(StartMessage("netmail", Address(2, 230, 5), DefaultOrigin(), "a", "b", "c", 0));
    ASSERT_TRUE(PutMessageText("new"));
    // While the message is open no *.MSG name exists for it; a file system with unnamed
    // files shows nothing at all.
    EXPECT_EQ(NextMessageNumber("netmail"), 1);
    // The serial file exists by now as well, but Files leaves it out, so only a named temporary
    // message can appear here.
    const std::vector<std::string> during = Files();
    if (unnamed) {
      EXPECT_TRUE(during.empty());
    } else {
      ASSERT_EQ(during.size(), 1u);
      EXPECT_EQ(during[0].rfind(".dialfee-", 0), 0u);
    }
    // Another writer takes numbers 2 and 3 (in another letter case) meanwhile.
    dir->Write("netmail/2.msg", "theirs");
    dir->Write("netmail/3.MSG", "theirs too");
    ASSERT_TRUE(FinishMessage());
    // The number chosen at the start was 2. Publish tries 2 and finds it taken, finds 3 taken
    // although its extension is in capitals, and settles on 4. An exclusive link alone would miss
    // 3.MSG where the file system tells letter cases apart.
    EXPECT_EQ(Files(), (std::vector<std::string>{"2.msg", "3.MSG", "4.msg"}));
    EXPECT_EQ(Message("2.msg"), "theirs");
    EXPECT_EQ(Message("3.MSG"), "theirs too");
    EXPECT_EQ(Message("4.msg").substr(Message("4.msg").size() - 4), "new\0"s);
  }
}

// Every write of a message counts: one failed body write (EIO) means no message at all,
// also when later writes succeed.
TEST_F(MessageWriterTest, AFailedWriteLeavesNoMessageAndNoTemporaryFile) {
  static int writes = 0;
  static int failingWrite = 0;
  struct Case {
    int failingWrite;  // 1 is the header, 2 to 4 the body, 5 the closing NUL
    bool startSucceeds;
  };
  // A failed header makes StartMessage itself fail. Write 3 is the second piece of the body, and
  // with write 5 only the closing NUL is lost, which FinishMessage must report. The serial file is
  // written with pwrite, outside this hook, and does not move the count.
  const Case cases[] = {{1, false}, {3, true}, {5, true}};
  for (const bool unnamed : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(unnamed ? "unnamed" : "named") + ", write " +
                   std::to_string(c.failingWrite));
      TestOs().files.unnamedFiles = unnamed;
      writes = 0;
      failingWrite = c.failingWrite;
      TestOs().files.write = [](int fd, const void* data, std::size_t size) -> ssize_t {
        // Only the one write with this number fails and later ones reach the disk, so the test can
        // tell whether the writer remembers an earlier failure.
        if (++writes == failingWrite) {
          errno = EIO;
          return -1;
        }
        return write(fd, data, size);
      };
      const bool started =
          StartMessage("netmail", Address(2, 230, 5), DefaultOrigin(), "a", "b", "c", 0);
      EXPECT_EQ(started, c.startSucceeds);
      if (started) {
        const bool first = PutMessageText("line one\r\n");
        const bool second = PutMessageText("line two\r\n");
        const bool third = PutMessageText("line three\r\n");
        EXPECT_EQ(first, c.failingWrite > 2);
        // When write 3 fails, the third piece is still written, yet PutMessageText returns false
        // because the message is already marked as failed.
        EXPECT_EQ(second && third, c.failingWrite > 4);  // a failure sticks
        EXPECT_FALSE(FinishMessage());
      }
      TestOs().files.write = nullptr;
      EXPECT_TRUE(Files().empty());
    }
  }
  // The next message goes out whole.
  ASSERT_TRUE(Write(Address(2, 230, 5), DefaultOrigin()));
  EXPECT_EQ(Files(), std::vector<std::string>{"2.msg"});
}

TEST_F(MessageWriterTest, DiskWithoutHardLinksStillGetsTheWholeMessage) {
  // Unnamed files never reach the link call, so they are turned off. EPERM is not EEXIST, so
  // Publish does not go on to the next number but reserves 2.msg with an exclusive create and
  // renames the message over it.
  TestOs().files.unnamedFiles = false;
  TestOs().files.link = [](const char*, const char*) {
    errno = EPERM;
    return -1;
  };
  dir->Write("netmail/1.MSG", "theirs");
  const bool written = Write(Address(2, 230, 5), DefaultOrigin(), "body\r\n");
  // The hooks go back before the first ASSERT, which leaves the test when it fails.
  TestOs().files.link = nullptr;
  TestOs().files.unnamedFiles = true;
  ASSERT_TRUE(written);
  EXPECT_EQ(Files(), (std::vector<std::string>{"1.MSG", "2.msg"}));
  EXPECT_EQ(Message("1.MSG"), "theirs");
  const std::string message = Message("2.msg");
  // Seven characters are "body\r\n" and the closing NUL; the s suffix keeps that NUL in the
  // expected string.
  EXPECT_EQ(message.substr(message.size() - 7), "body\r\n\0"s);
}

// An unnamed file disappears when its descriptor is closed, while a named one has to be unlinked
// as well. In both cases no message is open afterwards.
TEST_F(MessageWriterTest, ResetRemovesAnUnfinishedMessage) {
  for (const bool unnamed : {true, false}) {
    TestOs().files.unnamedFiles = unnamed;
    ASSERT_TRUE(StartMessage("netmail", Address(2, 230, 5), DefaultOrigin(), "a", "b", "c", 0));
    ResetMessageWriter();
    EXPECT_TRUE(Files().empty());
    EXPECT_FALSE(FinishMessage());
  }
}

// What a fatal signal does to the run's files: the named temporary file of the open message
// goes, a message already published stays.
TEST_F(MessageWriterTest, TemporaryFilesGoWhenTheRunEndsUnfinished) {
  // Only a named temporary file needs removing, as an unnamed one vanishes with the process.
  TestOs().files.unnamedFiles = false;
  // Finishing a message also forgets its temporary file, so the removal below concerns only the
  // second message.
  ASSERT_TRUE(Write(Address(2, 230, 5), DefaultOrigin()));
  ASSERT_TRUE(StartMessage("netmail", Address(2, 230, 5), DefaultOrigin(), "a", "b", "c", 0));
  ASSERT_TRUE(PutMessageText("half"));
  ASSERT_EQ(Files().size(), 2u);
  RemoveTemporaryFiles();
  EXPECT_EQ(Files(), std::vector<std::string>{"2.msg"});
}

TEST_F(MessageWriterTest, SerialsIncreaseWithinOneSecond) {
  ASSERT_TRUE(Write(Address(2, 230, 5), DefaultOrigin()));
  ASSERT_TRUE(Write(Address(2, 230, 5), DefaultOrigin()));
  // The serial starts right behind the origin address of the MSGID line. The tests read nine
  // characters to see the carriage return after the eight digits as well.
  const std::size_t serialAt = kMessageHeaderSize + std::string("\x01MSGID: 0/0.0@FidoNet ").size();
  EXPECT_EQ(Message("2.msg").substr(serialAt, 9), HexText(889081449) + "\r");
  EXPECT_EQ(Message("3.msg").substr(serialAt, 9), HexText(889081450) + "\r");
}

// Runs that write into one folder in the same second (each starts with LastSerial 0) take
// their serials from the folder's serial file, one after the other.
TEST_F(MessageWriterTest, RunsInOneSecondNeverShareASerial) {
  const std::size_t serialAt = kMessageHeaderSize + std::string("\x01MSGID: 0/0.0@FidoNet ").size();
  for (int run = 0; run < 3; ++run) {
    // The reset sets the last serial back to 0, as in a new process, so only the folder's file can
    // raise the serial above the clock.
    ResetMessageWriter();
    ASSERT_TRUE(Write(Address(2, 230, 5), DefaultOrigin()));
  }
  EXPECT_EQ(Message("2.msg").substr(serialAt, 8), HexText(889081449));
  EXPECT_EQ(Message("3.msg").substr(serialAt, 8), HexText(889081450));
  EXPECT_EQ(Message("4.msg").substr(serialAt, 8), HexText(889081451));
  EXPECT_EQ(dir->Read("netmail/.dialfee-msgid"), HexText(889081451) + "\n");
}

TEST_F(MessageWriterTest, TheKeptSerialAndTheClock) {
  const std::size_t serialAt = kMessageHeaderSize + std::string("\x01MSGID: 0/0.0@FidoNet ").size();
  const std::uint32_t clock = 889081449;  // the fixture's 5 March 1998 07:04:09
  struct Case {
    std::string kept;
    std::uint32_t serial;
  };
  // The limit itself is still accepted: a serial 86400 ahead is followed by the next one, while
  // 86401 ahead falls back to the clock. 34FE4E70 is seven above the clock and gives 34fe4e71. The
  // last four texts are no valid serial: empty, not hexadecimal, only seven digits, or followed by
  // more than a line end.
  const Case cases[] = {
      {HexText(clock - 100) + "\n", clock},              // behind the clock
      {HexText(clock + 5) + "\n", clock + 6},            // ahead: the kept one plus 1
      {HexText(clock + 86400) + "\r\n", clock + 86401},  // a day ahead, a DOS line end
      {HexText(clock + 86401) + "\n", clock},            // more than a day ahead: ignored
      {"34FE4E70", 0x34fe4e71},                          // capitals, no line end
      {"", clock},
      {"garbage!\n", clock},
      {"34fe4e7\n", clock},
      {HexText(clock + 5) + " and more", clock},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept);
    // Without the reset the serial of the case before would still count: after clock + 86401 the
    // next case would get clock + 86402 instead of the clock.
    ResetMessageWriter();
    dir->Write("netmail/.dialfee-msgid", c.kept);
    ASSERT_TRUE(Write(Address(2, 230, 5), DefaultOrigin()));
    const std::vector<std::string> files = Files();
    EXPECT_EQ(Message(files.back()).substr(serialAt, 8), HexText(c.serial));
    // The file is cut to the new line's length, so nothing remains of a longer text such as " and
    // more" or of a DOS line end.
    EXPECT_EQ(dir->Read("netmail/.dialfee-msgid"), HexText(c.serial) + "\n");
  }
}

// Anything but a regular file in the serial file's place is not used, and a symbolic link
// is never followed: its target (kept serial and all) stays as it was, and a dangling link
// creates nothing.
TEST_F(MessageWriterTest, AFolderWithoutAUsableSerialFileFallsBackToTheRunsSerials) {
  const std::size_t serialAt = kMessageHeaderSize + std::string("\x01MSGID: 0/0.0@FidoNet ").size();
  const std::string target = "elsewhere";
  // This is 23 above the clock and well within a day, so following the link would give the message
  // 34fe4e81.
  const std::string kept = "34fe4e80\n";  // ahead of the clock: used if the link were followed
  struct Case {
    const char* what;
    std::function<void()> make;
    bool targetExists;
  };
  const Case cases[] = {
      {"a folder", [] { mkdir("netmail/.dialfee-msgid", 0755); }, false},
      {"a FIFO", [] { mkfifo("netmail/.dialfee-msgid", 0644); }, false},
      {"a link to a file",
       [&] {
         dir->Write(target, kept);
         // The target of a symbolic link is resolved from the folder that holds the link, so "../"
         // leads back to the temporary directory.
         ASSERT_EQ(symlink(("../" + target).c_str(), "netmail/.dialfee-msgid"), 0);
       },
       true},
      {"a dangling link",
       [&] { ASSERT_EQ(symlink(("../" + target).c_str(), "netmail/.dialfee-msgid"), 0); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetMessageWriter();
    c.make();
    ASSERT_TRUE(Write(Address(2, 230, 5), DefaultOrigin()));
    // The second message shows that the fallback still counts up within a run: the serial comes
    // from the last one issued, not from the clock alone.
    ASSERT_TRUE(Write(Address(2, 230, 5), DefaultOrigin()));
    EXPECT_EQ(Message("2.msg").substr(serialAt, 8), HexText(889081449));
    EXPECT_EQ(Message("3.msg").substr(serialAt, 8), HexText(889081450));
    if (c.targetExists) {
      EXPECT_EQ(dir->Read(target), kept);
    } else {
      EXPECT_NE(access(target.c_str(), F_OK), 0);
    }
    // The whole folder goes, so the next case starts at 2.msg with no entry in the serial file's
    // place. Removing a link does not remove its target, which therefore has a line of its own.
    std::filesystem::remove_all("netmail");
    std::filesystem::remove(target);
    mkdir("netmail", 0755);
  }
}

// Messages under a name of their own (a folder without unnamed files) that kill -9 left
// are removed by the next message started in the folder once they are 10 minutes old; the
// serial file, messages and a message being written now by another run stay.
TEST_F(MessageWriterTest, AMessageRemovesOldLeftoverMessagesOfTheFolder) {
  for (const char* name : {".dialfee-AbC123.tmp", ".dialfee-fresh1.tmp", ".dialfee-AbC12.tmp",
                           ".dialfee-msgid", "7.msg"}) {
    dir->Write(std::string("netmail/") + name, "left behind");
    // Ages are measured against the modification time of the message just started, which the
    // system sets, so the fixture's clock of 1998 plays no part. Eleven minutes is just past the
    // limit of ten.
    AgeFile(std::string("netmail/") + name, 11 * 60);
  }
  AgeFile("netmail/.dialfee-fresh1.tmp", 60);
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    TestOs().files.unnamedFiles = unnamed;
    ASSERT_TRUE(Write(Address(2, 230, 5), DefaultOrigin()));
    EXPECT_FALSE(dir->Exists("netmail/.dialfee-AbC123.tmp"));
    EXPECT_EQ(dir->Read("netmail/.dialfee-fresh1.tmp"), "left behind");
    // Five characters between prefix and suffix instead of six: however old, the name is not one
    // the writer makes and is left alone.
    EXPECT_EQ(dir->Read("netmail/.dialfee-AbC12.tmp"), "left behind");
    EXPECT_EQ(dir->Read("netmail/7.msg"), "left behind");
    EXPECT_TRUE(dir->Exists("netmail/.dialfee-msgid"));
    // The leftover is put back so that the second round has one to remove too.
    dir->Write("netmail/.dialfee-AbC123.tmp", "left behind");
    AgeFile("netmail/.dialfee-AbC123.tmp", 11 * 60);
  }
}

// A serial file that another process keeps locked is waited for 5 s at most; the message
// then takes the run's own serial and the file stays as it was.
TEST_F(MessageWriterTest, ASerialFileLockedForLongIsNotWaitedForEndlessly) {
  const std::size_t serialAt = kMessageHeaderSize + std::string("\x01MSGID: 0/0.0@FidoNet ").size();
  dir->Write("netmail/.dialfee-msgid", "34fe4e80\n");
  // An flock lock belongs to the open file, not to the process, so this descriptor blocks the
  // writer's own open of the same file although both are in one process.
  const int holder = open("netmail/.dialfee-msgid", O_RDWR);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  int waited = 0;
  // The hook only adds up the waits, so the test does not take five seconds.
  TestOs().time.delay = [&waited](int ms) { waited += ms; };
  const bool written = Write(Address(2, 230, 5), DefaultOrigin());
  TestOs().time.delay = nullptr;
  close(holder);
  ASSERT_TRUE(written);
  // There are 500 attempts with a wait of 10 ms before each but the first: 499 * 10 = 4990.
  EXPECT_EQ(waited, 4990);
  EXPECT_EQ(Message("2.msg").substr(serialAt, 8), HexText(889081449));
  EXPECT_EQ(dir->Read("netmail/.dialfee-msgid"), "34fe4e80\n");
}

// Uses NextSerial alone, without a folder. A repeated second and a clock set back to 2039 both
// give the last serial plus 1. After the reset the last serial is 0, and since the clock's 0 is
// not greater, the result is 1.
TEST_F(MessageWriterTest, SerialsKeepIncreasingPast2038) {
  EXPECT_EQ(NextSerial(ClockAt(2037, 12, 31, 23, 59, 59)), 2145916799u);
  EXPECT_EQ(NextSerial(ClockAt(2038, 1, 19, 3, 14, 8)), 2147483648u);  // one past signed 32 bits
  EXPECT_EQ(NextSerial(ClockAt(2038, 1, 19, 3, 14, 8)), 2147483649u);
  EXPECT_EQ(NextSerial(ClockAt(2040, 1, 1, 0, 0, 0)), 2208988800u);
  EXPECT_EQ(NextSerial(ClockAt(2039, 1, 1, 0, 0, 0)), 2208988801u);  // clock set back
  ResetMessageWriter();
  EXPECT_EQ(NextSerial(ClockAt(1970, 1, 1, 0, 0, 0)), 1u);  // never 0, the starting value
}

TEST_F(MessageWriterTest, UnixSecondsOfKnownDates) {
  struct Case {
    ClockReading at;
    std::int64_t seconds;
  };
  // For 1 January 1970 the month counts as the 13th of 1969: 14 * 3060 / 100 = 428 and 1969 *
  // 36525 / 100 = 719177, and with day 1 less 719606 that is 0 days. Years 99 and 5 stand for 1999
  // and 2005.
  const Case cases[] = {
      {ClockAt(1970, 1, 1, 0, 0, 0), 0},
      {ClockAt(1998, 3, 5, 7, 4, 9), 889081449},
      {ClockAt(2000, 2, 29, 12, 0, 0), 951825600},
      {ClockAt(2000, 1, 1, 0, 0, 0), 946684800},
      {ClockAt(2040, 6, 15, 8, 30, 0), 2223361800},
      {ClockAt(99, 12, 31, 23, 59, 59), 946684799},  // two-digit years
      {ClockAt(5, 1, 1, 0, 0, 0), 1104537600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at.year);
    EXPECT_EQ(UnixSeconds(c.at), c.seconds);
  }
}

TEST_F(MessageWriterTest, AddressTextIsUnsigned) {
  EXPECT_EQ(AddressText(2, 230, 5, 0, ""), "2:230/5");
  EXPECT_EQ(AddressText(0, 0, 0, 0, "FidoNet"), "0/0.0@FidoNet");
  EXPECT_EQ(AddressText(2, 230, 5, 7, ""), "2:230/5.7");
  // The largest 16-bit values must come out as they are.
  EXPECT_EQ(AddressText(65535, 40000, 32768, 65535, "x"), "65535:40000/32768.65535@x");
  const std::string head =
      MessageHead(Address(2, 40000, 50000), Address(2, 40000, 1, 40001), "a", "b", "c", 0, now, 1);
  EXPECT_NE(head.find("\x01INTL 2:40000/50000 2:40000/1\r"), std::string::npos);
  EXPECT_NE(head.find("\001FMPT 40001\r"), std::string::npos);
  // Read as a signed 16-bit number, 50000 would be -15536. Offset 166 holds the destination node
  // and 172 the origin net.
  EXPECT_EQ(WordAt(head, 166), 50000);
  EXPECT_EQ(WordAt(head, 172), 40000);
}

// The leading zeros are needed because a kept serial is accepted only with eight digits.
TEST_F(MessageWriterTest, HexTextHasEightLowercaseDigits) {
  EXPECT_EQ(HexText(0), "00000000");
  EXPECT_EQ(HexText(0x2a), "0000002a");
  EXPECT_EQ(HexText(0xdeadbeef), "deadbeef");
}

}  // namespace
