// Turns the bytes a terminal sends into DOS keys: ordinary bytes stay, the escape sequences
// of the common terminals become 0 and a scan code, a lone ESC is the Esc key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class KeyDecoder {
 public:
  /// Decodes bytes; complete keys are appended to keys, an unfinished sequence is held.
  void Feed(std::string_view bytes, std::vector<std::uint8_t>* keys);
  /// No more bytes are coming now: what is held is typed keys (a lone ESC is Esc).
  void Flush(std::vector<std::uint8_t>* keys);
  /// True while part of a sequence is held.
  bool Holding() const { return inSequence_ || afterNul_; }

 private:
  void FeedByte(std::uint8_t byte, std::vector<std::uint8_t>* keys);
  void SequenceByte(std::uint8_t byte, std::vector<std::uint8_t>* keys);
  bool inSequence_ = false;
  bool afterNul_ = false;
  std::string pending_;  ///< the bytes after ESC
};

/// Scan code of an escape sequence given without its ESC ("[A", "OP", "[11~"), 0 if unknown.
int ScanCodeOfSequence(std::string_view afterEsc);
