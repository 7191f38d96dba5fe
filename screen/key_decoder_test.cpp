// The escape-sequence decoder, fed raw terminal strings.
#include "screen/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/curses_include.h"
#include "screen/screen.h"

namespace {

// Checks the decoder by comparing flat byte vectors: a character key is one byte, any other key is
// a 0 followed by its scan code. Ext and this operator build the expected streams, while Decode
// runs one string through a fresh decoder. Tests that look at the state between calls keep their
// own decoder and one vector, which works because decoded keys are appended rather than replacing
// what is there.
std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a,
                                    const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Gives the two-byte form, lead first: Ext(72) is {0, 72}.
std::vector<std::uint8_t> Ext(int scan) { return {0, static_cast<std::uint8_t>(scan)}; }

// With flush false the result holds just the keys the bytes complete by themselves. The default
// also ends the input, so a held ESC or half a sequence comes out as typed keys. A raw string
// containing NUL must be passed with its length.
std::vector<std::uint8_t> Decode(const std::string& raw, bool flush = true,
                                 KeyDecoder::Nul nul = KeyDecoder::Nul::kExtendedLead) {
  KeyDecoder decoder(nul);
  std::vector<std::uint8_t> keys;
  decoder.Feed(raw, &keys);
  if (flush) decoder.Flush(&keys);
  return keys;
}

TEST(KeyDecoderTest, EverySequence) {
  struct Case {
    // The character after \x1b has to be something other than a hex digit, because a hex escape
    // takes in all the hex digits that follow it. The [ and O used here end it.
    const char* raw;
    // 0 marks a sequence that is recognised as complete but gives no key, such as ESC [23$.
    int scan;
  } cases[] = {
      {"\x1b[A", scan::kUp},
      {"\x1b[B", scan::kDown},
      {"\x1b[C", scan::kRight},
      {"\x1b[D", scan::kLeft},
      {"\x1bOA", scan::kUp},
      {"\x1bOB", scan::kDown},
      {"\x1bOC", scan::kRight},
      {"\x1bOD", scan::kLeft},
      {"\x1b[H", scan::kHome},
      {"\x1b[F", scan::kEnd},
      {"\x1bOH", scan::kHome},
      {"\x1bOF", scan::kEnd},
      {"\x1b[1~", scan::kHome},
      {"\x1b[4~", scan::kEnd},
      {"\x1b[5~", scan::kPgUp},
      {"\x1b[6~", scan::kPgDn},
      {"\x1b[7~", scan::kHome},
      {"\x1b[8~", scan::kEnd},
      {"\x1b[2~", scan::kInsert},
      {"\x1b[3~", scan::kDelete},
      {"\x1bOP", scan::kF1},
      {"\x1bOQ", scan::kF2},
      {"\x1bOR", scan::kF3},
      {"\x1bOS", scan::kF4},
      {"\x1b[11~", scan::kF1},
      {"\x1b[12~", scan::kF2},
      {"\x1b[13~", scan::kF3},
      {"\x1b[14~", scan::kF4},
      {"\x1b[15~", scan::kF5},
      {"\x1b[17~", scan::kF6},
      {"\x1b[18~", scan::kF7},
      {"\x1b[19~", scan::kF8},
      {"\x1b[20~", scan::kF9},
      {"\x1b[21~", scan::kF10},
      {"\x1b[[A", scan::kF1},
      {"\x1b[[B", scan::kF2},
      {"\x1b[[C", scan::kF3},
      {"\x1b[[D", scan::kF4},
      {"\x1b[[E", scan::kF5},
      {"\x1b[1;5A", scan::kUp},
      {"\x1b[1;2F", scan::kEnd},
      {"\x1b[5;5~", scan::kPgUp},
      // rxvt: Shift and Ctrl cursor keys, Shift, Ctrl and both on the editing keys
      {"\x1b[a", scan::kUp},
      {"\x1bOd", scan::kLeft},
      {"\x1b[7$", scan::kHome},
      {"\x1b[8^", scan::kEnd},
      {"\x1b[6@", scan::kPgDn},
      {"\x1b[23$", 0},
      // xterm's modified function keys, old and new forms
      {"\x1b[1;2P", scan::kF1},
      {"\x1b[1;5S", scan::kF4},
      {"\x1bO2Q", scan::kF2},
      {"\x1b[15;2~", scan::kF5},
      {"\x1b[21;5~", scan::kF10},
  };
  for (const Case& c : cases) {
    // Skips the ESC so that the trace prints as readable text.
    SCOPED_TRACE(std::string(c.raw + 1));
    const std::vector<std::uint8_t> key = c.scan != 0 ? Ext(c.scan) : std::vector<std::uint8_t>{};
    // Without a flush the key must come from the final byte itself, so a sequence that was merely
    // held would fail here.
    EXPECT_EQ(Decode(c.raw, false), key) << "complete without a flush";
    // In the middle of other keys, fed one byte at a time.
    KeyDecoder decoder;
    std::vector<std::uint8_t> keys;
    // Adding to a std::string leaves no terminating NUL in the loop; iterating over a plain
    // literal would feed one more byte. Feeding single bytes proves that the state survives
    // between calls.
    for (char ch : "a" + std::string(c.raw) + "b") decoder.Feed(std::string(1, ch), &keys);
    // For ESC [A this expects 'a', 0, kUp, 'b': the neighbours show that the sequence neither
    // swallows nor leaks a byte.
    EXPECT_EQ(keys, std::vector<std::uint8_t>{'a'} + key + std::vector<std::uint8_t>{'b'});
  }
}

TEST(KeyDecoderTest, OrdinaryBytes) {
  // A byte above ASCII passes through Feed unchanged; conversion to CP437 belongs to
  // FeedCharacter.
  EXPECT_EQ(Decode("aZ\r\t\x84"), (std::vector<std::uint8_t>{'a', 'Z', 13, 9, 0x84}));
  EXPECT_EQ(Decode("\x7f"), std::vector<std::uint8_t>{8}) << "the Backspace key's DEL";
  // The length 2 is needed because a string built from the bare literal would end at the NUL and
  // be empty.
  EXPECT_EQ(Decode(std::string("\0H", 2)), Ext(72)) << "0 and a scan code pass as they are";
  // If 27 were read as ESC here, it would be held and the pair would lose its second byte.
  EXPECT_EQ(Decode(std::string("\0\x1b", 2)), Ext(27)) << "the byte after 0 is not decoded";
}

TEST(KeyDecoderTest, LoneEscape) {
  KeyDecoder decoder;
  std::vector<std::uint8_t> keys;
  decoder.Feed("\x1b", &keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(decoder.Holding());
  // The difference lets a caller treat a lone ESC, which may be the Esc key, differently from a
  // sequence that is already under way.
  EXPECT_FALSE(decoder.HoldingSequence()) << "a lone ESC: no sequence has begun";
  decoder.Flush(&keys);
  EXPECT_EQ(keys, std::vector<std::uint8_t>{27});
  EXPECT_FALSE(decoder.Holding());

  // The second ESC cannot continue the first, so both come out as Esc.
  EXPECT_EQ(Decode("\x1b\x1b"), (std::vector<std::uint8_t>{27, 27}));
  EXPECT_EQ(Decode("\x1bx"), (std::vector<std::uint8_t>{27, 'x'})) << "Esc, then a key";
  EXPECT_EQ(Decode("\x1b\r"), (std::vector<std::uint8_t>{27, 13}));
  // Flush gives the held bytes back as typed keys instead of dropping them.
  EXPECT_EQ(Decode("\x1b["), (std::vector<std::uint8_t>{27, '['})) << "unfinished at the end";
  EXPECT_EQ(Decode("\x1b[1"), (std::vector<std::uint8_t>{27, '[', '1'}));
}

// The q after each sequence shows that the decoder is back to ordinary bytes right after the final
// one.
TEST(KeyDecoderTest, UnknownSequencesAreDroppedWhole) {
  EXPECT_EQ(Decode("\x1b[Zq"), std::vector<std::uint8_t>{'q'});
  EXPECT_EQ(Decode("\x1b[99~q"), std::vector<std::uint8_t>{'q'});
  EXPECT_EQ(Decode("\x1bOzq"), std::vector<std::uint8_t>{'q'});
  EXPECT_EQ(Decode("\x1b[[Zq"), std::vector<std::uint8_t>{'q'});
  // An endless sequence is given up at 16 bytes; what follows comes through as keys.
  const std::vector<std::uint8_t> keys = Decode("\x1b[" + std::string(40, '1') + "q", false);
  // The 16 bytes are counted after the ESC: the [ and 15 of the 40 ones. That leaves 25 ones, then
  // q, and all of them arrive without a flush.
  EXPECT_EQ(keys, std::vector<std::uint8_t>(25, '1') + std::vector<std::uint8_t>{'q'});
}

// The first number of a sequence matters as well as its last letter: [1;5A is Up in the table
// above, but [2;3A here is nothing. Bytes cut off by a control byte vanish, unlike those ended by
// Flush: the carriage return drops [1 and gives 13, and the second ESC drops O and starts the Up
// key.
TEST(KeyDecoderTest, KeypadAndAnswersOfTheTerminal) {
  // The numeric keypad in application mode types its characters.
  EXPECT_EQ(Decode("\x1bOq\x1bOn\x1bOy\x1bOk\x1bOM"),
            (std::vector<std::uint8_t>{'1', '.', '9', '+', 13}));
  // Reports the terminal sends on its own are no keys, even where they end like one.
  EXPECT_EQ(Decode("\x1b[?1;2c\x1b[12;40R\x1b[>0;95;0c\x1b[2;3Ax"), std::vector<std::uint8_t>{'x'});
  // A control byte inside a sequence drops it and counts on its own.
  EXPECT_EQ(Decode("\x1b[1\r\x1bO\x1bOA"), (std::vector<std::uint8_t>{13, 0, scan::kUp}));
}

TEST(KeyDecoderTest, NulFromATerminalIsNoKey) {
  // P is byte 80, the scan code of Down, so the same two bytes are P in one mode and Down in the
  // other.
  const std::string ctrlSpaceThenP("\0P", 2);
  EXPECT_EQ(Decode(ctrlSpaceThenP, true, KeyDecoder::Nul::kNoKey), std::vector<std::uint8_t>{'P'})
      << "P must not read as the Down key's scan code";
  EXPECT_EQ(Decode(std::string("\0", 1), true, KeyDecoder::Nul::kNoKey),
            std::vector<std::uint8_t>{});
  EXPECT_EQ(Decode(ctrlSpaceThenP), Ext(scan::kDown)) << "a scripted input keeps its pairs";
}

TEST(KeyDecoderTest, CursesKeyCodes) {
  struct Case {
    int code;
    std::vector<std::uint8_t> keys;
    // Standard codes are known by number alone, so their rows leave the name empty.
    const char* name = "";
  } cases[] = {
      {KEY_UP, Ext(scan::kUp)},
      {KEY_DOWN, Ext(scan::kDown)},
      {KEY_LEFT, Ext(scan::kLeft)},
      {KEY_RIGHT, Ext(scan::kRight)},
      {KEY_HOME, Ext(scan::kHome)},
      {KEY_END, Ext(scan::kEnd)},
      {KEY_PPAGE, Ext(scan::kPgUp)},
      {KEY_NPAGE, Ext(scan::kPgDn)},
      {KEY_IC, Ext(scan::kInsert)},
      {KEY_DC, Ext(scan::kDelete)},
      {KEY_A1, Ext(scan::kHome)},
      {KEY_A3, Ext(scan::kPgUp)},
      {KEY_C1, Ext(scan::kEnd)},
      {KEY_C3, Ext(scan::kPgDn)},
      {KEY_FIND, Ext(scan::kHome)},
      {KEY_SELECT, Ext(scan::kEnd)},
      {KEY_F(1), Ext(scan::kF1)},
      {KEY_F(2), Ext(scan::kF2)},
      {KEY_F(3), Ext(scan::kF3)},
      {KEY_F(4), Ext(scan::kF4)},
      {KEY_F(5), Ext(scan::kF5)},
      {KEY_F(6), Ext(scan::kF6)},
      {KEY_F(7), Ext(scan::kF7)},
      {KEY_F(8), Ext(scan::kF8)},
      {KEY_F(9), Ext(scan::kF9)},
      {KEY_F(10), Ext(scan::kF10)},
      {KEY_BACKSPACE, {kKeyBackspace}},
      {KEY_ENTER, {kKeyEnter}},
      {KEY_F(11), {}},
      {KEY_BTAB, {}},
      {KEY_B2, {}},
      {KEY_MAX + 1, {}},
      // codes curses makes for the modified keys of a terminal entry, known by their names
      {KEY_MAX + 2, Ext(scan::kUp), "kUP5"},
      {KEY_MAX + 3, Ext(scan::kRight), "kRIT3"},
      {KEY_MAX + 4, Ext(scan::kEnd), "kEND7"},
      {KEY_MAX + 5, Ext(scan::kDelete), "kDC6"},
      {KEY_MAX + 6, Ext(scan::kPgDn), "kNXT2"},
      {KEY_MAX + 7, {}, "kUPx"},
      {KEY_MAX + 8, {}, "kDN5x"},
      {KEY_MAX + 9, {}, "kf13"},
      {KEY_F(11), {}, "kUP5"},
  };
  // The rows above KEY_MAX use arbitrary numbers, as the name decides there. It must match to its
  // end, so kUPx and kDN5x give nothing. The last row shows that a name is ignored for a standard
  // code.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " " + c.name);
    KeyDecoder decoder;
    std::vector<std::uint8_t> keys;
    decoder.FeedKeyCode(c.code, c.name, &keys);
    EXPECT_EQ(keys, c.keys);
  }
  // A key code ends what is held: Esc, then the key.
  KeyDecoder decoder;
  std::vector<std::uint8_t> keys;
  decoder.Feed("\x1b", &keys);
  // Esc must come before Up, in the order the keys were typed.
  decoder.FeedKeyCode(KEY_UP, "", &keys);
  EXPECT_EQ(keys, std::vector<std::uint8_t>{27} + Ext(scan::kUp));
  EXPECT_FALSE(decoder.Holding());
}

TEST(KeyDecoderTest, CharactersOfAWideCharacterTerminal) {
  KeyDecoder decoder(KeyDecoder::Nul::kNoKey);
  std::vector<std::uint8_t> keys;
  // The last four characters spell ESC [1~ and must join into Home, so FeedCharacter shares the
  // sequence state with Feed. U+4E00 has no CP437 byte and adds nothing, and 0x7F becomes
  // Backspace, 8.
  for (char32_t ch :
       {U'a', U'\n', U'\r', U'\u00E4', U'\u2591', U'\u4E00', U'\x7F', U'\x1B', U'[', U'1', U'~'}) {
    decoder.FeedCharacter(ch, &keys);
  }
  EXPECT_EQ(keys, (std::vector<std::uint8_t>{'a', 13, 13, 0x84, 176, 8, 0, scan::kHome}))
      << "line feed is Enter, CP437 where it has the character, nothing where not";
}

TEST(KeyDecoderTest, ABegunSequenceIsHeldUntilItEnds) {
  KeyDecoder decoder;
  std::vector<std::uint8_t> keys;
  decoder.Feed("\x1b[", &keys);
  EXPECT_TRUE(decoder.HoldingSequence());
  decoder.Feed("1", &keys);
  // A flush at this point would give Esc, [ and 1 as three keys, so a caller can use this answer
  // to wait for the rest.
  EXPECT_TRUE(decoder.HoldingSequence());
  decoder.Feed("~", &keys);
  EXPECT_FALSE(decoder.Holding());
  EXPECT_EQ(keys, Ext(scan::kHome)) << "Home as PuTTY, rxvt, screen and tmux send it, in parts";
}

}  // namespace
