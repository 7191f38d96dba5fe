// The clock and the waits of the door's time.
#include "core/clock.h"

#include "core/os.h"

ClockReading ReadClock() { return Os().time->Now(); }

void Delay(int ms) { Os().time->Delay(ms); }
