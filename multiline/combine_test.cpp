// The combining run: records carried field by field in time order, logs joined and cut, the
// console lines, and what a failing line leaves behind.
#include "multiline/combine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "core/file_errors.h"
#include "core/new_files.h"
#include "core/process.h"
#include "core/program_messages.h"
#include "history/history_record.h"
#include "multiline/multiline_config.h"
#include "tests/support/test_support.h"

namespace {

/// A record whose every field, the reserved ones too, depends on line and i.
HistoryRecord Record(int line, int i) {
  HistoryRecord r;
  const auto v = static_cast<std::uint16_t>(line * 100 + i);
  r.year = 1998;
  r.month = static_cast<std::uint16_t>(line);
  r.day = static_cast<std::uint16_t>(i + 1);
  r.hour = static_cast<std::uint16_t>(i % 24);
  // Past i = 59 the cast wraps (60 gives 65535). The long histories do get such values; they serve
  // as stored numbers, not as real times.
  r.minute = static_cast<std::uint16_t>(59 - i);
  r.reserved10 = static_cast<std::uint16_t>(0xA000 + v);
  r.zone = 2;
  r.net = static_cast<std::uint16_t>(236 + line);
  r.node = v;
  r.point = static_cast<std::uint16_t>(i);
  r.systemName = "Line " + std::to_string(line) + " system " + std::to_string(i);
  r.location = std::string(37, static_cast<char>('a' + i));
  r.taskNumber = static_cast<std::uint8_t>(line);
  // Above 32767 on purpose: a codec that took this 16-bit field as signed would not give the same
  // number back.
  r.secondsOnline = static_cast<std::uint16_t>(60000 + i);
  r.receivedBytes = -line * 1000 - i;
  r.sentBytes = 0x7FFFFF00 + i % 256;  // up to the largest value, never past it
  r.reserved100 = static_cast<std::uint16_t>(0xB000 + v);
  return r;
}

std::string Bytes(const HistoryRecord& r) {
  // The buffer has its full size before the call because the encoder writes through a bare pointer
  // and cannot grow the string.
  std::string bytes(kHistoryRecordSize, '\0');
  EncodeHistoryRecord(r, reinterpret_cast<std::uint8_t*>(bytes.data()));
  return bytes;
}

/// count records of the line, with bytes past the counted strings' lengths that are not 0.
std::string LineHistory(int line, int count) {
  std::string file;
  for (int i = 0; i < count; ++i) {
    // The stray byte goes into the input alone; Encoded leaves it out. A run that copied raw
    // records instead of decoding and encoding them would carry the 'J' over and fail the byte
    // comparisons.
    std::string bytes = Bytes(Record(line, i));
    bytes[20 + 30] = 'J';  // past systemName's length
    file += bytes;
  }
  return file;
}

/// The same records as the combined file holds them: what the codec writes.
std::string Encoded(int line, int count) {
  std::string file;
  // Same line, count and order as LineHistory, so that the two can be used as input and expected
  // output of one run.
  for (int i = 0; i < count; ++i) file += Bytes(Record(line, i));
  return file;
}

std::vector<HistoryRecord> Records(const std::string& file) {
  std::vector<HistoryRecord> records;
  // A partial record at the end is ignored here, so callers check the number of records, or the
  // whole file's bytes, as well.
  for (std::size_t at = 0; at + kHistoryRecordSize <= file.size(); at += kHistoryRecordSize) {
    HistoryRecord r;
    DecodeHistoryRecord(reinterpret_cast<const std::uint8_t*>(file.data() + at), &r);
    records.push_back(r);
  }
  return records;
}

void ExpectSameFields(const HistoryRecord& a, const HistoryRecord& b, int index) {
  // The EXPECT checks below go on after a failure; the trace adds the record's index to each of
  // their messages.
  SCOPED_TRACE("record " + std::to_string(index));
  EXPECT_EQ(a.year, b.year);
  EXPECT_EQ(a.month, b.month);
  EXPECT_EQ(a.day, b.day);
  EXPECT_EQ(a.hour, b.hour);
  EXPECT_EQ(a.minute, b.minute);
  EXPECT_EQ(a.reserved10, b.reserved10);
  EXPECT_EQ(a.zone, b.zone);
  EXPECT_EQ(a.net, b.net);
  EXPECT_EQ(a.node, b.node);
  EXPECT_EQ(a.point, b.point);
  EXPECT_EQ(a.systemName, b.systemName);
  EXPECT_EQ(a.location, b.location);
  EXPECT_EQ(a.taskNumber, b.taskNumber);
  EXPECT_EQ(a.secondsOnline, b.secondsOnline);
  EXPECT_EQ(a.receivedBytes, b.receivedBytes);
  EXPECT_EQ(a.sentBytes, b.sentBytes);
  EXPECT_EQ(a.reserved100, b.reserved100);
}

/// count log lines "line L entry i" with the given line end.
std::string LineLog(int line, int count, const std::string& end = "\r\n") {
  // Entries carry line and number, so a missing, doubled or misplaced entry changes the joined
  // text. Passing "\n" as the end gives input whose line ends the run has to turn into CR LF.
  std::string log;
  for (int i = 0; i < count; ++i) {
    log += "+ 12:00:00  line " + std::to_string(line) + " entry " + std::to_string(i) + end;
  }
  return log;
}

// Runs the combining against a temporary folder, with the console lines caught in a temporary
// file. The configuration, the program name and the TestOs() settings are shared by the whole
// process, so a test sets what it needs and puts back what would disturb the next.
class CombineTest : public ScreenTest {
 protected:
  void SetUp() override {
    // The base class goes first: dir, used below, comes from it.
    ScreenTest::SetUp();
    console = std::tmpfile();
    ASSERT_NE(console, nullptr);
    // Gives the run an existing fake directory, since a missing one is an error of its own. The
    // tests that list the folder therefore expect .keep beside the combined pair.
    dir->Write("fake/.keep", "");
    TheMultilineConfig().fakeDir = "FAKE\\";
    // This name is the prefix of the messages expected on standard error, as in "linejoin: <path>:
    // is empty".
    SetProgramName("linejoin");
  }
  void TearDown() override {
    SetProgramName("dialfee");
    // TearDown also runs when the ASSERT in SetUp has failed, and console is then still null.
    if (console != nullptr) std::fclose(console);
    ScreenTest::TearDown();
  }
  /// Line n reads LINEn\OUTBn.HIS and LINEn\FDn.LOG (lower case on disk).
  void UseLines(int count) {
    MultilineConfig& c = TheMultilineConfig();
    c.lineCount = static_cast<std::uint8_t>(count);
    // All the lines are named, not just the first count, so a name that an earlier case of a loop
    // put in place of the usual one is gone again.
    for (int n = 1; n <= kMaxLines; ++n) {
      const std::string number = std::to_string(n);
      c.HistoryFile(n) = "LINE" + number + "\\OUTB" + number + ".HIS";
      c.LogFile(n) = "LINE" + number + "\\FD" + number + ".LOG";
    }
  }
  void WriteLine(int n, const std::string& history, const std::string& log) {
    const std::string number = std::to_string(n);
    dir->Write("line" + number + "/outb" + number + ".his", history);
    dir->Write("line" + number + "/fd" + number + ".log", log);
  }
  int Combine() {
    // A run that returns normally gives -1; one ended by an error gives its exit status. ShowReady
    // stands inside the same call, so an error in CombineLines skips it and "Ready" stays off the
    // console.
    return ExitStatusOf([this] {
      CombineLines(console);
      ShowReady(console);
    });
  }
  std::string Console() const {
    // Flushed and rewound because the run has just written to the same stream. Reading to the end
    // of the file leaves the position there, so a later run adds its lines after these: in a loop
    // the text grows from case to case unless the file is cut.
    std::fflush(console);
    std::rewind(console);
    std::string text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, console)) > 0) text.append(buffer, n);
    return text;
  }
  std::FILE* console = nullptr;
};

