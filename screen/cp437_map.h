// The PC character set (code page 437) as Unicode, and as plain ASCII stand-ins where the
// locale cannot show Unicode, for the terminal and the closing text.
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

/// An ASCII character that stands in for every CP437 byte: lines as "-", "=", "|" and "+",
/// shades and blocks as ":", "#", "_" and "-", accented letters as their base letter; never
/// a blank for a visible glyph.
extern const char kCp437ToAscii[256];
/// True when the locale of the environment (LC_ALL, LC_CTYPE, LANG) encodes text as UTF-8.
bool LocaleIsUtf8();
/// Appends a CP437 byte as UTF-8, or as its ASCII stand-in when utf8 is false.
inline void AppendCp437(std::uint8_t ch, bool utf8, std::string* out) {
  if (utf8) {
    AppendCp437AsUtf8(ch, out);
  } else {
    out->push_back(kCp437ToAscii[ch]);
  }
}
