// History records: layout and derived values.
#include "history/history_record.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Pins the byte layout of a history record and the values derived from it. The layout tests send
// one sample record through the encoder and decoder and compare raw bytes or fields. The derived
// tests change a few fields of the same sample and compare clock values, dates and node keys, then
// check that the key parser accepts only what the key writer produces.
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

TEST(HistoryRecordTest, EncodesGoldenBytes) {
  std::string golden;
  // These ten 16-bit numbers fill bytes 0-19, low byte first: 1998 is 0x07CE and gives CE 07.
  for (int v : {1998, 3, 5, 19, 5, 0xBEEF, 2, 236, 100, 7}) {
    golden += static_cast<char>(v & 0xFF);
    golden += static_cast<char>(v >> 8);
  }
  // A counted string is its length byte, its text and zeros up to capacity: 1 + 3 + 27 = 31 bytes,
  // so this one covers bytes 20-50.
  golden += '\3' + std::string("Hub") + std::string(27, '\0');
  // The same with capacity 37: 1 + 6 + 31 = 38 bytes, which puts the task number at byte 89.
  golden += '\6' + std::string("Aarhus") + std::string(31, '\0');
  golden += '\3';
  golden += std::string("\x34\x12", 2);
  golden += std::string("\x04\x03\x02\x01", 4);
  // -2 in two's complement, low byte first.
  golden += std::string("\xFE\xFF\xFF\xFF", 4);
  golden += std::string("\xFE\xCA", 2);
  ASSERT_EQ(golden.size(), kHistoryRecordSize);
  EXPECT_EQ(Encoded(SampleRecord()), golden);
}

TEST(HistoryRecordTest, DecodeThenEncodeGivesTheSameBytes) {
  const std::string bytes = Encoded(SampleRecord());
  const HistoryRecord r = Decoded(bytes);
  // The reserved fields carry nonzero values, so a codec that dropped them or wrote zeros would
  // fail here.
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
  // The location begins at byte 51 whatever the length byte before it claims, so a bad length must
  // not shift it.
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
  // Minutes count as hundredths, not as a fraction of an hour: 8:50 is 8.5, not 8.83.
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
  // The refused texts are near misses: a leading zero, a missing point, blanks at either end, a
  // sign, trailing text, and 65536, one more than 16 bits hold.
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
    // An accepted text must come back unchanged when its numbers are written as a key again.
    EXPECT_EQ(NodeKey(r), c.text);
  }
  NodeNumbers n;
  ASSERT_TRUE(ParseNodeKey("2:236/100.7", &n));
  EXPECT_EQ(n, (NodeNumbers{2, 236, 100, 7}));
  EXPECT_NE(PackedNodeNumbers(n), PackedNodeNumbers({2, 236, 100, 0}));
  // Swapped zone and net must differ too, which a plain sum of the numbers would miss.
  EXPECT_NE(PackedNodeNumbers({1, 2, 0, 0}), PackedNodeNumbers({2, 1, 0, 0}));
}

}  // namespace
