// Edit fields: the prompt in white on black, then the field in black on light grey with the
// value padded by character 250. Enter accepts; Esc keeps the old value. The first character
// typed over an offered value starts a new value; a cursor key, Home, End, Backspace or
// Delete first edits the shown value instead. A field that opens again on what the user
// typed (after a refusal) edits that text with every key. Each returns true when the value
// was accepted with Enter (false on Esc).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// What a field opens on, which decides what the first character typed does.
enum class FieldOpening {
  kOffered,  ///< a value offered or stored: the first character typed replaces it
  kTyped,    ///< what the user typed before and the caller refused: typing edits it
};

/// A text of at most width characters.
bool AskText(int x, int y, int width, std::string_view prompt, std::string* s,
             FieldOpening opening = FieldOpening::kOffered);
/// Shows text in a field at x, y as the fields show a value (for a value its caller changed).
void ShowFieldText(int x, int y, int width, std::string_view text);
/// Y or N ends the field at once; Enter keeps the shown answer.
bool AskYesNo(int x, int y, std::string_view prompt, bool* b);
/// A whole number lo to hi. hi 0 means 65535; then, when lo >= hi, lo becomes 0. Digits,
/// signs and "." may be typed; a text that is no whole number gets the invalid-number
/// message, a number outside lo..hi the range message, both on the row below the field
/// (above it on row 25) until a key; the field then opens again on the text typed. An
/// emptied or unchanged field keeps the old value.
bool AskWord(int x, int y, int width, std::string_view prompt, long lo, long hi, std::uint16_t* w);
/// A real shown with 2 decimals (zero shown empty), checked as AskWord checks; a comma typed
/// is taken (and shown) as the decimal point. hi 0 means 99999999; then, when
/// lo >= hi, lo becomes -99999999; the field is one column wider when lo < 0. The range
/// message shows lo and hi with the fewest decimals that give their value. An emptied or
/// unchanged field keeps the old value (unrounded).
bool AskReal(int x, int y, int width, std::string_view prompt, double lo, double hi, double* r);
/// A time of day in hours.minutes, asked as AskReal asks a real; a colon typed is taken (and
/// shown) as the decimal point too, so a clock time 19:30 is 19.30.
bool AskTimeOfDay(int x, int y, int width, std::string_view prompt, double lo, double hi,
                  double* r);
/// Words split by blanks, side by side one blank apart, or one per row below the first
/// after a leading "^"; the arrows, Tab and space move (wrapping); *pick counts from 1 and
/// follows the highlight, Esc too.
bool AskChoice(int x, int y, std::string_view prompt, std::string_view words, int* pick);