// Line 1's calls are all earlier than line 2's, so time order is line order here.
TEST_F(CombineTest, TwoLinesAreJoinedFieldByField) {
  UseLines(2);
  WriteLine(1, LineHistory(1, 3), LineLog(1, 10));
  WriteLine(2, LineHistory(2, 5), LineLog(2, 20, "\n"));
  ASSERT_EQ(Combine(), -1);
  const std::vector<HistoryRecord> records = Records(dir->Read("fake/outbound.his"));
  // ASSERT, not EXPECT: the loop indexes eight records and must not run on a shorter vector.
  ASSERT_EQ(records.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    ExpectSameFields(records[static_cast<std::size_t>(i)], Record(i < 3 ? 1 : 2, i < 3 ? i : i - 3),
                     i);
  }
  // Compares the bytes too, which the decoded fields cannot do for what lies past a string's
  // length.
  EXPECT_EQ(dir->Read("fake/outbound.his"), Encoded(1, 3) + Encoded(2, 5));
  EXPECT_EQ(dir->Read("fake/fd.log"), LineLog(1, 10) + LineLog(2, 20));
  EXPECT_EQ(Console(), "DIALFEE Multiline Utility, version 1.130 ml\n" + std::string(65, '-') +
                           "\n" +
                           "Combining line 1 -> LINE1\\OUTB1.HIS \n"
                           "Combining line 1 -> LINE1\\FD1.LOG\n"
                           "Combining line 2 -> LINE2\\OUTB2.HIS \n"
                           "Combining line 2 -> LINE2\\FD2.LOG\n"
                           "\n"
                           "Ready to run DIALFEE\n"
                           "\n");
  // Neither log is empty, so the run must not have waited.
  EXPECT_TRUE(delays.empty());
}

