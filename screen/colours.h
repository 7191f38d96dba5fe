// The 16 text colours by their numbers (foreground 0-15, background 0-7), blinking, and the
// order of the base colours that terminals use.
#pragma once

enum Colour : int {
  kBlack = 0,
  kBlue = 1,
  kGreen = 2,
  kCyan = 3,
  kRed = 4,
  kMagenta = 5,
  kBrown = 6,
  kLightGrey = 7,
  kDarkGrey = 8,
  kLightBlue = 9,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kLightMagenta = 13,
  kYellow = 14,
  kWhite = 15,
};

/// The foreground colour blinking (128 + colour).
constexpr int Blinking(int colour) { return 128 + colour; }

/// The ANSI (and curses) number 0-7 of the base colour of colour: text colours count blue
/// first, ANSI counts red first.
constexpr int AnsiColourOf(int colour) {
  constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsi[colour & 7];
}
