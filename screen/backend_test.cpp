// The closing text, the character tables and the locale, the headless script and the
// stream backend fed through a pipe.
#include "screen/backend.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "screen/cp437_map.h"
#include "screen/headless.h"
#include "screen/init_screen.h"
#include "screen/stream_backend.h"
#include "tests/support/test_support.h"

namespace {

// These cases draw into the screen buffer with PutText and BlankArea and read it back through
// ClosingText; no backend needs to be polled for that.
class ClosingTextTest : public ScreenTest {};

// Row 1 loses its three trailing blanks, the untouched row 2 still gives an empty line, and
// "third" at column 5 keeps four leading blanks.
TEST_F(ClosingTextTest, RowsToTheLastNonBlankWithTrailingBlanksCut) {
  PutText(1, 1, 7, 0, "first   ");
  PutText(5, 3, 7, 4, "third");
  BlankArea(1, 4, 80, 6, 7, 1);  // coloured but blank rows count as blank
  EXPECT_EQ(ClosingText(false), "first\n\n    third\n");
}

TEST_F(ClosingTextTest, EmptyScreenGivesNothing) { EXPECT_EQ(ClosingText(false), ""); }

// Byte 0x10 lies in the control range but has a glyph on a PC screen, so it must come out as that
// arrow and not as a raw control character.
TEST_F(ClosingTextTest, Cp437AsUtf8) {
  PutText(1, 1, 7, 0, "\xFE \xB0\xDB\xFA\x10\xC4\x84");
  EXPECT_EQ(ClosingText(false), "\u25A0 \u2591\u2588\u00B7\u25BA\u2500\u00E4\n");
}

TEST_F(ClosingTextTest, AsciiStandInsOutsideAUtf8Locale) {
  PutText(1, 1, 7, 0, "\xFE Your version");
  PutText(1, 2, 7, 0, "\xB0\xDB\xFA\x10\xC4\xCD\xB3\xBA\xDA\xBC\x84\xDC\xDF");
  EXPECT_EQ(ClosingText(false, false), "* Your version\n:#.>-=||++a_-\n");
}

TEST_F(ClosingTextTest, ColoursOnlyWhenAsked) {
  PutText(1, 1, 11, 0, "ab");
  // 140 is 128 + 12, blinking light red. Colour 12 has base 4, which is ANSI 1, hence 91, and
  // background 1 is ANSI 4, hence 44; the 5 is the blinking.
  PutText(3, 1, 140, 1, "c");
  PutText(1, 2, 7, 0, "d");
  EXPECT_EQ(ClosingText(false), "abc\nd\n");
  // Each colour change starts with 0, which clears the earlier attributes, and each row ends with
  // a reset, so no colour runs into the next line.
  EXPECT_EQ(ClosingText(true),
            "\x1b[0;96;40mab\x1b[0;91;44;5mc\x1b[0m\n"
            "\x1b[0;37;40md\x1b[0m\n");
}

TEST(Cp437MapTest, TableAndReverse) {
  std::string utf8;
  AppendCp437AsUtf8(219, &utf8);
  EXPECT_EQ(utf8, "\u2588");
  // Every visible glyph must survive the way to Unicode and back. Byte 0 is left out because it
  // shows as a blank, as 32 does.
  for (int i = 1; i < 256; ++i) {
    if (i == 32) continue;
    const int back = Cp437OfUnicode(kCp437ToUnicode[i]);
    EXPECT_EQ(back, i == 255 ? 255 : i) << i;
  }
  EXPECT_EQ(Cp437OfUnicode(U'\u00F6'), 148);
  EXPECT_EQ(Cp437OfUnicode(U'\u20AC'), -1) << "no euro sign in the character set";
}

TEST(Cp437MapTest, AsciiStandInsAreVisible) {
  for (int i = 1; i < 255; ++i) {
    const char standIn = kCp437ToAscii[i];
    if (i == 32) continue;
    EXPECT_TRUE(standIn > ' ' && standIn < 127) << i << " has no visible stand-in";
    if (i > 32 && i < 127) {
      EXPECT_EQ(standIn, static_cast<char>(i)) << "ASCII stays";
    }
  }
  EXPECT_EQ(kCp437ToAscii[0], ' ');
  EXPECT_EQ(kCp437ToAscii[255], ' ') << "the no-break space";
}

/// Sets the locale variables for one test and puts them back afterwards.
class LocaleEnvironment {
 public:
  LocaleEnvironment() {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      // The value is copied because the pointer from getenv may not outlast later changes to the
      // environment. An empty optional records a variable that was unset, as distinct from one set
      // to "".
      saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value)
                                                 : std::optional<std::string>());
      unsetenv(name);
    }
  }
  ~LocaleEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        // A variable that was unset before may have been set by the test, so it has to be removed
        // again.
        unsetenv(name.c_str());
      }
    }
  }
  // A copy would restore the environment a second time when destroyed.
  LocaleEnvironment(const LocaleEnvironment&) = delete;
  LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

 private:
  static constexpr const char* kNames[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(LocaleTest, Utf8FromTheEnvironment) {
  // LC_ALL outranks LC_CTYPE, which outranks LANG: "C" in LC_ALL gives false although the other
  // two name UTF-8. The last case shows that a name ending in UTF-8 is not enough when no such
  // locale exists.
  struct Case {
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    bool utf8;
  } cases[] = {
      {nullptr, nullptr, nullptr, false},  {"C", nullptr, nullptr, false},
      {"POSIX", nullptr, nullptr, false},  {"C.UTF-8", nullptr, nullptr, true},
      {nullptr, nullptr, "C.UTF-8", true}, {nullptr, "C.UTF-8", "C", true},
      {"C", "C.UTF-8", "C.UTF-8", false},  {"xx_NOWHERE.UTF-8", nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " " + (c.lcCtype ? c.lcCtype : "-") + " " +
                 (c.lang ? c.lang : "-"));
    // Made inside the loop and before the setenv calls: it clears all three variables, so nothing
    // from the caller or the previous case leaks in.
    LocaleEnvironment environment;
    if (c.lcAll) setenv("LC_ALL", c.lcAll, 1);
    if (c.lcCtype) setenv("LC_CTYPE", c.lcCtype, 1);
    if (c.lang) setenv("LANG", c.lang, 1);
    EXPECT_EQ(LocaleIsUtf8(), c.utf8);
  }
}

TEST(HeadlessTest, DeliversOneKeyAtATimeAndEnds) {
  HeadlessBackend backend;
  // The length is given because the string would otherwise end at the zero byte that introduces
  // the extended key.
  backend.PushKeys(std::string("a\0Hb", 4));
  backend.PushMouse({MouseEvent::kRightButton, 4});
  EXPECT_EQ(backend.KeysLeft(), 4u);
  std::vector<std::uint8_t> keys;
  std::vector<MouseEvent> mice;
  EXPECT_TRUE(backend.Poll(0, &keys, &mice));
  EXPECT_TRUE(backend.Poll(-1, &keys, &mice));
  // Two polls give three bytes: an extended key counts as one key, and its zero and scan code
  // arrive together.
  EXPECT_EQ(keys, (std::vector<std::uint8_t>{'a', 0, 'H'}));
  EXPECT_TRUE(backend.Poll(0, &keys, &mice));
  EXPECT_TRUE(backend.Poll(0, &keys, &mice));
  ASSERT_EQ(mice.size(), 1u);
  EXPECT_EQ(mice[0].kind, MouseEvent::kRightButton);
  // With the script used up, even an unlimited wait returns at once with false.
  EXPECT_FALSE(backend.Poll(-1, &keys, &mice));
  EXPECT_EQ(keys.size(), 4u);
  EXPECT_FALSE(backend.PrintsClosingText());
}

/// A stream backend reading from a pipe that the test writes.
class StreamBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessStateForTest();
    ASSERT_EQ(pipe(fds_), 0);
    backend_ = MakeStreamBackend(fds_[0]);
  }
  void TearDown() override {
    // The backend goes first, while the descriptor it reads from is still open; the fixture closes
    // both pipe ends itself.
    backend_.reset();
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
    ResetProcessStateForTest();
  }
  void Write(const std::string& bytes) {
    // Nothing reads the pipe meanwhile, so the bytes must fit its buffer or the write would block.
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void CloseInput() {
    close(fds_[1]);
    // Marks the end as closed, so that TearDown does not close it again.
    fds_[1] = -1;
  }
  /// Every key until the input ends (one poll per key).
  std::vector<std::uint8_t> AllKeys() {
    std::vector<std::uint8_t> keys;
    std::vector<MouseEvent> mice;
    // The wait is unlimited, so CloseInput must come first or the loop would never end.
    while (backend_->Poll(-1, &keys, &mice)) {
    }
    return keys;
  }
  int fds_[2] = {-1, -1};
  std::unique_ptr<Backend> backend_;
};

