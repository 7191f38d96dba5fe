// The PC character set (code page 437) as Unicode, for the terminal and the closing text.
#pragma once

#include <cstdint>
#include <string>

/// Unicode code point of every CP437 byte; 0 shows as a blank, 1-31 and 127 as the glyphs a
/// PC screen shows for them.
extern const char16_t kCp437ToUnicode[256];

/// Appends the UTF-8 form of a code point.
void AppendUtf8(char32_t codePoint, std::string* out);
/// Appends the UTF-8 form of a CP437 byte.
inline void AppendCp437AsUtf8(std::uint8_t ch, std::string* out) {
  AppendUtf8(kCp437ToUnicode[ch], out);
}
/// The CP437 byte that shows a code point, or -1 when the character set has none.
int Cp437OfUnicode(char32_t codePoint);
