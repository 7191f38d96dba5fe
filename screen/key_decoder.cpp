// The escape-sequence and curses key tables, and the decoder that uses them.
#include "screen/key_decoder.h"

#include "screen/cp437_map.h"
#include "screen/curses_include.h"
#include "screen/screen.h"

namespace {

constexpr DosKey Extended(int scanCode) { return {0, static_cast<std::uint8_t>(scanCode)}; }
constexpr DosKey Character(char ch) { return {static_cast<std::uint8_t>(ch), 0}; }

struct Sequence {
  std::string_view afterEsc;
  DosKey key;
};

// What xterm, vt100/vt220, rxvt, PuTTY, screen, tmux and the Linux console send, each form
// without modifiers (KeyOfSequence takes them off first).
constexpr Sequence kSequences[] = {
    // cursor keys, normal and application mode; rxvt's Shift and Ctrl forms in lower case
    {"[A", Extended(scan::kUp)},
    {"[B", Extended(scan::kDown)},
    {"[C", Extended(scan::kRight)},
    {"[D", Extended(scan::kLeft)},
    {"OA", Extended(scan::kUp)},
    {"OB", Extended(scan::kDown)},
    {"OC", Extended(scan::kRight)},
    {"OD", Extended(scan::kLeft)},
    {"[a", Extended(scan::kUp)},
    {"[b", Extended(scan::kDown)},
    {"[c", Extended(scan::kRight)},
    {"[d", Extended(scan::kLeft)},
    {"Oa", Extended(scan::kUp)},
    {"Ob", Extended(scan::kDown)},
    {"Oc", Extended(scan::kRight)},
    {"Od", Extended(scan::kLeft)},
    // Home and End in every form
    {"[H", Extended(scan::kHome)},
    {"[F", Extended(scan::kEnd)},
    {"OH", Extended(scan::kHome)},
    {"OF", Extended(scan::kEnd)},
    {"[1~", Extended(scan::kHome)},
    {"[4~", Extended(scan::kEnd)},
    {"[7~", Extended(scan::kHome)},
    {"[8~", Extended(scan::kEnd)},
    // the editing block
    {"[2~", Extended(scan::kInsert)},
    {"[3~", Extended(scan::kDelete)},
    {"[5~", Extended(scan::kPgUp)},
    {"[6~", Extended(scan::kPgDn)},
    // function keys: vt100 (SS3), xterm with modifiers (CSI 1;m P), vt220 and rxvt (CSI n~),
    // the Linux console (CSI [ A)
    {"OP", Extended(scan::kF1)},
    {"OQ", Extended(scan::kF2)},
    {"OR", Extended(scan::kF3)},
    {"OS", Extended(scan::kF4)},
    {"[P", Extended(scan::kF1)},
    {"[Q", Extended(scan::kF2)},
    {"[R", Extended(scan::kF3)},
    {"[S", Extended(scan::kF4)},
    {"[11~", Extended(scan::kF1)},
    {"[12~", Extended(scan::kF2)},
    {"[13~", Extended(scan::kF3)},
    {"[14~", Extended(scan::kF4)},
    {"[15~", Extended(scan::kF5)},
    {"[17~", Extended(scan::kF6)},
    {"[18~", Extended(scan::kF7)},
    {"[19~", Extended(scan::kF8)},
    {"[20~", Extended(scan::kF9)},
    {"[21~", Extended(scan::kF10)},
    {"[[A", Extended(scan::kF1)},
    {"[[B", Extended(scan::kF2)},
    {"[[C", Extended(scan::kF3)},
    {"[[D", Extended(scan::kF4)},
    {"[[E", Extended(scan::kF5)},
    // the numeric keypad in application mode
    {"OM", Character(kKeyEnter)},
    {"Oj", Character('*')},
    {"Ok", Character('+')},
    {"Ol", Character(',')},
    {"Om", Character('-')},
    {"On", Character('.')},
    {"Oo", Character('/')},
    {"OX", Character('=')},
    {"Op", Character('0')},
    {"Oq", Character('1')},
    {"Or", Character('2')},
    {"Os", Character('3')},
    {"Ot", Character('4')},
    {"Ou", Character('5')},
    {"Ov", Character('6')},
    {"Ow", Character('7')},
    {"Ox", Character('8')},
    {"Oy", Character('9')},
};

struct CursesKey {
  int code;
  DosKey key;
};

constexpr CursesKey kCursesKeys[] = {
    {KEY_UP, Extended(scan::kUp)},
    {KEY_DOWN, Extended(scan::kDown)},
    {KEY_LEFT, Extended(scan::kLeft)},
    {KEY_RIGHT, Extended(scan::kRight)},
    {KEY_HOME, Extended(scan::kHome)},
    {KEY_END, Extended(scan::kEnd)},
    {KEY_PPAGE, Extended(scan::kPgUp)},
    {KEY_NPAGE, Extended(scan::kPgDn)},
    {KEY_IC, Extended(scan::kInsert)},
    {KEY_DC, Extended(scan::kDelete)},
    // the keypad's corners, and the names some terminals give Home and End
    {KEY_A1, Extended(scan::kHome)},
    {KEY_A3, Extended(scan::kPgUp)},
    {KEY_C1, Extended(scan::kEnd)},
    {KEY_C3, Extended(scan::kPgDn)},
    {KEY_FIND, Extended(scan::kHome)},
    {KEY_SELECT, Extended(scan::kEnd)},
    {KEY_F(1), Extended(scan::kF1)},
    {KEY_F(2), Extended(scan::kF2)},
    {KEY_F(3), Extended(scan::kF3)},
    {KEY_F(4), Extended(scan::kF4)},
    {KEY_F(5), Extended(scan::kF5)},
    {KEY_F(6), Extended(scan::kF6)},
    {KEY_F(7), Extended(scan::kF7)},
    {KEY_F(8), Extended(scan::kF8)},
    {KEY_F(9), Extended(scan::kF9)},
    {KEY_F(10), Extended(scan::kF10)},
    {KEY_BACKSPACE, Character(kKeyBackspace)},
    {KEY_ENTER, Character(kKeyEnter)},
};

/// Names curses gives the modified keys of a terminal entry: the name and a modifier number.
struct CursesName {
  std::string_view prefix;
  DosKey key;
};

constexpr CursesName kCursesNames[] = {
    {"kUP", Extended(scan::kUp)},     {"kDN", Extended(scan::kDown)},
    {"kLFT", Extended(scan::kLeft)},  {"kRIT", Extended(scan::kRight)},
    {"kHOM", Extended(scan::kHome)},  {"kEND", Extended(scan::kEnd)},
    {"kPRV", Extended(scan::kPgUp)},  {"kNXT", Extended(scan::kPgDn)},
    {"kIC", Extended(scan::kInsert)}, {"kDC", Extended(scan::kDelete)},
};

/// A sequence that has not ended within this many bytes is dropped.
constexpr std::size_t kLongestSequence = 16;

/// Parameter and intermediate bytes of a control sequence, and its final byte.
bool IsParameter(std::uint8_t b) { return b >= 0x20 && b <= 0x3F; }
bool IsFinal(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

DosKey Lookup(std::string_view afterEsc) {
  for (const Sequence& sequence : kSequences) {
    if (sequence.afterEsc == afterEsc) return sequence.key;
  }
  return {};
}

/// A sequence without its modifier parameters: "[1;5A" is "[A", "[5;2~" and rxvt's "[5^"
/// are "[5~", "O2P" is "OP". Sequences with other parameters ("[?1;2c", "[12;40R") are
/// answers of the terminal, not keys, and stay as they are.
std::string WithoutModifiers(std::string_view s) {
  if (s.size() < 3) return std::string(s);
  const char final = s.back();
  const std::string_view parameters = s.substr(1, s.size() - 2);
  for (char c : parameters) {
    if (!IsDigit(c) && c != ';') return std::string(s);
  }
  if (s[0] == 'O') return std::string("O") + final;
  if (final == '~' || final == '^' || final == '$' || final == '@') {
    return "[" + std::string(parameters.substr(0, parameters.find(';'))) + "~";
  }
  if (parameters.substr(0, 2) == "1;") return std::string("[") + final;
  return std::string(s);
}

void Append(DosKey key, std::vector<std::uint8_t>* keys) {
  if (!key.IsKey()) return;
  keys->push_back(key.ch);
  if (key.ch == 0) keys->push_back(key.scan);
}

}  // namespace

DosKey KeyOfSequence(std::string_view afterEsc) {
  const DosKey key = Lookup(afterEsc);
  return key.IsKey() ? key : Lookup(WithoutModifiers(afterEsc));
}

DosKey KeyOfCursesCode(int code, std::string_view name) {
  for (const CursesKey& entry : kCursesKeys) {
    if (entry.code == code) return entry.key;
  }
  if (code <= KEY_MAX) return {};
  for (const CursesName& entry : kCursesNames) {
    if (name.size() <= entry.prefix.size() || name.substr(0, entry.prefix.size()) != entry.prefix) {
      continue;
    }
    const std::string_view modifier = name.substr(entry.prefix.size());
    if (modifier.find_first_not_of("0123456789") == std::string_view::npos) return entry.key;
  }
  return {};
}

void KeyDecoder::Feed(std::string_view bytes, std::vector<std::uint8_t>* keys) {
  for (char c : bytes) FeedByte(static_cast<std::uint8_t>(c), keys);
}

void KeyDecoder::FeedCharacter(char32_t ch, std::vector<std::uint8_t>* keys) {
  if (ch == '\n') ch = kKeyEnter;
  if (ch < 0x80) return FeedByte(static_cast<std::uint8_t>(ch), keys);
  const int cp437 = Cp437OfUnicode(ch);
  if (cp437 > 0) FeedByte(static_cast<std::uint8_t>(cp437), keys);
}

void KeyDecoder::FeedKeyCode(int code, std::string_view name, std::vector<std::uint8_t>* keys) {
  Flush(keys);
  Append(KeyOfCursesCode(code, name), keys);
}

void KeyDecoder::Flush(std::vector<std::uint8_t>* keys) {
  switch (state_) {
    case State::kGround:
      return;
    case State::kAfterNul:
      keys->push_back(0);
      break;
    default:
      keys->push_back(kKeyEsc);
      for (char c : pending_) keys->push_back(static_cast<std::uint8_t>(c));
      break;
  }
  state_ = State::kGround;
  pending_.clear();
}

void KeyDecoder::FeedByte(std::uint8_t byte, std::vector<std::uint8_t>* keys) {
  switch (state_) {
    case State::kGround:
      return GroundByte(byte, keys);
    case State::kAfterNul:
      // 0 and the next byte are an extended key already in DOS form.
      state_ = State::kGround;
      keys->push_back(0);
      keys->push_back(byte);
      return;
    case State::kAfterEsc:
      if (byte == '[' || byte == 'O') {
        state_ = byte == '[' ? State::kCsi : State::kSs3;
        pending_.assign(1, static_cast<char>(byte));
        return;
      }
      // Not a sequence: the Esc key, then this byte on its own.
      state_ = State::kGround;
      keys->push_back(kKeyEsc);
      return FeedByte(byte, keys);
    case State::kCsi:
      return CsiByte(byte, keys);
    case State::kSs3:
      return Ss3Byte(byte, keys);
    case State::kLinuxFunction:
      return End(byte, keys);
  }
}

void KeyDecoder::GroundByte(std::uint8_t byte, std::vector<std::uint8_t>* keys) {
  if (byte == kKeyEsc) {
    state_ = State::kAfterEsc;
    pending_.clear();
  } else if (byte == 0) {
    if (nul_ == Nul::kExtendedLead) state_ = State::kAfterNul;
  } else if (byte == 127) {
    keys->push_back(kKeyBackspace);  // what terminals send for the Backspace key
  } else {
    keys->push_back(byte);
  }
}

void KeyDecoder::CsiByte(std::uint8_t byte, std::vector<std::uint8_t>* keys) {
  if (pending_ == "[" && byte == '[') {
    state_ = State::kLinuxFunction;
    pending_.push_back('[');
  } else if (byte == '$' && IsDigit(pending_.back())) {
    // rxvt ends a shifted editing key with '$' ("[5$"), which is no final byte elsewhere.
    pending_.push_back('$');
    Complete(keys);
  } else if (IsParameter(byte)) {
    Hold(byte);
  } else {
    End(byte, keys);
  }
}

void KeyDecoder::Ss3Byte(std::uint8_t byte, std::vector<std::uint8_t>* keys) {
  if (IsDigit(static_cast<char>(byte)) || byte == ';') {
    Hold(byte);
  } else {
    End(byte, keys);
  }
}

void KeyDecoder::End(std::uint8_t byte, std::vector<std::uint8_t>* keys) {
  if (!IsFinal(byte)) return Abandon(byte, keys);
  pending_.push_back(static_cast<char>(byte));
  Complete(keys);
}

void KeyDecoder::Hold(std::uint8_t byte) {
  pending_.push_back(static_cast<char>(byte));
  if (pending_.size() < kLongestSequence) return;
  state_ = State::kGround;
  pending_.clear();
}

void KeyDecoder::Complete(std::vector<std::uint8_t>* keys) {
  Append(KeyOfSequence(pending_), keys);
  state_ = State::kGround;
  pending_.clear();
}

void KeyDecoder::Abandon(std::uint8_t byte, std::vector<std::uint8_t>* keys) {
  state_ = State::kGround;
  pending_.clear();
  FeedByte(byte, keys);
}
