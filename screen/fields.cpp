// Edit fields: a shared line editor, the number checks with their messages, the yes/no
// field and the choice among words.
#include "screen/fields.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/convert.h"
#include "screen/screen.h"

namespace {

constexpr int kPromptFore = kWhite;
constexpr int kPromptBack = kBlack;
constexpr int kFieldFore = kBlack;
constexpr int kFieldBack = kLightGrey;
constexpr int kMessageFore = kLightRed;
constexpr int kMessageBack = kBlack;

void DrawField(int x, int y, int width, std::string_view text) {
  std::string shown(text.substr(0, static_cast<std::size_t>(std::max(width, 0))));
  shown.append(static_cast<std::size_t>(std::max(width - static_cast<int>(shown.size()), 0)),
               static_cast<char>(cp437::kMiddleDot));
  PutText(x, y, kFieldFore, kFieldBack, shown);
}

/// Takes one key; an extended key is 0 and its scan code, returned as -scan.
int TakeKey() {
  const int key = NextKey();
  return key == 0 ? -NextKey() : key;
}

/// What a key types into a field: its character, or 0 when the field refuses it.
using TypedCharacter = int (*)(int key);

int TextCharacter(int key) { return key >= 32 && key != 127 && key <= 255 ? key : 0; }

int WholeCharacter(int key) {
  return (key >= '0' && key <= '9') || key == '.' || key == '-' || key == '+' ? key : 0;
}

/// A comma is the decimal point too, as many write it.
int RealCharacter(int key) { return key == ',' ? '.' : WholeCharacter(key); }

/// In a time of day (hours.minutes) a colon is the decimal point as well: 19:30 is 19.30.
int ClockCharacter(int key) { return key == ':' ? '.' : RealCharacter(key); }

/// Edits text in the field at x, y; true on Enter (text is then what was typed), false on
/// Esc. Keys that typedCharacter() refuses, and keys past the width, sound the error tone.
/// On an offered value the first character typed starts a new one; a cursor key, Backspace
/// or Delete first edits the shown value instead.
bool EditLine(int x, int y, int width, TypedCharacter typedCharacter, FieldOpening opening,
              std::string* text) {
  std::string line = text->substr(0, static_cast<std::size_t>(std::max(width, 0)));
  std::size_t at = line.size();
  bool shownValue = opening == FieldOpening::kOffered && !line.empty();
  for (;;) {
    DrawField(x, y, width, line);
    MoveCursor(x + static_cast<int>(std::min(at, static_cast<std::size_t>(std::max(width - 1, 0)))),
               y);
    CursorOn();
    const int key = TakeKey();
    if (key == kKeyEnter) {
      *text = line;
      return true;
    }
    if (key == kKeyEsc) return false;
    const int typed = key > 0 ? typedCharacter(key) : 0;
    if (typed != 0 && shownValue) {
      line.clear();
      at = 0;
    }
    if (key == kKeyBackspace && at > 0) {
      line.erase(--at, 1);
    } else if (key == -scan::kLeft) {
      if (at > 0) --at;
    } else if (key == -scan::kRight) {
      if (at < line.size()) ++at;
    } else if (key == -scan::kHome) {
      at = 0;
    } else if (key == -scan::kEnd) {
      at = line.size();
    } else if (key == -scan::kDelete && at < line.size()) {
      line.erase(at, 1);
    } else if (typed != 0 && static_cast<int>(line.size()) < width) {
      line.insert(at++, 1, static_cast<char>(typed));
    } else {
      ErrorTone();
      continue;
    }
    shownValue = false;
  }
}

/// The message of a refused number below the field (above it on the last row) until a key.
void ShowFieldMessage(int y, std::string_view message) {
  const int row = y < kScreenRows ? y + 1 : y - 1;
  const SavedArea beneath = SaveArea(1, row, kScreenColumns, row);
  // Centred as PutCentred does, but never starting left of column 1, so the longest message
  // (80 characters) keeps its first letter.
  const int column = std::max(1, 40 - static_cast<int>(message.size()) / 2);
  PutText(column, row, kMessageFore, kMessageBack, message);
  TakeKey();
  RestoreArea(beneath);
}

void ShowRangeMessage(int y, const std::string& lo, const std::string& hi) {
  ShowFieldMessage(
      y, "Error value must be in the range " + lo + " to " + hi + " - press any key to resume");
}

constexpr std::string_view kInvalidNumber = "Invalid number - press any key to resume";

bool IsBlankText(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

/// A whole number: blanks, an optional sign and digits; no 16-bit limit, so that a number
/// that is too big is reported as out of range.
bool ParseWhole(std::string_view s, long* value) {
  std::size_t i = s.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  bool negative = false;
  if (s[i] == '-' || s[i] == '+') negative = s[i++] == '-';
  if (i == s.size()) return false;
  long n = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    if (n < 1000000000L) n = n * 10 + (s[i] - '0');
  }
  *value = negative ? -n : n;
  return true;
}

/// The fewest decimals that show v as it is held (up to 8).
std::string PlainReal(double v) {
  for (int decimals = 0; decimals < 8; ++decimals) {
    const std::string text = RealText(v, decimals);
    if (std::fabs(TextReal(text) - v) <= 1e-9 * std::max(1.0, std::fabs(v))) return text;
  }
  return RealText(v, 8);
}

struct Word {
  std::string text;
  int x, y;
};

std::vector<Word> LayOutWords(int x, int y, std::string_view words) {
  const bool onePerRow = !words.empty() && words[0] == '^';
  if (onePerRow) words.remove_prefix(1);
  std::vector<Word> laidOut;
  int column = x;
  std::size_t i = 0;
  while (i < words.size()) {
    if (words[i] == ' ') {
      ++i;
      continue;
    }
    const std::size_t end = std::min(words.find(' ', i), words.size());
    Word word{std::string(words.substr(i, end - i)), column, y};
    if (onePerRow) {
      ++y;
    } else {
      column += static_cast<int>(word.text.size()) + 1;
    }
    laidOut.push_back(std::move(word));
    i = end;
  }
  return laidOut;
}

}  // namespace