TEST_F(StreamBackendTest, KeysOneAtATimeThenEnd) {
  // ESC [ B is the terminal's sequence for cursor down; the z behind it must remain a key of its
  // own.
  Write("a\x1b[Bz");
  CloseInput();
  std::vector<std::uint8_t> keys;
  std::vector<MouseEvent> mice;
  EXPECT_TRUE(backend_->Poll(-1, &keys, &mice));
  EXPECT_EQ(keys, std::vector<std::uint8_t>{'a'});
  EXPECT_TRUE(backend_->Poll(0, &keys, &mice));
  EXPECT_EQ(keys, (std::vector<std::uint8_t>{'a', 0, scan::kDown})) << "an extended key whole";
  EXPECT_TRUE(backend_->Poll(0, &keys, &mice));
  EXPECT_FALSE(backend_->Poll(-1, &keys, &mice));
  EXPECT_EQ(keys.size(), 4u);
}

// An Escape byte may begin a longer sequence. It counts as the Esc key when nothing follows in
// time, with the pipe still open, or when the input ends right after it.
TEST_F(StreamBackendTest, LoneEscapeAtTheEndAndWhenNothingFollows) {
  Write("\x1b");
  std::vector<std::uint8_t> keys;
  std::vector<MouseEvent> mice;
  EXPECT_TRUE(backend_->Poll(-1, &keys, &mice));
  EXPECT_EQ(keys, std::vector<std::uint8_t>{27}) << "nothing more came in time";
  Write("q\x1b");
  CloseInput();
  keys = AllKeys();
  EXPECT_EQ(keys, (std::vector<std::uint8_t>{'q', 27}));
}

TEST_F(StreamBackendTest, NothingWaitingIsNotTheEnd) {
  std::vector<std::uint8_t> keys;
  std::vector<MouseEvent> mice;
  // True without any key means only that the wait ran out; false is kept for the closed pipe
  // below.
  EXPECT_TRUE(backend_->Poll(0, &keys, &mice));
  EXPECT_TRUE(keys.empty());
  CloseInput();
  EXPECT_FALSE(backend_->Poll(0, &keys, &mice));
}

}  // namespace
