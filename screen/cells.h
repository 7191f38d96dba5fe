// The cells of the 80 x 25 screen and the mouse events: the data that the screen (screen.h)
// and the backends that show it (backend.h) both need.
#pragma once

#include <cstdint>

#include "screen/colours.h"

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t fore = kLightGrey;  ///< 0-15
  std::uint8_t back = kBlack;      ///< 0-7
  bool blink = false;
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct MouseEvent {
  enum Kind { kLeftButton, kRightButton, kMove, kWheelUp, kWheelDown } kind = kMove;
  int row = 0;     ///< screen row of the pointer (1-25 on the screen)
  int column = 0;  ///< screen column of the pointer (1-80 on the screen; 0 not known)
};
