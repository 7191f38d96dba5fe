// The edit fields: drawing, editing keys, the number checks and their messages, yes/no and
// the choice among words.
#include "screen/fields.h"

#include <gtest/gtest.h>

#include <string>

#include "screen/backend.h"
#include "screen/headless.h"
#include "screen/screen.h"
#include "tests/support/test_support.h"

namespace {

const std::string kEnter = "\r";
const std::string kEsc = "\x1b";
const std::string kBack = "\b";
// The two numbers are matched together, as frequency and length, so a sound that differs in either
// one is not counted by tones().
const std::pair<int, int> kTone{500, 50};

// n must not be negative: the cast would turn it into a huge count. Callers pass the field width
// less the length of the text, so an expected text has to fit its field.
std::string Dots(int n) { return std::string(static_cast<std::size_t>(n), '\xFA'); }

// The helpers look at the screen after the asking call has returned or its run has ended, so a
// test can examine both a finished field and one still waiting for a key.
class FieldsTest : public ScreenTest {
 protected:
  // Needs the headless backend to be the current one. It gives the cursor as of the last show,
  // which is where a field left it while waiting, even after the field has put the old cursor
  // back.
  HeadlessBackend::ShownCursor Cursor() const {
    return dynamic_cast<HeadlessBackend*>(CurrentBackend())->shownCursor();
  }
  // Checks black on light grey in every cell of text and nothing beyond it, so callers append the
  // padding: "abc" and 5 dots cover a field of width 8.
  void ExpectField(int x, int y, const std::string& text) {
    EXPECT_EQ(Text(x, y, static_cast<int>(text.size())), text);
    for (int i = 0; i < static_cast<int>(text.size()); ++i) {
      EXPECT_EQ(Fore(x + i, y), 0) << i;
      EXPECT_EQ(Back(x + i, y), 7) << i;
    }
  }
  void ExpectMessage(int row, const std::string& message) {
    // The message is centred on column 40: the 40 characters of "Invalid number - press any key to
    // resume" start at column 20. A message of 80 would start at column 0, hence the lower bound
    // of 1.
    const int column = std::max(1, 40 - static_cast<int>(message.size()) / 2);
    EXPECT_EQ(Text(column, row, static_cast<int>(message.size())), message);
    // Only the first cell's colours are compared, 12 on 0.
    EXPECT_EQ(Fore(column, row), 12);
    EXPECT_EQ(Back(column, row), 0);
  }
  int tones() const {
    int n = 0;
    for (const auto& sound : sounds) n += sound == kTone;
    return n;
  }
};

TEST_F(FieldsTest, TextFieldDrawsPromptAndPaddedValue) {
  std::string s = "abc";
  // A place and a visibility unlike those the field uses, so the last two checks can tell that the
  // cursor was really put back.
  MoveCursor(70, 20);
  CursorOff();
  // With no keys the field draws itself, waits, and the run ends with status 1. That leaves on
  // screen what a user sees before typing.
  Keys("");
  EXPECT_EQ(ExitStatusOf([&] { AskText(5, 3, 8, "Name: ", &s); }), 1);
  EXPECT_EQ(Text(5, 3, 6), "Name: ");
  EXPECT_EQ(Fore(5, 3), 15);
  EXPECT_EQ(Back(5, 3), 0);
  // The prompt fills columns 5 to 10, so the field starts at 11 and its 8 columns end at 18;
  // column 19 must be untouched. The cursor stands at 11 + 3 = 14.
  ExpectField(11, 3, "abc" + Dots(5));
  EXPECT_EQ(Text(19, 3, 1), " ");
  EXPECT_EQ(Cursor().column, 14) << "the cursor waits after the text";
  EXPECT_EQ(Cursor().row, 3);
  EXPECT_TRUE(Cursor().visible);
  EXPECT_EQ(CursorColumn(), 70) << "the cursor is given back when the field is left";
  EXPECT_FALSE(CursorVisible());
}

TEST_F(FieldsTest, TextFieldEditing) {
  // Each case starts from "abc" in a field of width 6. In the full-width case d, e and f fill the
  // field, then g and h are refused with one tone each. In the empty case three Backspaces delete
  // the text and only the fourth sounds.
  struct Case {
    const char* name;
    std::string keys;
    bool accepted;
    std::string value;
    int tones;
  } cases[] = {
      {"append after End", Ext(scan::kEnd) + "de" + kEnter, true, "abcde", 0},
      {"backspace", kBack + kBack + "X" + kEnter, true, "aX", 0},
      {"backspace on empty sounds", kBack + kBack + kBack + kBack + kEnter, true, "", 1},
      {"full width sounds", Ext(scan::kEnd) + "defgh" + kEnter, true, "abcdef", 2},
      {"esc keeps the old text", "zz" + kEsc, false, "abc", 0},
      {"home inserts in front", Ext(scan::kHome) + ">" + kEnter, true, ">abc", 0},
      {"left and delete", Ext(scan::kLeft) + Ext(scan::kLeft) + Ext(scan::kDelete) + kEnter, true,
       "ac", 0},
      {"control key sounds", "\x01" + kEnter, true, "abc", 1},
      {"cp437 letters", Ext(scan::kEnd) + "\x84" + kEnter, true, "abc\x84", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sounds.clear();
    std::string s = "abc";
    Keys(c.keys);
    // Starts as the opposite of what is expected, so a run that ends before the field returns
    // cannot pass the check by chance.
    bool accepted = !c.accepted;
    // -1 stands for a call that returned by itself; a field still waiting when the keys run out
    // gives 1.
    EXPECT_EQ(ExitStatusOf([&] { accepted = AskText(1, 10, 6, "", &s); }), -1);
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_EQ(s, c.value);
    EXPECT_EQ(tones(), c.tones);
    // After Esc the expected value is the old "abc", so this also requires the field to be drawn
    // again without the typed "zz".
    ExpectField(1, 10, c.value + Dots(6 - static_cast<int>(c.value.size())));
  }
}

TEST_F(FieldsTest, TypingOverAShownValueStartsANewValue) {
  const std::string end = Ext(scan::kEnd), left = Ext(scan::kLeft), home = Ext(scan::kHome);
  // The same keys go to three kinds of field, so one row shows that they share the rule. Left then
  // 9 puts the 9 before the last character: "ab9c", 192 and 0.590. In the refused-key row the
  // string is split after \x01 because a hex escape would otherwise take the 8 as one of its
  // digits.
  struct Case {
    const char* name;
    std::string keys;
    std::string text;  ///< the text field, shown "abc"
    int word;          ///< the word field, shown "12"
    double real;       ///< the real field, shown "0.50"
  } cases[] = {
      {"typed replaces", "17" + kEnter, "17", 17, 17},
      {"End first edits", end + "3" + kEnter, "abc3", 123, 0.503},
      {"Home first edits", home + "1" + kEnter, "1abc", 112, 10.5},
      {"Left first edits", left + "9" + kEnter, "ab9c", 192, 0.590},
      {"Backspace first edits", kBack + "4" + kEnter, "ab4", 14, 0.54},
      {"a refused key first leaves the value as shown",
       "\x01"
       "8" +
           kEnter,
       "8", 8, 8},
      {"only the first key replaces", "1" + end + "5" + kEnter, "15", 15, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string s = "abc";
    Keys(c.keys);
    EXPECT_TRUE(AskText(1, 1, 8, "", &s));
    EXPECT_EQ(s, c.text);
    std::uint16_t w = 12;
    Keys(c.keys);
    // The range 0 to 999 admits every word result in the table, up to 192, so no message
    // interrupts the typing rule under test.
    EXPECT_EQ(ExitStatusOf([&] { AskWord(1, 2, 5, "", 0, 999, &w); }), -1);
    EXPECT_EQ(w, c.word);
    double r = 0.5;
    Keys(c.keys);
    EXPECT_EQ(ExitStatusOf([&] { AskReal(1, 3, 6, "", 0, 100, &r); }), -1);
    EXPECT_DOUBLE_EQ(r, c.real);
    // Nothing may be left over: a field that ended early would hand its remaining keys to the next
    // case.
    EXPECT_EQ(KeysLeft(), 0u);
  }
}

TEST_F(FieldsTest, AnOfferedRateIsTypedOver) {
  double r = 0.5;
  Keys("1.25" + kEnter);
  EXPECT_TRUE(AskReal(1, 3, 6, "", 0, 100, &r));
  EXPECT_DOUBLE_EQ(r, 1.25) << "not 0.501, the offer with the first digits appended";
  ExpectField(1, 3, "1.25" + Dots(2));
}

// After its message a number field opens again on what was typed, the cursor after it, and
// the first key edits that text: typing appends, where over an offered value it replaces.
TEST_F(FieldsTest, AFieldReopenedAfterItsMessageEditsWhatWasTyped) {
  // In the first case 2 is outside 10 to 20, q takes the message away, and 0 makes the kept 2 into
  // 20. Had the 0 replaced the text, the result would be 0 and refused again. In the second case 3
  // becomes 30, is refused twice, and two Backspaces clear it for 12.
  struct Case {
    const char* name;
    bool real;
    double lo, hi;
    std::string keys;   ///< typed over the offered 5, then the key that takes the message away
    std::string more;   ///< typed into the reopened field
    std::string shown;  ///< the reopened field before more
    double value;
  } cases[] = {
      {"word out of range, a digit appended", false, 10, 20, "2" + kEnter + "q", "0" + kEnter, "2",
       20},
      {"word, two messages in a row", false, 10, 20, "3" + kEnter + "q" + "0" + kEnter + "q",
       kBack + kBack + "12" + kEnter, "30", 12},
      {"real out of range, a digit appended", true, 10, 20, "1" + kEnter + "q", "5" + kEnter, "1",
       15},
      {"real invalid, a digit appended", true, -10, 10, "-" + kEnter + "q", "5" + kEnter, "-", -5},
      {"real, typed in front after Home", true, 0, 24, "30" + kEnter + "q",
       Ext(scan::kHome) + "." + kEnter, "30", 0.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetScreenForTest();
    FlushKeys();
    std::uint16_t w = 5;
    double r = 5;
    // Run twice per case: first with keys alone, to stop at the reopened field and look at it,
    // then with more added, to finish. The refused entries do not reach w or r, so both runs start
    // from the offered 5.
    const auto ask = [&] {
      if (c.real) {
        AskReal(1, 10, 5, "", c.lo, c.hi, &r);
      } else {
        AskWord(1, 10, 5, "", static_cast<long>(c.lo), static_cast<long>(c.hi), &w);
      }
    };
    Keys(c.keys);
    EXPECT_EQ(ExitStatusOf(ask), 1) << "the reopened field waits";
    // A real field whose low bound is negative gets one extra column, so the -10 to 10 case is
    // padded to 6 instead of 5.
    const int width = c.real && c.lo < 0 ? 6 : 5;
    ExpectField(1, 10, c.shown + Dots(width - static_cast<int>(c.shown.size())));
    EXPECT_EQ(Cursor().column, 1 + static_cast<int>(c.shown.size()));
    EXPECT_EQ(Cursor().row, 10);
    ResetScreenForTest();
    Keys(c.keys + c.more);
    EXPECT_EQ(ExitStatusOf(ask), -1);
    // The conditional has type double, so the word result is converted and one check serves both
    // kinds of field.
    EXPECT_DOUBLE_EQ(c.real ? r : w, c.value);
    EXPECT_EQ(KeysLeft(), 0u);
  }
}

// A text field opened on what the user typed before (a path the dialog refused) edits it.
TEST_F(FieldsTest, ATextFieldReopenedOnTypedTextEditsIt) {
  struct Case {
    // The first two rows differ only in this: the same "/" replaces an offered "/srv/fd" but is
    // appended to a typed one.
    FieldOpening opening;
    std::string keys;
    std::string value;
  } cases[] = {
      {FieldOpening::kOffered, "/" + kEnter, "/"},
      {FieldOpening::kTyped, "/" + kEnter, "/srv/fd/"},
      {FieldOpening::kTyped, kBack + "x" + kEnter, "/srv/fx"},
      {FieldOpening::kTyped, Ext(scan::kHome) + "." + kEnter, "./srv/fd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    std::string s = "/srv/fd";
    Keys(c.keys);
    EXPECT_TRUE(AskText(1, 4, 12, "", &s, c.opening));
    EXPECT_EQ(s, c.value);
  }
}

// A comma typed into a real field is its decimal point (many write decimals so); the field
// shows it as the point. Whole-number fields still refuse it.
TEST_F(FieldsTest, ACommaTypedIntoARealIsItsDecimalPoint) {
  struct Case {
    std::string typed;
    double value;
    // Differs from the typed text because an accepted value is drawn again with two decimals: ",5"
    // is seen as ".5" while typing and as "0.50" after Enter.
    std::string shown;  ///< the field after Enter
  } cases[] = {
      {"0,25", 0.25, "0.25"}, {"19,30", 19.3, "19.30"}, {",5", 0.5, "0.50"},
      {"7,", 7, "7.00"},      {"12,5", 12.5, "12.50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    sounds.clear();
    double r = 3;
    // Without Enter the run ends while the field waits, so the screen still holds the text as
    // typed and the comma's change to a point can be seen. r is still 3 for the second run.
    Keys(c.typed);
    EXPECT_EQ(ExitStatusOf([&] { AskReal(1, 5, 6, "", 0, 24, &r); }), 1);
    std::string asTyped = c.typed;
    for (char& ch : asTyped) ch = ch == ',' ? '.' : ch;
    EXPECT_EQ(Text(1, 5, static_cast<int>(asTyped.size())), asTyped) << "shown with the point";
    ResetScreenForTest();
    Keys(c.typed + kEnter);
    EXPECT_TRUE(AskReal(1, 5, 6, "", 0, 24, &r));
    EXPECT_DOUBLE_EQ(r, c.value);
    ExpectField(1, 5, c.shown + Dots(6 - static_cast<int>(c.shown.size())));
    EXPECT_EQ(tones(), 0);
  }
  double r = 0;
  // Both commas become points, giving "1.2.3". The second one is not refused while typing; the
  // text fails as a number only at Enter.
  Keys("1,2,3" + kEnter);
  EXPECT_EQ(ExitStatusOf([&] { AskReal(1, 7, 6, "", 0, 24, &r); }), 1);
  ExpectMessage(8, "Invalid number - press any key to resume");

  sounds.clear();
  std::uint16_t w = 0;
  // Here the comma is dropped with a tone and typing goes on, so 1 and 5 join to 15.
  Keys("1,5" + kEnter);
  EXPECT_TRUE(AskWord(1, 1, 5, "", 0, 100, &w));
  EXPECT_EQ(w, 15);
  EXPECT_EQ(tones(), 1) << "the comma is refused in a whole-number field";
}

// A time of day is hours.minutes: a colon typed is its decimal point, as the comma is, so a
// clock time is taken as written. A plain real field still refuses the colon.
TEST_F(FieldsTest, AColonTypedIntoATimeOfDayIsItsDecimalPoint) {
  struct Case {
    std::string typed;
    // The digits after the point are minutes as written, not a fraction of an hour: 19:30 gives
    // 19.3, not 19.5.
    double value;
    std::string shown;  ///< the field after Enter
  } cases[] = {
      {"19:30", 19.3, "19.30"}, {"18:05", 18.05, "18.05"}, {"18:00", 18, "18.00"},
      {"8:00", 8, "8.00"},      {"6,30", 6.3, "6.30"},     {"22.15", 22.15, "22.15"},
      {"24:00", 24, "24.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    sounds.clear();
    double r = 19.3;
    Keys(c.typed + kEnter);
    EXPECT_TRUE(AskTimeOfDay(1, 5, 5, "", 0, 24, &r));
    EXPECT_DOUBLE_EQ(r, c.value);
    ExpectField(1, 5, c.shown + Dots(5 - static_cast<int>(c.shown.size())));
    EXPECT_EQ(tones(), 0);
    ResetScreenForTest();
  }
  double r = 19.3;
  // Read as 24.01, just above the upper bound of 24. The bounds in the message carry no needless
  // decimals, so it says 24 and not 24.00.
  Keys("24:01" + kEnter);
  EXPECT_EQ(ExitStatusOf([&] { AskTimeOfDay(1, 7, 5, "", 0, 24, &r); }), 1);
  ExpectMessage(8, "Error value must be in the range 0 to 24 - press any key to resume");

  sounds.clear();
  r = 0;
  // The plain field drops the colon with a tone, which leaves 15, still inside 0 to 24.
  Keys("1:5" + kEnter);
  EXPECT_TRUE(AskReal(1, 1, 6, "", 0, 24, &r));
  EXPECT_DOUBLE_EQ(r, 15);
  EXPECT_EQ(tones(), 1) << "the colon is refused in a plain real field";
}

TEST_F(FieldsTest, TextLongerThanTheFieldIsKeptWhenNotEdited) {
  // Ten characters in a field of 4: only the first four are shown, yet Enter without an edit must
  // not cut the stored text to them.
  std::string s = "0123456789";
  Keys(kEnter);
  EXPECT_TRUE(AskText(1, 1, 4, "", &s));
  EXPECT_EQ(s, "0123456789");
  ExpectField(1, 1, "0123");
}

TEST_F(FieldsTest, WordFieldAcceptsInRangeAndKeepsOnEscOrEmpty) {
  struct Case {
    const char* name;
    std::string keys;
    bool accepted;
    int value;
  } cases[] = {
      {"typed", kBack + kBack + "17" + kEnter, true, 17},
      {"unchanged", kEnter, true, 12},
      {"emptied keeps", kBack + kBack + kEnter, true, 12},
      {"esc keeps", kBack + "9" + kEsc, false, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint16_t w = 12;
    Keys(c.keys);
    bool accepted = !c.accepted;
    EXPECT_EQ(ExitStatusOf([&] { accepted = AskWord(30, 5, 5, "No ", 10, 20, &w); }), -1);
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_EQ(w, c.value);
    // The prompt "No " takes columns 30 to 32. All expected values have two digits, so 3 dots fill
    // the width of 5; a new case with another number of digits needs a different count. An emptied
    // field must show its old 12 again.
    ExpectField(33, 5, std::to_string(c.value) + Dots(3));
  }
}

TEST_F(FieldsTest, WordFieldRefusesLettersWithTheTone) {
  std::uint16_t w = 0;
  // Backspace removes the shown 0, x is refused with the only tone, and 4 and 2 join to 42.
  Keys(kBack + "4x2" + kEnter);
  EXPECT_TRUE(AskWord(1, 1, 5, "", 0, 100, &w));
  EXPECT_EQ(w, 42);
  EXPECT_EQ(tones(), 1);
}

TEST_F(FieldsTest, NumberMessagesAndTheirRows) {
  // The bounds are adjusted in order: hi 0 becomes 65535 first, then lo becomes 0 if it is not
  // below hi. So 3 and 0 give 3 to 65535, while 30 and 20 give 0 to 20. 70000 must be compared
  // before it is narrowed to 16 bits, where it would wrap to 4464 and pass.
  struct Case {
    const char* name;
    int y;
    std::string keys;
    long lo, hi;
    // One below the field, as with 24 and 25, except that a field on row 25 has no row beneath it
    // and uses 24.
    int messageRow;
    std::string message;
  } cases[] = {
      {"invalid", 10, "1.5", 0, 100, 11, "Invalid number - press any key to resume"},
      {"sign only", 10, "-", 0, 100, 11, "Invalid number - press any key to resume"},
      {"out of range", 10, "25", 10, 20, 11,
       "Error value must be in the range 10 to 20 - press any key to resume"},
      {"negative", 1, "-3", 10, 20, 2,
       "Error value must be in the range 10 to 20 - press any key to resume"},
      {"hi 0 is 65535", 24, "70000", 3, 0, 25,
       "Error value must be in the range 3 to 65535 - press any key to resume"},
      {"lo above hi gives 0", 25, "25", 30, 20, 24,
       "Error value must be in the range 0 to 20 - press any key to resume"},
      {"lo equal hi gives 0 to 65535", 25, "99999", 0, 0, 24,
       "Error value must be in the range 0 to 65535 - press any key to resume"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetScreenForTest();
    // Gives the row other characters and colours beforehand, so the text and colours checked later
    // must come from the message.
    FillArea(1, c.messageRow, 80, c.messageRow, 2, 1, '+');
    std::uint16_t w = 0;
    Keys(kBack + c.keys + kEnter);
    // No key to take the message away: the run ends while it is shown.
    EXPECT_EQ(ExitStatusOf([&] { AskWord(1, c.y, 5, "", c.lo, c.hi, &w); }), 1);
    ExpectMessage(c.messageRow, c.message);
    EXPECT_EQ(w, 0);
  }
}

TEST_F(FieldsTest, MessageRowIsRestoredAndTheFieldReopens) {
  FillArea(1, 11, 80, 11, 2, 1, '+');
  std::uint16_t w = 5;
  // Backspace clears the 5, 25 is refused, and q only takes the message away without entering the
  // field. The field still holds 25, so two Backspaces are needed before 15.
  Keys(kBack + "25" + kEnter + "q" + kBack + kBack + "15" + kEnter);
  EXPECT_TRUE(AskWord(1, 10, 5, "", 10, 20, &w));
  EXPECT_EQ(w, 15);
  // The message must give back the characters and the colours it covered, not just blank the row.
  EXPECT_EQ(Row(11), std::string(80, '+'));
  EXPECT_EQ(Fore(40, 11), 2);
  EXPECT_EQ(Back(40, 11), 1);
  EXPECT_EQ(KeysLeft(), 0u);
}

TEST_F(FieldsTest, RealFieldShowsTwoDecimalsAndZeroEmpty) {
  double r = 2.5;
  Keys(kEsc);
  EXPECT_FALSE(AskReal(1, 1, 6, "", 0, 100, &r));
  ExpectField(1, 1, "2.50" + Dots(2));
  // Column 7 is the first one past a field of width 6 that starts at column 1.
  EXPECT_EQ(Text(7, 1, 1), " ");
  r = 0;
  Keys(kEsc);
  EXPECT_FALSE(AskReal(1, 2, 6, "", 0, 100, &r));
  ExpectField(1, 2, Dots(6));
}

TEST_F(FieldsTest, RealFieldEditing) {
  // "3.25" needs four Backspaces to become empty. The 0.125 case guards the stored precision: it
  // is shown with two decimals, and reading that text back on Enter would change the value. A
  // typed 12.345 likewise keeps its third decimal.
  struct Case {
    const char* name;
    double start;
    std::string keys;
    bool accepted;
    double value;
  } cases[] = {
      {"typed", 0, "12.345" + kEnter, true, 12.345},
      {"leading point", 0, ".5" + kEnter, true, 0.5},
      {"trailing point", 0, "7." + kEnter, true, 7},
      {"emptied keeps", 3.25, kBack + kBack + kBack + kBack + kEnter, true, 3.25},
      {"unchanged keeps the value as held", 0.125, kEnter, true, 0.125},
      {"esc keeps", 3.25, kBack + "9" + kEsc, false, 3.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double r = c.start;
    Keys(c.keys);
    bool accepted = !c.accepted;
    EXPECT_EQ(ExitStatusOf([&] { accepted = AskReal(1, 5, 6, "", 0, 100, &r); }), -1);
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_DOUBLE_EQ(r, c.value);
  }
}

TEST_F(FieldsTest, RealFieldRangeRules) {
  struct Case {
    const char* name;
    double lo, hi;
    std::string keys;
    std::string message;
    // The width expected on screen; the call itself always asks for 5. With bounds 5 and 1 the low
    // one first becomes -99999999, and only that adjusted bound is negative and adds the column.
    // The six digits of 123456 then fit.
    int width;
  } cases[] = {
      {"plain range", 0.1, 99999, "0", "Error value must be in the range 0.1 to 99999", 5},
      {"hi 0 is 99999999", 0, 0, "-1", "Error value must be in the range 0 to 99999999", 5},
      {"lo above hi gives -99999999, one more column", 5, 1, "123456",
       "Error value must be in the range -99999999 to 1", 6},
      {"bad number", 0, 24, "1.2.3", "Invalid number", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetScreenForTest();
    double r = 0;
    Keys(c.keys + kEnter);
    EXPECT_EQ(ExitStatusOf([&] { AskReal(1, 7, 5, "", c.lo, c.hi, &r); }), 1);
    ExpectMessage(8, c.message + " - press any key to resume");
    EXPECT_EQ(r, 0);
    // The field is black on grey over exactly its width.
    EXPECT_EQ(Back(c.width, 7), 7);
    EXPECT_EQ(Back(c.width + 1, 7), 0);
  }
}

TEST_F(FieldsTest, TheWidestRangeMessageKeepsItsFirstLetter) {
  double r = 0;
  Keys("999999999" + kEnter);
  // hi 0 becomes 99999999, and since 1e8 is not below that, lo becomes -99999999. These are the
  // longest default bounds, and nine nines exceed the upper one, which brings up the message.
  EXPECT_EQ(ExitStatusOf([&] { AskReal(1, 7, 9, "", 1e8, 0, &r); }), 1);
  // 80 characters: centred it would start at column 0.
  EXPECT_EQ(Row(8),
            "Error value must be in the range -99999999 to 99999999 - press any key to resume");
}

TEST_F(FieldsTest, YesNo) {
  struct Case {
    const char* name;
    bool start;
    std::string keys;
    bool accepted;
    bool value;
    // Key bytes still unread afterwards. Y or N must end the field without waiting for Enter, so
    // the Enter behind it stays in the script and counts 1.
    std::size_t left;
    int tones;
  } cases[] = {
      {"y ends at once", false, "y" + kEnter, true, true, 1, 0},
      {"N ends at once", true, "N" + kEnter, true, false, 1, 0},
      {"enter keeps the answer", true, kEnter, true, true, 0, 0},
      {"esc keeps", false, kEsc, false, false, 0, 0},
      {"other keys sound", false, "x" + Ext(scan::kUp) + "Y", true, true, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetScreenForTest();
    sounds.clear();
    // Earlier cases leave an Enter unread on purpose, and it must not answer the next question.
    FlushKeys();
    bool b = c.start;
    Keys(c.keys);
    bool accepted = !c.accepted;
    EXPECT_EQ(ExitStatusOf([&] { accepted = AskYesNo(7, 12, "Use it => ", &b); }), -1);
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_EQ(b, c.value);
    EXPECT_EQ(KeysLeft(), c.left);
    // The arrow key is two bytes but one key, so x and Up together make two tones, not three.
    EXPECT_EQ(tones(), c.tones);
    EXPECT_EQ(Text(7, 12, 10), "Use it => ");
    EXPECT_EQ(Fore(7, 12), 15);
    ExpectField(17, 12, c.value ? "Y" : "N");
    while (KeysLeft() > 0) NextKey();
  }
}

TEST_F(FieldsTest, ChoiceOnePerRow) {
  const std::string prompt = "Day with half charge all day   ";
  const char* words = "^Monday Tuesday Wednesday Thursday Friday Saturday Sunday n/a";
  int pick = 3;
  // No keys are given, so the run ends with the list drawn and the offered third word lit.
  EXPECT_EQ(ExitStatusOf([&] { AskChoice(10, 8, prompt, words, &pick); }), 1);
  const char* expected[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                            "Friday", "Saturday", "Sunday",    "n/a"};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    // The prompt is 31 characters from column 10, so the words line up at column 41. The first
    // stands on the prompt's own row 8 and the eighth on row 15.
    EXPECT_EQ(Text(41, 8 + i, static_cast<int>(std::string(expected[i]).size())), expected[i]);
    EXPECT_EQ(Fore(41, 8 + i), i == 2 ? 0 : 15);
    EXPECT_EQ(Back(41, 8 + i), i == 2 ? 7 : 0);
  }
  EXPECT_EQ(Text(10, 8, 31), prompt);
  EXPECT_EQ(Fore(10, 8), 15);
}

TEST_F(FieldsTest, ChoiceMovesWrapAndPickFollows) {
  const std::string down = Ext(scan::kDown), up = Ext(scan::kUp);
  const std::string left = Ext(scan::kLeft), right = Ext(scan::kRight);
  struct Case {
    const char* name;
    int start;
    std::string keys;
    bool accepted;
    // Expected even when the choice is left with Esc: unlike the other fields, this one does not
    // go back to the old value, so two Downs from 1 leave 3 although the call returns false.
    int pick;
  } cases[] = {
      {"down", 1, down + kEnter, true, 2},
      {"up wraps to the last", 1, up + kEnter, true, 4},
      {"down wraps to the first", 4, down + kEnter, true, 1},
      {"right, tab and space move on", 1, right + "\t" + " " + kEnter, true, 4},
      {"left moves back", 3, left + kEnter, true, 2},
      {"esc leaves the pick where the highlight is", 1, down + down + kEsc, false, 3},
      {"a start out of range is clamped", 9, kEnter, true, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetScreenForTest();
    int pick = c.start;
    Keys(c.keys);
    bool accepted = !c.accepted;
    EXPECT_EQ(ExitStatusOf([&] { accepted = AskChoice(1, 3, "", "^a b c d", &pick); }), -1);
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_EQ(pick, c.pick);
    // The first word is on row 3, so word number pick is on row 2 + pick.
    EXPECT_EQ(Back(1, 2 + c.pick), 7) << "the picked word stays lit";
  }
}

TEST_F(FieldsTest, ChoiceWithoutCaretStandsOnOneRow) {
  int pick = 2;
  Keys("x" + kEnter);
  // Two blanks between the words count as one separator and are drawn as one. After the six
  // columns of the prompt, YES takes 11 to 13, the unlit gap is 14, and NO starts at 15.
  EXPECT_TRUE(AskChoice(5, 20, "Pick: ", "YES  NO", &pick));
  EXPECT_EQ(pick, 2);
  EXPECT_EQ(Text(5, 20, 13), "Pick: YES NO ");
  EXPECT_EQ(Back(11, 20), 0);
  EXPECT_EQ(Back(15, 20), 7);
  EXPECT_EQ(Back(14, 20), 0);
  EXPECT_EQ(Text(11, 21, 2), "  ");
  // x is refused with a tone and does not move the highlight, so pick is still 2.
  EXPECT_EQ(tones(), 1);
}

}  // namespace