bool AskText(int x, int y, int width, std::string_view prompt, std::string* s,
             FieldOpening opening) {
  CursorKeeper keeper;
  PutText(x, y, kPromptFore, kPromptBack, prompt);
  const int fieldX = x + static_cast<int>(prompt.size());
  const std::string shown = s->substr(0, static_cast<std::size_t>(std::max(width, 0)));
  std::string text = *s;
  const bool accepted = EditLine(fieldX, y, width, TextCharacter, opening, &text);
  // Unchanged text keeps the value whole, even one longer than the field.
  if (accepted && text != shown) *s = text;
  DrawField(fieldX, y, width, *s);
  return accepted;
}

void ShowFieldText(int x, int y, int width, std::string_view text) { DrawField(x, y, width, text); }

bool AskYesNo(int x, int y, std::string_view prompt, bool* b) {
  CursorKeeper keeper;
  PutText(x, y, kPromptFore, kPromptBack, prompt);
  const int fieldX = x + static_cast<int>(prompt.size());
  for (;;) {
    PutText(fieldX, y, kFieldFore, kFieldBack, *b ? "Y" : "N");
    MoveCursor(fieldX, y);
    CursorOn();
    const int key = TakeKey();
    if (key == 'y' || key == 'Y' || key == 'n' || key == 'N') {
      *b = key == 'y' || key == 'Y';
      PutText(fieldX, y, kFieldFore, kFieldBack, *b ? "Y" : "N");
      return true;
    }
    if (key == kKeyEnter) return true;
    if (key == kKeyEsc) return false;
    ErrorTone();
  }
}

