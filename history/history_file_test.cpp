// History files: whole-file reads, truncations and random access.
#include "history/history_file.h"

#include <fstream>
#include <string>

#include "core/file_errors.h"
#include "screen/progress_bar.h"
#include "tests/support/test_support.h"

namespace {

// Checks the history reader against files built from numbered records. NumberedRecords encodes the
// same sample with its index in two fields, so a test can tell from a decoded record which one it
// got. The tests then take a whole pass, cut the file short, append to it during a pass, or read
// by index, and compare records and error codes.
HistoryRecord SampleRecord() {
  HistoryRecord r;
  r.systemName = "Hub";
  r.reserved100 = 0xCAFE;
  return r;
}

std::string Encoded(const HistoryRecord& r) {
  std::string bytes(kHistoryRecordSize, '\0');
  EncodeHistoryRecord(r, reinterpret_cast<std::uint8_t*>(bytes.data()));
  return bytes;
}

// n records whose secondsOnline is their index, so a misplaced block shows.
std::string NumberedRecords(int n) {
  std::string file;
  for (int i = 0; i < n; ++i) {
    HistoryRecord r = SampleRecord();
    r.secondsOnline = static_cast<std::uint16_t>(i);
    r.receivedBytes = i * 3;
    file += Encoded(r);
  }
  return file;
}

class HistoryFileTest : public ScreenTest {};

TEST_F(HistoryFileTest, OneRecordFileIsReadOnce) {
  dir->Write("OUTBOUND.HIS", NumberedRecords(1));
  HistoryReader reader;
  reader.OpenForPass("OUTBOUND.HIS");
  EXPECT_EQ(reader.recordCount(), 1);
  HistoryRecord r;
  ASSERT_TRUE(reader.Next(&r));
  EXPECT_EQ(r.systemName, "Hub");
  EXPECT_FALSE(reader.Next(&r));
  EXPECT_EQ(reader.recordsRead(), 1);
  // One of one record read fills the bar, which is 40 blocks wide.
  EXPECT_EQ(ProgressBlocks(reader.recordsRead(), reader.recordCount()), 40);
}

TEST_F(HistoryFileTest, ReaderCrossesBlockBoundaries) {
  constexpr int kRecords = 2000;  // 204,000 bytes: records straddle the 64 KiB blocks
  dir->Write("OUTBOUND.HIS", NumberedRecords(kRecords));
  HistoryReader reader;
  reader.OpenForPass("OUTBOUND.HIS");
  EXPECT_EQ(reader.recordCount(), kRecords);
  HistoryRecord r;
  int i = 0;
  while (reader.Next(&r)) {
    ASSERT_EQ(r.secondsOnline, i);
    ASSERT_EQ(r.receivedBytes, i * 3);
    ASSERT_EQ(r.reserved100, 0xCAFE);
    ++i;
  }
  EXPECT_EQ(i, kRecords);
}

TEST_F(HistoryFileTest, EveryTruncationIsAReadErrorBeforeAnyRecord) {
  const std::string file = NumberedRecords(3);
  for (std::size_t size = 0; size < file.size(); ++size) {
    // Sizes 102 and 204 are whole records and so valid; size 0 stays in the loop, because an empty
    // file is an error for a pass.
    if (size % kHistoryRecordSize == 0 && size != 0) continue;
    dir->Write("OUTBOUND.HIS", file.substr(0, size));
    HistoryReader reader;
    EXPECT_EQ(ExitStatusOf([&] { reader.OpenForPass("OUTBOUND.HIS"); }), kReadError) << size;
    EXPECT_EQ(ExitStatusOf([&] { CheckHistorySize("OUTBOUND.HIS"); }), kReadError) << size;
  }
  dir->Write("OUTBOUND.HIS", file.substr(0, 2 * kHistoryRecordSize));
  EXPECT_EQ(CheckHistorySize("OUTBOUND.HIS"), 2);
}

TEST_F(HistoryFileTest, APassReadsTheRecordsPresentAtOpen) {
  // A mailer appends during the pass: one whole record, then the first half of the next.
  dir->Write("OUTBOUND.HIS", NumberedRecords(3));
  HistoryReader reader;
  reader.OpenForPass("OUTBOUND.HIS");
  // Five records less the first three leaves those numbered 3 and 4, so a reader that ran on would
  // return values that continue the sequence.
  const std::string appended = NumberedRecords(5).substr(3 * kHistoryRecordSize);
  {
    std::ofstream out("OUTBOUND.HIS", std::ios::binary | std::ios::app);
    // Writes 102 + 51 bytes, which leaves the file ending inside a record while the pass is under
    // way.
    out << appended.substr(0, kHistoryRecordSize + kHistoryRecordSize / 2);
  }
  HistoryRecord r;
  int read = 0;
  const int status = ExitStatusOf([&] {
    while (reader.Next(&r)) ASSERT_EQ(r.secondsOnline, read++);
  });
  // -1 shows that the pass ended without raising a file error, despite the partial record now at
  // the end.
  EXPECT_EQ(status, -1);
  EXPECT_EQ(read, 3);
  EXPECT_EQ(reader.recordsRead(), 3);
  EXPECT_EQ(ProgressBlocks(reader.recordsRead(), reader.recordCount()), 40);
}

TEST_F(HistoryFileTest, MissingFileIsFileNotFound) {
  HistoryReader reader;
  EXPECT_EQ(ExitStatusOf([&] { reader.OpenForPass("OUTBOUND.HIS"); }), kFileNotFound);
  EXPECT_EQ(ExitStatusOf([&] { CheckHistorySize("OUTBOUND.HIS"); }), kFileNotFound);
  // The plain count treats a missing file as empty, where the two calls above end with an error.
  EXPECT_EQ(HistoryRecordCount("OUTBOUND.HIS"), 0);
}

TEST_F(HistoryFileTest, RandomAccessByIndex) {
  // The two extra bytes make 512, and 512 / 102 rounds down to 5: unlike a whole pass, the count
  // and random access accept a partial tail.
  dir->Write("OUTBOUND.HIS", NumberedRecords(5) + "xy");
  EXPECT_EQ(HistoryRecordCount("OUTBOUND.HIS"), 5);
  HistoryRecord r;
  ASSERT_EQ(ReadHistoryRecord("OUTBOUND.HIS", 3, &r), 0);
  EXPECT_EQ(r.secondsOnline, 3);
  ASSERT_EQ(ReadHistoryRecord("OUTBOUND.HIS", 0, &r), 0);
  EXPECT_EQ(r.secondsOnline, 0);
  EXPECT_EQ(ReadHistoryRecord("OUTBOUND.HIS", 5, &r), kReadError);  // only "xy" there
  EXPECT_EQ(ReadHistoryRecord("OUTBOUND.HIS", -1, &r), kReadError);
  EXPECT_EQ(ReadHistoryRecord("MISSING.HIS", 0, &r), kFileNotFound);
  // A negative descriptor gets its own code, distinct from the read error for a bad index.
  EXPECT_EQ(ReadHistoryRecord(-1, 0, &r), kFileNotOpen);
}

}  // namespace
