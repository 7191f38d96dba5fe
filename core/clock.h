// The one clock of the program and its waits, read through the door (core/os.h).
#pragma once

#include "core/clock_reading.h"

/// Local date and time now.
ClockReading ReadClock();
/// Waits ms milliseconds.
void Delay(int ms);
