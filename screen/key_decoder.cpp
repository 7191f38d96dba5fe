// The escape-sequence table and the decoder that uses it.
#include "screen/key_decoder.h"

#include "screen/screen.h"

namespace {

struct Sequence {
  std::string_view afterEsc;
  int scan;
};

// xterm, vt100/vt220, rxvt and the Linux console.
constexpr Sequence kSequences[] = {
    {"[A", scan::kUp},    {"[B", scan::kDown},  {"[C", scan::kRight}, {"[D", scan::kLeft},
    {"OA", scan::kUp},    {"OB", scan::kDown},  {"OC", scan::kRight}, {"OD", scan::kLeft},
    {"[H", scan::kHome},  {"[F", scan::kEnd},   {"OH", scan::kHome},  {"OF", scan::kEnd},
    {"[1~", scan::kHome}, {"[4~", scan::kEnd},  {"[7~", scan::kHome}, {"[8~", scan::kEnd},
    {"[5~", scan::kPgUp}, {"[6~", scan::kPgDn}, {"[2~", kScanInsert}, {"[3~", kScanDelete},
    {"OP", scan::kF1},    {"OQ", scan::kF2},    {"OR", scan::kF3},    {"OS", scan::kF4},
    {"[11~", scan::kF1},  {"[12~", scan::kF2},  {"[13~", scan::kF3},  {"[14~", scan::kF4},
    {"[15~", scan::kF5},  {"[17~", scan::kF6},  {"[18~", scan::kF7},  {"[19~", scan::kF8},
    {"[20~", scan::kF9},  {"[21~", scan::kF10}, {"[[A", scan::kF1},   {"[[B", scan::kF2},
    {"[[C", scan::kF3},   {"[[D", scan::kF4},   {"[[E", scan::kF5},
};

constexpr std::size_t kLongestSequence = 16;

bool IsPrefixOfSequence(std::string_view s) {
  for (const Sequence& sequence : kSequences) {
    if (sequence.afterEsc.size() > s.size() && sequence.afterEsc.substr(0, s.size()) == s) {
      return true;
    }
  }
  return false;
}

bool IsParameter(std::uint8_t b) { return b >= 0x20 && b <= 0x3F; }
bool IsFinal(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

/// A control sequence with modifiers ("[1;5A", "[5;2~") as the same key without them.
std::string WithoutModifiers(std::string_view s) {
  const std::size_t semicolon = s.find(';');
  if (semicolon == std::string_view::npos) return std::string(s);
  std::string plain(s.substr(0, semicolon));
  if (plain == "[1" && s.back() != '~') plain = "[";
  plain.push_back(s.back());
  return plain;
}

}  // namespace

int ScanCodeOfSequence(std::string_view afterEsc) {
  for (const Sequence& sequence : kSequences) {
    if (sequence.afterEsc == afterEsc) return sequence.scan;
  }
  return 0;
}

void KeyDecoder::Feed(std::string_view bytes, std::vector<std::uint8_t>* keys) {
  for (char c : bytes) FeedByte(static_cast<std::uint8_t>(c), keys);
}

void KeyDecoder::Flush(std::vector<std::uint8_t>* keys) {
  if (afterNul_) {
    afterNul_ = false;
    keys->push_back(0);
  }
  if (!inSequence_) return;
  inSequence_ = false;
  keys->push_back(kKeyEsc);
  for (char c : pending_) keys->push_back(static_cast<std::uint8_t>(c));
  pending_.clear();
}

void KeyDecoder::FeedByte(std::uint8_t byte, std::vector<std::uint8_t>* keys) {
  if (afterNul_) {
    // 0 and the next byte are an extended key already in DOS form.
    afterNul_ = false;
    keys->push_back(0);
    keys->push_back(byte);
  } else if (inSequence_) {
    SequenceByte(byte, keys);
  } else if (byte == kKeyEsc) {
    inSequence_ = true;
    pending_.clear();
  } else if (byte == 0) {
    afterNul_ = true;
  } else if (byte == 127) {
    keys->push_back(kKeyBackspace);  // what terminals send for the Backspace key
  } else {
    keys->push_back(byte);
  }
}

void KeyDecoder::SequenceByte(std::uint8_t byte, std::vector<std::uint8_t>* keys) {
  if (pending_.empty() && byte != '[' && byte != 'O') {
    // Not a sequence: the Esc key, then this byte on its own.
    inSequence_ = false;
    keys->push_back(kKeyEsc);
    FeedByte(byte, keys);
    return;
  }
  pending_.push_back(static_cast<char>(byte));
  if (const int scan = ScanCodeOfSequence(pending_)) {
    keys->push_back(0);
    keys->push_back(static_cast<std::uint8_t>(scan));
    inSequence_ = false;
    return;
  }
  if (IsPrefixOfSequence(pending_)) return;
  bool complete = true;  // an unknown sequence is dropped whole
  if (pending_[0] == '[' && pending_.size() > 1 && !(pending_[1] == '[' && pending_.size() == 3)) {
    if (IsFinal(byte)) {
      if (const int scan = ScanCodeOfSequence(WithoutModifiers(pending_))) {
        keys->push_back(0);
        keys->push_back(static_cast<std::uint8_t>(scan));
      }
    } else if (IsParameter(byte) && pending_.size() < kLongestSequence) {
      complete = false;
    } else if (!IsParameter(byte)) {
      // A byte that cannot be part of the sequence starts over on its own.
      inSequence_ = false;
      pending_.clear();
      FeedByte(byte, keys);
      return;
    }
  }
  if (complete) {
    inSequence_ = false;
    pending_.clear();
  }
}
