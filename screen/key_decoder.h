// Turns what a terminal sends into DOS keys: ordinary bytes stay, the escape sequences of
// the common terminals and the key codes of curses become 0 and a scan code, a lone ESC is
// the Esc key, and any other complete escape sequence is dropped whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// A DOS key: a character, or ch 0 and a scan code; both 0 for no key.
struct DosKey {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;
  bool IsKey() const { return ch != 0 || scan != 0; }
  friend bool operator==(const DosKey&, const DosKey&) = default;
};

class KeyDecoder {
 public:
  /// What a NUL byte stands for: the lead of a key already in DOS form (a scripted input
  /// writes 0 and the scan code), or no key at all (a terminal sends it for Ctrl-Space).
  enum class Nul { kExtendedLead, kNoKey };
  explicit KeyDecoder(Nul nul = Nul::kExtendedLead) : nul_(nul) {}

  /// Decodes bytes; complete keys are appended to keys, an unfinished sequence is held.
  void Feed(std::string_view bytes, std::vector<std::uint8_t>* keys);
  /// A character as a wide-character terminal reads it: line feed is Enter, a character
  /// beyond ASCII its CP437 byte (nothing when CP437 has none).
  void FeedCharacter(char32_t ch, std::vector<std::uint8_t>* keys);
  /// A curses key code (KEY_UP, KEY_F(1), ...) with curses' name for it (needed only for the
  /// codes beyond the standard ones, such as "kUP5" for Ctrl-Up); what is held ends first.
  void FeedKeyCode(int code, std::string_view name, std::vector<std::uint8_t>* keys);
  /// No more bytes are coming now: what is held is typed keys (a lone ESC is Esc).
  void Flush(std::vector<std::uint8_t>* keys);
  /// True while an ESC or part of a sequence is held.
  bool Holding() const { return state_ != State::kGround; }
  /// True while more than a lone ESC is held: a sequence has begun.
  bool HoldingSequence() const {
    return state_ == State::kCsi || state_ == State::kSs3 || state_ == State::kLinuxFunction;
  }

 private:
  enum class State { kGround, kAfterEsc, kCsi, kSs3, kLinuxFunction, kAfterNul };
  void FeedByte(std::uint8_t byte, std::vector<std::uint8_t>* keys);
  void GroundByte(std::uint8_t byte, std::vector<std::uint8_t>* keys);
  void CsiByte(std::uint8_t byte, std::vector<std::uint8_t>* keys);
  void Ss3Byte(std::uint8_t byte, std::vector<std::uint8_t>* keys);
  /// Adds a byte to the held sequence; a sequence that grows too long is dropped.
  void Hold(std::uint8_t byte);
  /// A final byte completes the held sequence; any other byte abandons it.
  void End(std::uint8_t byte, std::vector<std::uint8_t>* keys);
  /// The held sequence is complete: its key, if it has one, is appended.
  void Complete(std::vector<std::uint8_t>* keys);
  /// The held sequence cannot go on: it is dropped and byte is read on its own.
  void Abandon(std::uint8_t byte, std::vector<std::uint8_t>* keys);

  Nul nul_;
  State state_ = State::kGround;
  std::string pending_;  ///< the bytes after ESC
};

/// The key of an escape sequence given without its ESC ("[A", "OP", "[11~", "[1;5A");
/// modifiers (Shift, Ctrl, Alt) are ignored. No key for a sequence that is not a key.
DosKey KeyOfSequence(std::string_view afterEsc);
/// The key of a curses key code (KEY_HOME, KEY_F(1), KEY_BACKSPACE, ...), or of a code that
/// curses made for a modified key of the terminal's entry, by its name ("kUP5", "kDC3"):
/// modifiers are ignored, as in escape sequences. No key for a code that has none.
DosKey KeyOfCursesCode(int code, std::string_view name = {});
