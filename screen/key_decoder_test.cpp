// The escape-sequence decoder, fed raw terminal strings.
#include "screen/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/screen.h"

namespace {

std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a,
                                    const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<std::uint8_t> Ext(int scan) { return {0, static_cast<std::uint8_t>(scan)}; }

std::vector<std::uint8_t> Decode(const std::string& raw, bool flush = true) {
  KeyDecoder decoder;
  std::vector<std::uint8_t> keys;
  decoder.Feed(raw, &keys);
  if (flush) decoder.Flush(&keys);
  return keys;
}

TEST(KeyDecoderTest, EverySequence) {
  struct Case {
    const char* raw;
    int scan;
  } cases[] = {
      {"\x1b[A", scan::kUp},    {"\x1b[B", scan::kDown},   {"\x1b[C", scan::kRight},
      {"\x1b[D", scan::kLeft},  {"\x1bOA", scan::kUp},     {"\x1bOB", scan::kDown},
      {"\x1bOC", scan::kRight}, {"\x1bOD", scan::kLeft},   {"\x1b[H", scan::kHome},
      {"\x1b[F", scan::kEnd},   {"\x1bOH", scan::kHome},   {"\x1bOF", scan::kEnd},
      {"\x1b[1~", scan::kHome}, {"\x1b[4~", scan::kEnd},   {"\x1b[5~", scan::kPgUp},
      {"\x1b[6~", scan::kPgDn}, {"\x1b[7~", scan::kHome},  {"\x1b[8~", scan::kEnd},
      {"\x1b[2~", kScanInsert}, {"\x1b[3~", kScanDelete},  {"\x1bOP", scan::kF1},
      {"\x1bOQ", scan::kF2},    {"\x1bOR", scan::kF3},     {"\x1bOS", scan::kF4},
      {"\x1b[11~", scan::kF1},  {"\x1b[12~", scan::kF2},   {"\x1b[13~", scan::kF3},
      {"\x1b[14~", scan::kF4},  {"\x1b[15~", scan::kF5},   {"\x1b[17~", scan::kF6},
      {"\x1b[18~", scan::kF7},  {"\x1b[19~", scan::kF8},   {"\x1b[20~", scan::kF9},
      {"\x1b[21~", scan::kF10}, {"\x1b[[A", scan::kF1},    {"\x1b[[B", scan::kF2},
      {"\x1b[[C", scan::kF3},   {"\x1b[[D", scan::kF4},    {"\x1b[[E", scan::kF5},
      {"\x1b[1;5A", scan::kUp}, {"\x1b[1;2F", scan::kEnd}, {"\x1b[5;5~", scan::kPgUp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.raw + 1));
    EXPECT_EQ(Decode(c.raw, false), Ext(c.scan)) << "complete without a flush";
    // In the middle of other keys, fed one byte at a time.
    KeyDecoder decoder;
    std::vector<std::uint8_t> keys;
    for (char ch : "a" + std::string(c.raw) + "b") decoder.Feed(std::string(1, ch), &keys);
    EXPECT_EQ(keys, (std::vector<std::uint8_t>{'a', 0, static_cast<std::uint8_t>(c.scan), 'b'}));
  }
}

TEST(KeyDecoderTest, OrdinaryBytes) {
  EXPECT_EQ(Decode("aZ\r\t\x84"), (std::vector<std::uint8_t>{'a', 'Z', 13, 9, 0x84}));
  EXPECT_EQ(Decode("\x7f"), std::vector<std::uint8_t>{8}) << "the Backspace key's DEL";
  EXPECT_EQ(Decode(std::string("\0H", 2)), Ext(72)) << "0 and a scan code pass as they are";
  EXPECT_EQ(Decode(std::string("\0\x1b", 2)), Ext(27)) << "the byte after 0 is not decoded";
}

TEST(KeyDecoderTest, LoneEscape) {
  KeyDecoder decoder;
  std::vector<std::uint8_t> keys;
  decoder.Feed("\x1b", &keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(decoder.Holding());
  decoder.Flush(&keys);
  EXPECT_EQ(keys, std::vector<std::uint8_t>{27});
  EXPECT_FALSE(decoder.Holding());

  EXPECT_EQ(Decode("\x1b\x1b"), (std::vector<std::uint8_t>{27, 27}));
  EXPECT_EQ(Decode("\x1bx"), (std::vector<std::uint8_t>{27, 'x'})) << "Esc, then a key";
  EXPECT_EQ(Decode("\x1b\r"), (std::vector<std::uint8_t>{27, 13}));
  EXPECT_EQ(Decode("\x1b["), (std::vector<std::uint8_t>{27, '['})) << "unfinished at the end";
  EXPECT_EQ(Decode("\x1b[1"), (std::vector<std::uint8_t>{27, '[', '1'}));
}

TEST(KeyDecoderTest, UnknownSequencesAreDroppedWhole) {
  EXPECT_EQ(Decode("\x1b[Zq"), std::vector<std::uint8_t>{'q'});
  EXPECT_EQ(Decode("\x1b[99~q"), std::vector<std::uint8_t>{'q'});
  EXPECT_EQ(Decode("\x1bOxq"), std::vector<std::uint8_t>{'q'});
  EXPECT_EQ(Decode("\x1b[[Zq"), std::vector<std::uint8_t>{'q'});
  // An endless sequence is given up at 16 bytes; what follows comes through as keys.
  const std::vector<std::uint8_t> keys = Decode("\x1b[" + std::string(40, '1') + "q", false);
  EXPECT_EQ(keys, std::vector<std::uint8_t>(25, '1') + std::vector<std::uint8_t>{'q'});
}

}  // namespace