namespace {

// The loop both number fields share: edit, then accept an empty or unchanged text as the old
// value, refuse bad text and values out of range with their messages, and take the rest; a
// refused text is edited again as it stands. parse turns the text into a value (false for
// bad text), show a value into the field's text.
template <typename Value, typename Parse, typename Show>
bool AskNumber(int fieldX, int y, int width, TypedCharacter typedCharacter, Value lo, Value hi,
               const std::string& loText, const std::string& hiText, const std::string& shown,
               Parse parse, Show show, Value* result) {
  std::string text = shown;
  for (FieldOpening opening = FieldOpening::kOffered;; opening = FieldOpening::kTyped) {
    if (!EditLine(fieldX, y, width, typedCharacter, opening, &text)) break;
    if (IsBlankText(text) || text == shown) {
      DrawField(fieldX, y, width, shown);
      return true;
    }
    Value value{};
    if (!parse(text, &value)) {
      ShowFieldMessage(y, kInvalidNumber);
    } else if (value < lo || value > hi) {
      ShowRangeMessage(y, loText, hiText);
    } else {
      *result = value;
      DrawField(fieldX, y, width, show(value));
      return true;
    }
  }
  DrawField(fieldX, y, width, shown);
  return false;
}

}  // namespace

bool AskWord(int x, int y, int width, std::string_view prompt, long lo, long hi, std::uint16_t* w) {
  if (hi == 0) hi = 65535;
  if (lo >= hi) lo = 0;
  CursorKeeper keeper;
  PutText(x, y, kPromptFore, kPromptBack, prompt);
  const int fieldX = x + static_cast<int>(prompt.size());
  long value = *w;
  const bool accepted = AskNumber<long>(
      fieldX, y, width, WholeCharacter, lo, hi, IntText(lo), IntText(hi), IntText(*w), ParseWhole,
      [](long v) { return IntText(v); }, &value);
  *w = static_cast<std::uint16_t>(value);
  return accepted;
}

namespace {

bool AskRealTyped(int x, int y, int width, TypedCharacter typedCharacter, std::string_view prompt,
                  double lo, double hi, double* r) {
  if (hi == 0) hi = 99999999;
  if (lo >= hi) lo = -99999999;
  if (lo < 0) ++width;
  CursorKeeper keeper;
  PutText(x, y, kPromptFore, kPromptBack, prompt);
  const int fieldX = x + static_cast<int>(prompt.size());
  auto textOf = [](double v) { return v == 0 ? std::string() : RealText(v, 2); };
  const std::string shown = textOf(*r).substr(0, static_cast<std::size_t>(std::max(width, 0)));
  return AskNumber<double>(
      fieldX, y, width, typedCharacter, lo, hi, PlainReal(lo), PlainReal(hi), shown,
      [](const std::string& text, double* v) { return ParseReal(text, v); }, textOf, r);
}

}  // namespace

bool AskReal(int x, int y, int width, std::string_view prompt, double lo, double hi, double* r) {
  return AskRealTyped(x, y, width, RealCharacter, prompt, lo, hi, r);
}

bool AskTimeOfDay(int x, int y, int width, std::string_view prompt, double lo, double hi,
                  double* r) {
  return AskRealTyped(x, y, width, ClockCharacter, prompt, lo, hi, r);
}

bool AskChoice(int x, int y, std::string_view prompt, std::string_view words, int* pick) {
  CursorKeeper keeper;
  PutText(x, y, kPromptFore, kPromptBack, prompt);
  const std::vector<Word> laidOut = LayOutWords(x + static_cast<int>(prompt.size()), y, words);
  const int count = static_cast<int>(laidOut.size());
  if (count == 0) return false;
  *pick = std::clamp(*pick, 1, count);
  for (;;) {
    for (int i = 0; i < count; ++i) {
      const Word& word = laidOut[static_cast<std::size_t>(i)];
      const bool lit = i + 1 == *pick;
      PutText(word.x, word.y, lit ? kFieldFore : kPromptFore, lit ? kFieldBack : kPromptBack,
              word.text);
    }
    const Word& lit = laidOut[static_cast<std::size_t>(*pick - 1)];
    MoveCursor(lit.x, lit.y);
    CursorOn();
    const int key = TakeKey();
    if (key == kKeyEnter) return true;
    if (key == kKeyEsc) return false;
    if (key == -scan::kUp || key == -scan::kLeft) {
      *pick = *pick == 1 ? count : *pick - 1;
    } else if (key == -scan::kDown || key == -scan::kRight || key == kKeyTab || key == ' ') {
      *pick = *pick == count ? 1 : *pick + 1;
    } else {
      ErrorTone();
    }
  }
}