// The histories are joined in time order, so DIALFEE's per-day figures (mail days, the
// recent week) see one history; the records of each line keep their file order.
TEST_F(CombineTest, HistoriesAreJoinedInTimeOrder) {
  struct Stamp {
    int year, month, day, hour, minute;
  };
  // Line counts from 1 as in the configuration, index from 0 within that line's history.
  struct Taken {
    int line, index;
  };
  const struct {
    const char* what;
    std::vector<std::vector<Stamp>> lines;
    std::vector<Taken> order;
  } cases[] = {
      {"interleaved",
       {{{1998, 3, 1, 8, 0}, {1998, 3, 2, 8, 0}, {1998, 3, 3, 8, 0}},
        {{1998, 3, 1, 9, 0}, {1998, 3, 2, 7, 59}, {1998, 3, 4, 0, 0}}},
       {{1, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {2, 2}}},
      {"equal times: the lowest line first",
       {{{1998, 3, 5, 12, 0}}, {{1998, 3, 5, 12, 0}, {1998, 3, 5, 12, 0}}, {{1998, 3, 5, 12, 0}}},
       {{1, 0}, {2, 0}, {2, 1}, {3, 0}}},
      {"a line out of order keeps its file order",
       {{{1998, 3, 9, 0, 0}, {1998, 3, 1, 0, 0}}, {{1998, 3, 5, 0, 0}}},
       {{2, 0}, {1, 0}, {1, 1}}},
      {"year before month before day before hour before minute, as numbers",
       {{{1999, 1, 1, 0, 0}, {1999, 1, 10, 0, 0}},
        {{1998, 12, 31, 23, 59}, {1999, 1, 2, 0, 0}, {1999, 1, 10, 0, 9}},
        {{1999, 1, 10, 0, 10}}},
       {{2, 0}, {1, 0}, {2, 1}, {1, 1}, {2, 2}, {3, 0}}},
      {"a line of one record and a longer one",
       {{{2000, 1, 1, 0, 0}}, {{1999, 1, 1, 0, 0}, {2001, 1, 1, 0, 0}}},
       {{2, 0}, {1, 0}, {2, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UseLines(static_cast<int>(c.lines.size()));
    for (std::size_t n = 0; n < c.lines.size(); ++n) {
      const int line = static_cast<int>(n) + 1;
      std::string history;
      for (std::size_t i = 0; i < c.lines[n].size(); ++i) {
        // Only the time is replaced. The other fields still depend on line and index, and they
        // alone tell which record was taken when the times are equal.
        HistoryRecord r = Record(line, static_cast<int>(i));
        const Stamp& t = c.lines[n][i];
        r.year = static_cast<std::uint16_t>(t.year);
        r.month = static_cast<std::uint16_t>(t.month);
        r.day = static_cast<std::uint16_t>(t.day);
        r.hour = static_cast<std::uint16_t>(t.hour);
        r.minute = static_cast<std::uint16_t>(t.minute);
        history += Bytes(r);
      }
      WriteLine(line, history, LineLog(line, 1));
    }
    ASSERT_EQ(Combine(), -1);
    const std::vector<HistoryRecord> records = Records(dir->Read("fake/outbound.his"));
    ASSERT_EQ(records.size(), c.order.size());
    for (std::size_t k = 0; k < c.order.size(); ++k) {
      const Taken& t = c.order[k];
      // Built as the input was: the record of that line and index with the case's time put over
      // it.
      HistoryRecord expected = Record(t.line, t.index);
      const Stamp& s =
          c.lines[static_cast<std::size_t>(t.line - 1)][static_cast<std::size_t>(t.index)];
      expected.year = static_cast<std::uint16_t>(s.year);
      expected.month = static_cast<std::uint16_t>(s.month);
      expected.day = static_cast<std::uint16_t>(s.day);
      expected.hour = static_cast<std::uint16_t>(s.hour);
      expected.minute = static_cast<std::uint16_t>(s.minute);
      ExpectSameFields(records[k], expected, static_cast<int>(k));
    }
    // The logs stay joined line after line.
    std::string log;
    for (std::size_t n = 1; n <= c.lines.size(); ++n) log += LineLog(static_cast<int>(n), 1);
    EXPECT_EQ(dir->Read("fake/fd.log"), log);
  }
}

TEST_F(CombineTest, LogLinesAreCutTo120CharactersAndEndInCrLf) {
  UseLines(1);
  // 12 characters of prefix and 138 of filler make 150, so 30 must be cut off.
  const std::string longLine = "+ 12:00:00  " + std::string(138, 'x');
  ASSERT_EQ(longLine.size(), 150u);
  // Three line ends in one file: CR LF, a lone CR, and none at the end of the file. The middle
  // line has exactly 120 characters, the longest that is kept whole.
  WriteLine(1, LineHistory(1, 1),
            longLine + "\r\n" + std::string(120, 'y') + "\rlast line without an end");
  ASSERT_EQ(Combine(), -1);
  EXPECT_EQ(dir->Read("fake/fd.log"), longLine.substr(0, 120) + "\r\n" + std::string(120, 'y') +
                                          "\r\nlast line without an end\r\n");
}

TEST_F(CombineTest, ASecondRunRebuildsTheSameFiles) {
  UseLines(2);
  WriteLine(1, LineHistory(1, 3), LineLog(1, 10));
  WriteLine(2, LineHistory(2, 5), LineLog(2, 20));
  // The second run finds the first one's output in place. If it appended, the history would hold
  // 16 records instead of 8.
  ASSERT_EQ(Combine(), -1);
  const std::string history = dir->Read("fake/outbound.his");
  const std::string log = dir->Read("fake/fd.log");
  ASSERT_EQ(Combine(), -1);
  EXPECT_EQ(dir->Read("fake/outbound.his"), history);
  EXPECT_EQ(dir->Read("fake/fd.log"), log);
}

TEST_F(CombineTest, AnEmptyLogAddsNothingAfterASecondsWait) {
  UseLines(2);
  WriteLine(1, LineHistory(1, 1), "");
  WriteLine(2, LineHistory(2, 1), LineLog(2, 2));
  ASSERT_EQ(Combine(), -1);
  // An empty log that can be opened is waited for once, 1000 milliseconds, and then passed over;
  // it is not the "Dos error !!!" case, which does not wait.
  EXPECT_EQ(delays, std::vector<int>{1000});
  EXPECT_EQ(dir->Read("fake/fd.log"), LineLog(2, 2));
}

TEST_F(CombineTest, ALogThatCannotBeOpenedIsLeftOutWithDosError) {
  // Whatever keeps line 2's log from being read, that log is left out, the run goes on with
  // line 3 without waiting, and standard error names the log and why.
  struct Case {
    const char* what;
    std::string name;  ///< line 2's log as configured
    std::string make;  ///< "fifo" or "folder" below the temporary folder, else nothing
    std::string path;  ///< the log named on standard error, below the temporary folder
    std::string why;
  } cases[] = {
      {"missing", "LINE2\\GONE.LOG", "", "/line2/GONE.LOG", "no such file"},
      {"no folder", "NOWHERE\\FD2.LOG", "", "/NOWHERE/FD2.LOG",
       "no such file; no folder " + dir->path() + "/NOWHERE"},
      {"a FIFO", "LINE2\\FD2.LOG", "fifo", "/line2/fd2.log", "is a FIFO, not a file"},
      {"a folder", "LINE2\\FD2.LOG", "folder", "/line2/fd2.log", "is a folder, not a file"},
      {"a device", "/dev/zero", "", "", "is a device, not a file"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    UseLines(3);
    const std::string log2 = dir->path() + "/line2/fd2.log";
    // Must come before WriteLine: opening a FIFO for writing blocks while nobody reads it, and a
    // folder cannot be written as a file.
    std::remove(log2.c_str());  // the FIFO or folder of the case before
    WriteLine(1, LineHistory(1, 1), LineLog(1, 3));
    WriteLine(2, LineHistory(2, 2), "");
    WriteLine(3, LineHistory(3, 1), LineLog(3, 4));
    std::remove(log2.c_str());
    if (k.make == "fifo") {
      ASSERT_EQ(mkfifo(log2.c_str(), 0600), 0);
    }
    if (k.make == "folder") {
      ASSERT_EQ(mkdir(log2.c_str(), 0755), 0);
    }
    // After UseLines, which would put the usual name back.
    TheMultilineConfig().LogFile(2) = k.name;
    delays.clear();
    // Starts the console afresh for this case, or the search below could match an earlier case's
    // lines. The rewind comes first so that the next output begins at the start of the emptied
    // file, not at the old position.
    std::rewind(console);
    ASSERT_EQ(ftruncate(fileno(console), 0), 0);
    ASSERT_EQ(Combine(), -1);
    EXPECT_NE(Console().find("Combining line 2 -> " + k.name +
                             "\nDos error !!!\n"
                             "Combining line 3 -> LINE3\\OUTB3.HIS \n"),
              std::string::npos)
        << Console();
    EXPECT_EQ(dir->Read("fake/fd.log"), LineLog(1, 3) + LineLog(3, 4));
    EXPECT_EQ(dir->Read("fake/outbound.his"), Encoded(1, 1) + Encoded(2, 2) + Encoded(3, 1));
    EXPECT_TRUE(delays.empty());
    // What is found is named as it is on disk (fd2.log), a part that is not found as it was
    // configured (GONE.LOG, NOWHERE). The device has an absolute path and is shown unchanged.
    const std::string shown = k.path.empty() ? k.name : dir->path() + k.path;
    EXPECT_EQ(TakeClosingMessages(), std::vector<std::string>{"linejoin: " + shown + ": " + k.why +
                                                              "; line 2's log left out"});
  }
}

TEST_F(CombineTest, ADosErrorOnTheFirstLineStillStartsANewLog) {
  UseLines(2);
  dir->Write("fake/fd.log", "from an earlier run\r\n");
  WriteLine(1, LineHistory(1, 1), "");
  WriteLine(2, LineHistory(2, 1), LineLog(2, 1));
  TheMultilineConfig().LogFile(1) = "MISSING.LOG";
  ASSERT_EQ(Combine(), -1);
  EXPECT_EQ(dir->Read("fake/fd.log"), LineLog(2, 1));
}

TEST_F(CombineTest, NoLinesEmptiesTheHistoryAndLeavesTheLog) {
  UseLines(0);
  dir->Write("fake/outbound.his", LineHistory(1, 2));
  dir->Write("fake/fd.log", "kept\r\n");
  ASSERT_EQ(Combine(), -1);
  // Checked apart from the content, so that an empty file is told from a missing one. The two
  // files differ here: the history is replaced by an empty one, while the former log is kept.
  EXPECT_TRUE(dir->Exists("fake/outbound.his"));
  EXPECT_EQ(dir->Read("fake/outbound.his"), "");
  EXPECT_EQ(dir->Read("fake/fd.log"), "kept\r\n");
  EXPECT_EQ(Console(), "DIALFEE Multiline Utility, version 1.130 ml\n" + std::string(65, '-') +
                           "\n\nReady to run DIALFEE\n\n");
}

TEST_F(CombineTest, ARunThatFailsLeavesTheFormerPairAsItWas) {
  // Line 1's history is over a block, so the first write of the combined history is made
  // while the lines are copied; the rest is written when every line has been combined.
  struct Case {
    const char* what;
    std::string history2;  ///< line 2's history
    bool present;          ///< else there is no such file
    int failingWrite;      ///< the write call that finds the disk full (1 the first), 0 none
    int status;
    std::string failed;  ///< the file that standard error names, below the folder
    std::string why;
  };
  const std::string line2 = "/line2/outb2.his";
  // The missing history is named as configured, the others as on disk. The cut one has 2 * 102 + 3
  // = 207 bytes. The last three cases rely on the order of the write calls: the first block of the
  // history, its rest, then the log.
  const Case cases[] = {
      {"line 2's history missing", "", false, 0, kFileNotFound, "/line2/OUTB2.HIS",
       "does not exist"},
      {"line 2's history empty", "", true, 0, kReadError, line2, "is empty"},
      {"line 2's history cut", LineHistory(2, 2) + "xyz", true, 0, kReadError, line2,
       "207 bytes is not a whole number of 102-byte records"},
      {"a full disk while the lines are combined", LineHistory(2, 2), true, 1, kWriteError,
       "/fake/outbound.his", "cannot be written: No space left on device"},
      {"a full disk at the end of the history", LineHistory(2, 2), true, 2, kWriteError,
       "/fake/outbound.his", "cannot be written: No space left on device"},
      {"a full disk for the log", LineHistory(2, 2), true, 3, kWriteError, "/fake/fd.log",
       "cannot be written: No space left on device"},
  };
  // 700 records of 102 bytes. With a history that fits in one block the write calls would be
  // numbered differently, and the cases above would fail the wrong file.
  const int firstLineRecords = 700;  // 71,400 bytes
  // Both ways of making the new files must keep the former pair and leave nothing behind.
  for (const bool unnamed : {true, false}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(k.what) + (unnamed ? "" : ", without unnamed files"));
      TestOs().files.unnamedFiles = unnamed;
      UseLines(3);
      dir->Write("fake/outbound.his", Encoded(1, 2));
      dir->Write("fake/fd.log", "former\r\n");
      WriteLine(1, LineHistory(1, firstLineRecords), LineLog(1, 2));
      WriteLine(2, k.history2, LineLog(2, 2));
      WriteLine(3, LineHistory(3, 1), LineLog(3, 2));
      // WriteLine has just created the file, so the missing case takes it away again.
      if (!k.present) std::remove((dir->path() + line2).c_str());
      int writes = 0;
      // Counts the write calls and lets all but the chosen one through to the system. The count is
      // raised before the comparison and so starts at 1, which is why a failingWrite of 0 fails
      // none.
      TestOs().files.write = [&writes, &k](int fd, const void* data, std::size_t size) -> ssize_t {
        if (++writes == k.failingWrite) {
          // The reason in the expected message, "No space left on device", is the text of this
          // errno.
          errno = ENOSPC;
          return -1;
        }
        return ::write(fd, data, size);
      };
      testing::internal::CaptureStderr();
      const int status = Combine();
      const std::string err = testing::internal::GetCapturedStderr();
      // The function holds references to writes and k, which end with this pass of the loop, so it
      // must not stay installed.
      TestOs().files.write = nullptr;
      EXPECT_EQ(status, k.status);
      EXPECT_EQ(err, "linejoin: " + dir->path() + k.failed + ": " + k.why + "\nRuntime error " +
                         std::to_string(k.status) + "\n");
      EXPECT_EQ(dir->Read("fake/outbound.his"), Encoded(1, 2));
      EXPECT_EQ(dir->Read("fake/fd.log"), "former\r\n");
      // The exact list also shows that no half-written temporary file stayed in the folder.
      EXPECT_EQ(FolderNames(dir->path() + "/fake"),
                (std::vector<std::string>{".keep", "fd.log", "outbound.his"}));
      // The console keeps the text of all the cases so far; as each of them fails, "Ready" may not
      // occur in it at all.
      EXPECT_EQ(Console().find("Ready"), std::string::npos);
    }
  }
  // The setting outlives the test, so it goes back to its usual value for the tests that follow.
  TestOs().files.unnamedFiles = true;
}

TEST_F(CombineTest, TheNewPairReplacesTheFormerWithItsModes) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed files" : "without unnamed files");
    TestOs().files.unnamedFiles = unnamed;
    UseLines(2);
    WriteLine(1, LineHistory(1, 3), LineLog(1, 2));
    WriteLine(2, LineHistory(2, 1), LineLog(2, 1));
    // Not a whole record: the run does not read the former history, it only replaces it.
    dir->Write("fake/outbound.his", "former");
    dir->Write("fake/fd.log", "former\r\n");
    // Two different modes, so that swapping them, or giving both files one default, is noticed.
    ASSERT_EQ(chmod((dir->path() + "/fake/outbound.his").c_str(), 0640), 0);
    ASSERT_EQ(chmod((dir->path() + "/fake/fd.log").c_str(), 0604), 0);
    ASSERT_EQ(Combine(), -1);
    EXPECT_EQ(dir->Read("fake/outbound.his"), Encoded(1, 3) + Encoded(2, 1));
    EXPECT_EQ(dir->Read("fake/fd.log"), LineLog(1, 2) + LineLog(2, 1));
    struct stat history {};
    struct stat log {};
    ASSERT_EQ(stat((dir->path() + "/fake/outbound.his").c_str(), &history), 0);
    ASSERT_EQ(stat((dir->path() + "/fake/fd.log").c_str(), &log), 0);
    // The mask leaves the permission bits and drops the file type that st_mode also holds.
    EXPECT_EQ(history.st_mode & 07777, 0640u);
    EXPECT_EQ(log.st_mode & 07777, 0604u);
    EXPECT_EQ(FolderNames(dir->path() + "/fake"),
              (std::vector<std::string>{".keep", "fd.log", "outbound.his"}));

    // Files made new get the usual mode.
    std::remove((dir->path() + "/fake/outbound.his").c_str());
    // With both names gone there is no former mode to take over, and the second run must fall back
    // on NewFileMode().
    std::remove((dir->path() + "/fake/fd.log").c_str());
    ASSERT_EQ(Combine(), -1);
    ASSERT_EQ(stat((dir->path() + "/fake/outbound.his").c_str(), &history), 0);
    ASSERT_EQ(stat((dir->path() + "/fake/fd.log").c_str(), &log), 0);
    EXPECT_EQ(history.st_mode & 07777, NewFileMode());
    EXPECT_EQ(log.st_mode & 07777, NewFileMode());
  }
  TestOs().files.unnamedFiles = true;
}

TEST_F(CombineTest, ACombinedNameThatIsNoFileIsRefusedAtOnce) {
  // A FIFO would block the open for ever; nothing is combined, the other file stays.
  struct Case {
    const char* what;
    const char* name;  ///< below fake/
    bool fifo;         ///< else a folder
    const char* why;
  } cases[] = {
      {"a FIFO as the history", "outbound.his", true, "is a FIFO, not a file"},
      {"a FIFO as the log", "fd.log", true, "is a FIFO, not a file"},
      {"a folder as the log", "fd.log", false, "is a folder, not a file"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    UseLines(1);
    WriteLine(1, LineHistory(1, 1), LineLog(1, 1));
    for (const char* name : {"outbound.his", "fd.log"})
      dir->Write(std::string("fake/") + name, "former");
    const std::string path = dir->path() + "/fake/" + k.name;
    // Both names were just written as plain files; this one has to go before a FIFO or folder can
    // take its name.
    std::remove(path.c_str());
    if (k.fifo) {
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    } else {
      ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    }
    testing::internal::CaptureStderr();
    const int status = Combine();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, kAccessDenied);
    EXPECT_EQ(err, "linejoin: " + path + ": " + k.why + "\nRuntime error 5\n");
    // The file of the pair that is still a plain one; the refusal must leave it untouched.
    const std::string other = std::string(k.name) == "fd.log" ? "outbound.his" : "fd.log";
    EXPECT_EQ(dir->Read("fake/" + other), "former");
    EXPECT_EQ(Console().find("Combining"), std::string::npos) << Console();
    // The next case writes both names as plain files first, and that write would block on a FIFO
    // left here.
    std::remove(path.c_str());
  }
}

TEST_F(CombineTest, ALineFileThatIsACombinedFileIsNeverEmptied) {
  // Pointing the fake directory at a line's own folder would empty the mailer's history or
  // log before it is read: the run refuses and writes nothing.
  struct Case {
    const char* what;
    int line;
    bool history;  ///< the line's history (else its log) is the combined file
    const char* combinedName;
  } cases[] = {
      {"line 1's history", 1, true, "outbound.his"},
      {"line 2's log", 2, false, "fd.log"},
      {"line 2's history as the combined log", 2, true, "fd.log"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    UseLines(2);
    WriteLine(1, LineHistory(1, 3), LineLog(1, 2));
    WriteLine(2, LineHistory(2, 2), LineLog(2, 3));
    const std::string own =
        k.history ? LineHistory(k.line, k.line == 1 ? 3 : 2) : LineLog(k.line, k.line == 1 ? 2 : 3);
    dir->Write(std::string("fake/") + k.combinedName, own);
    MultilineConfig& c = TheMultilineConfig();
    // Named in upper case as a DOS user types it; the file on disk is lower case.
    const std::string name = std::string("FAKE\\") + k.combinedName;
    if (k.history) {
      c.HistoryFile(k.line) = name;
    } else {
      c.LogFile(k.line) = name;
    }
    // Exit status 1, unlike the file error codes of the other failures: the files are in order,
    // the configuration is not.
    EXPECT_EQ(Combine(), 1);
    EXPECT_EQ(dir->Read(std::string("fake/") + k.combinedName), own);
    // Each case starts without a combined pair. A name that does not exist makes remove fail,
    // which does not matter here.
    std::remove((dir->path() + "/fake/outbound.his").c_str());
    std::remove((dir->path() + "/fake/fd.log").c_str());
  }
}

TEST_F(CombineTest, AMissingFakeDirectoryIsPathNotFound) {
  UseLines(1);
  WriteLine(1, LineHistory(1, 1), LineLog(1, 1));
  TheMultilineConfig().fakeDir = "NOFAKE\\";
  // The fake directory is not created when it is missing; the run ends with the path error.
  EXPECT_EQ(Combine(), kPathNotFound);
}

TEST_F(CombineTest, NeverMoreThanTwentyLines) {
  UseLines(1);
  MultilineConfig& c = TheMultilineConfig();
  WriteLine(1, LineHistory(1, 1), LineLog(1, 1));
  for (int n = 1; n <= kMaxLines; ++n) {
    c.HistoryFile(n) = c.HistoryFile(1);
    c.LogFile(n) = c.LogFile(1);
  }
  // Set directly, past the limit that LoadMultilineConfig applies when it reads the file, so
  // CombineLines has to stop at 20 by itself.
  c.lineCount = 255;
  ASSERT_EQ(Combine(), -1);
  // 20 lines of one 102-byte record each make 2040 bytes.
  EXPECT_EQ(dir->Read("fake/outbound.his").size(), 20 * kHistoryRecordSize);
  EXPECT_NE(Console().find("Combining line 20 -> "), std::string::npos);
  EXPECT_EQ(Console().find("Combining line 21 -> "), std::string::npos);
}

}  // namespace
