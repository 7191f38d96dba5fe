// The one clock of the program and the program's waits; both are replaced in tests.
#pragma once

#include <functional>

struct ClockReading {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

/// Local date and time now.
ClockReading ReadClock();
/// Waits ms milliseconds.
void Delay(int ms);

/// Replace the clock (an empty function restores the system clock).
void SetClockForTest(std::function<ClockReading()> clock);
/// Replace the waits, e.g. to record them (an empty function restores real waits).
void SetDelayForTest(std::function<void(int)> delay);
