// History records: layout, derived values, whole-file reads, random access and the bar.
#include "mailer/history.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/process.h"
#include "run/run_state.h"
#include "tests/support/test_support.h"

namespace {

HistoryRecord SampleRecord() {
  HistoryRecord r;
  r.year = 1998;
  r.month = 3;
  r.day = 5;
  r.hour = 19;
  r.minute = 5;
  r.reserved10 = 0xBEEF;
  r.zone = 2;
  r.net = 236;
  r.node = 100;
  r.point = 7;
  r.systemName = "Hub";
  r.location = "Aarhus";
  r.taskNumber = 3;
  r.secondsOnline = 0x1234;
  r.receivedBytes = 0x01020304;
  r.sentBytes = -2;
  r.reserved100 = 0xCAFE;
  return r;
}

std::string Encoded(const HistoryRecord& r) {
  std::string bytes(kHistoryRecordSize, '\0');
  EncodeHistoryRecord(r, reinterpret_cast<std::uint8_t*>(bytes.data()));
  return bytes;
}

HistoryRecord Decoded(const std::string& bytes) {
  HistoryRecord r;
  DecodeHistoryRecord(reinterpret_cast<const std::uint8_t*>(bytes.data()), &r);
  return r;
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

TEST(HistoryRecordTest, EncodesGoldenBytes) {
  std::string golden;
  for (int v : {1998, 3, 5, 19, 5, 0xBEEF, 2, 236, 100, 7}) {
    golden += static_cast<char>(v & 0xFF);
    golden += static_cast<char>(v >> 8);
  }
  golden += '\3' + std::string("Hub") + std::string(27, '\0');
  golden += '\6' + std::string("Aarhus") + std::string(31, '\0');
  golden += '\3';
  golden += std::string("\x34\x12", 2);
  golden += std::string("\x04\x03\x02\x01", 4);
  golden += std::string("\xFE\xFF\xFF\xFF", 4);
  golden += std::string("\xFE\xCA", 2);
  ASSERT_EQ(golden.size(), kHistoryRecordSize);
  EXPECT_EQ(Encoded(SampleRecord()), golden);
}

TEST(HistoryRecordTest, DecodeThenEncodeGivesTheSameBytes) {
  const std::string bytes = Encoded(SampleRecord());
  const HistoryRecord r = Decoded(bytes);
  EXPECT_EQ(r.reserved10, 0xBEEF);
  EXPECT_EQ(r.reserved100, 0xCAFE);
  EXPECT_EQ(r.systemName, "Hub");
  EXPECT_EQ(r.location, "Aarhus");
  EXPECT_EQ(r.sentBytes, -2);
  EXPECT_EQ(r.secondsOnline, 0x1234);
  EXPECT_EQ(Encoded(r), bytes);
}

TEST(HistoryRecordTest, OverlongCountedStringIsCutToItsCapacity) {
  std::string bytes = Encoded(SampleRecord());
  bytes[20] = static_cast<char>(200);  // systemName length byte beyond 30
  bytes.replace(21, 30, std::string(30, 'N'));
  const HistoryRecord r = Decoded(bytes);
  EXPECT_EQ(r.systemName.size(), 30u);
  EXPECT_EQ(r.location, "Aarhus");
}

TEST(HistoryDerivedTest, ClockValuesAgainstNightEnd) {
  HistoryRecord r = SampleRecord();
  r.hour = 8;
  r.minute = 5;
  EXPECT_DOUBLE_EQ(ClockValue(r), 8.05);
  EXPECT_EQ(ClockHundredths(r), 805);
  EXPECT_LT(ClockHundredths(r), 830);
  r.minute = 50;
  EXPECT_DOUBLE_EQ(ClockValue(r), 8.5);
  EXPECT_EQ(ClockHundredths(r), 850);
  EXPECT_GT(ClockHundredths(r), 830);
  r.hour = 19;
  r.minute = 5;
  EXPECT_DOUBLE_EQ(ClockValue(r), 19.05);
}

TEST(HistoryDerivedTest, Texts) {
  HistoryRecord r = SampleRecord();
  EXPECT_EQ(ShortDateText(r), "5/3/1998");
  EXPECT_EQ(PaddedDateText(r), "05/03/1998");
  r.day = 25;
  r.month = 12;
  EXPECT_EQ(ShortDateText(r), "25/12/1998");
  EXPECT_EQ(PaddedDateText(r), "25/12/1998");
  EXPECT_EQ(NodeKey(r), "2:236/100.7");
  EXPECT_EQ(ShortNodeKey(r), "2:236/100");
  r.point = 0;
  EXPECT_EQ(NodeKey(r), "2:236/100.0");
  r.zone = r.net = r.node = r.point = 65535;
  EXPECT_EQ(NodeKey(r), "65535:65535/65535.65535");
}

TEST(HistoryDerivedTest, ParseNodeKeyTakesExactlyTheCanonicalForm) {
  struct Case {
    const char* text;
    bool canonical;
  };
  const Case cases[] = {
      {"2:236/100.0", true},
      {"0:0/0.0", true},
      {"65535:65535/65535.65535", true},
      {"02:236/100.0", false},
      {"2:236/100", false},
      {" 2:236/100.0", false},
      {"2:236/100.0 ", false},
      {"2:65536/1.0", false},
      {"+2:236/100.0", false},
      {"2:236/100.00", false},
      {"2.236/100.0", false},
      {"1.200 ml", false},
      {"Marts 10, 1998", false},
      {"", false},
      {"2:236/100.7x", false},
  };
  for (const Case& c : cases) {
    NodeNumbers n;
    EXPECT_EQ(ParseNodeKey(c.text, &n), c.canonical) << c.text;
    if (!c.canonical) continue;
    HistoryRecord r;
    r.zone = n.zone;
    r.net = n.net;
    r.node = n.node;
    r.point = n.point;
    EXPECT_EQ(NodeKey(r), c.text);
  }
  NodeNumbers n;
  ASSERT_TRUE(ParseNodeKey("2:236/100.7", &n));
  EXPECT_EQ(n, (NodeNumbers{2, 236, 100, 7}));
  EXPECT_NE(PackedNodeNumbers(n), PackedNodeNumbers({2, 236, 100, 0}));
  EXPECT_NE(PackedNodeNumbers({1, 2, 0, 0}), PackedNodeNumbers({2, 1, 0, 0}));
}

TEST(HistoryBarTest, BlockCounts) {
  EXPECT_EQ(HistoryBarBlocks(1, 1), 40);
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(HistoryBarBlocks(i, 10), 4 * i) << i;
  EXPECT_EQ(HistoryBarBlocks(1, 80), 1);  // exactly half a block rounds up
  EXPECT_EQ(HistoryBarBlocks(3, 240), 1);
  EXPECT_EQ(HistoryBarBlocks(1, 81), 0);
  EXPECT_EQ(HistoryBarBlocks(1, 3), 13);
  EXPECT_EQ(HistoryBarBlocks(2, 3), 27);
  EXPECT_EQ(HistoryBarBlocks(0, 10), 0);
  EXPECT_EQ(HistoryBarBlocks(5, 0), 0);
  EXPECT_EQ(HistoryBarBlocks(12, 10), 40);  // never past the window
}

class HistoryScreenTest : public ScreenTest {};

TEST_F(HistoryScreenTest, BarDrawsFullBlocksInItsColours) {
  DrawHistoryBar(3, 10, 20, 20, 1, 1);
  EXPECT_EQ(Text(20, 20, 13), std::string(12, '\xDB') + " ");
  EXPECT_EQ(Fore(20, 20), 1);
  EXPECT_EQ(Back(31, 20), 1);
  DrawHistoryBar(10, 10, 2, 2, 1, 0);
  EXPECT_EQ(Text(2, 2, 41), std::string(40, '\xDB') + " ");
  EXPECT_EQ(Back(2, 2), 0);
}

TEST_F(HistoryScreenTest, BarRedrawsOnlyWhenTheBlockCountChanges) {
  HistoryBar bar(20, 20, 1, 1);
  bar.Update(1, 1000);  // 0 blocks
  EXPECT_EQ(Text(20, 20, 1), " ");
  bar.Update(13, 1000);  // 1 block
  EXPECT_EQ(Text(20, 20, 2), "\xDB ");
  PutText(20, 20, 7, 0, "x");
  bar.Update(14, 1000);  // still 1 block: nothing written
  EXPECT_EQ(Text(20, 20, 1), "x");
  bar.Update(1000, 1000);
  EXPECT_EQ(Text(20, 20, 40), std::string(40, '\xDB'));
  EXPECT_EQ(Text(60, 20, 1), " ");
}

TEST_F(HistoryScreenTest, FileNameFollowsTheDirectorySetting) {
  TheSettings().historyDir = "C:\\FD\\";
  EXPECT_EQ(HistoryFileName(), "C:\\FD\\OUTBOUND.HIS");
  ASSERT_EQ(mkdir((dir->path() + "/fd").c_str(), 0755), 0);
  dir->Write("fd/outbound.his", NumberedRecords(1));
  TheSettings().historyDir = dir->path() + "/FD/";
  EXPECT_EQ(HistoryFilePath(), dir->path() + "/fd/outbound.his");
}

TEST_F(HistoryScreenTest, OneRecordFileIsReadOnce) {
  dir->Write("OUTBOUND.HIS", NumberedRecords(1));
  HistoryReader reader;
  reader.OpenForPass("OUTBOUND.HIS");
  EXPECT_EQ(reader.recordCount(), 1);
  HistoryRecord r;
  ASSERT_TRUE(reader.Next(&r));
  EXPECT_EQ(r.systemName, "Hub");
  EXPECT_FALSE(reader.Next(&r));
  EXPECT_EQ(reader.recordsRead(), 1);
  EXPECT_EQ(HistoryBarBlocks(reader.recordsRead(), reader.recordCount()), 40);
}

TEST_F(HistoryScreenTest, ReaderCrossesBlockBoundaries) {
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

TEST_F(HistoryScreenTest, EveryTruncationIsAReadErrorBeforeAnyRecord) {
  const std::string file = NumberedRecords(3);
  for (std::size_t size = 0; size < file.size(); ++size) {
    if (size % kHistoryRecordSize == 0 && size != 0) continue;
    dir->Write("OUTBOUND.HIS", file.substr(0, size));
    HistoryReader reader;
    EXPECT_EQ(ExitStatusOf([&] { reader.OpenForPass("OUTBOUND.HIS"); }), kReadError) << size;
    EXPECT_EQ(ExitStatusOf([&] { CheckHistorySize("OUTBOUND.HIS"); }), kReadError) << size;
  }
  dir->Write("OUTBOUND.HIS", file.substr(0, 2 * kHistoryRecordSize));
  EXPECT_EQ(CheckHistorySize("OUTBOUND.HIS"), 2);
}

TEST_F(HistoryScreenTest, MissingFileIsFileNotFound) {
  HistoryReader reader;
  EXPECT_EQ(ExitStatusOf([&] { reader.OpenForPass("OUTBOUND.HIS"); }), kFileNotFound);
  EXPECT_EQ(ExitStatusOf([&] { CheckHistorySize("OUTBOUND.HIS"); }), kFileNotFound);
  EXPECT_EQ(HistoryRecordCount("OUTBOUND.HIS"), 0);
}

TEST_F(HistoryScreenTest, RandomAccessByIndex) {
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
  EXPECT_EQ(ReadHistoryRecord(-1, 0, &r), kFileNotOpen);
}

}  // namespace
