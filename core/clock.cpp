// The system clock and real waits, each replaceable for tests.
#include "core/clock.h"

#include <sys/time.h>
#include <time.h>

#include <utility>

namespace {

// Reads the local time and waits, unless a test has put a function in place of either. Each
// replacement sits in a function-local static, empty at first; ReadClock and Delay look there on
// every call and fall back to the system when it is empty.
std::function<ClockReading()>& ClockSeam() {
  static std::function<ClockReading()> seam;
  return seam;
}

std::function<void(int)>& DelaySeam() {
  static std::function<void(int)> seam;
  return seam;
}

ClockReading SystemClock() {
  struct timeval now {};
  gettimeofday(&now, nullptr);
  struct tm local {};
  localtime_r(&now.tv_sec, &local);
  ClockReading reading;
  reading.year = local.tm_year + 1900;
  reading.month = local.tm_mon + 1;
  reading.day = local.tm_mday;
  reading.hour = local.tm_hour;
  reading.minute = local.tm_min;
  // A leap second can give 60.
  reading.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  reading.hundredths = static_cast<int>(now.tv_usec / 10000);
  return reading;
}

}  // namespace

ClockReading ReadClock() {
  if (ClockSeam()) return ClockSeam()();
  return SystemClock();
}

void Delay(int ms) {
  if (DelaySeam()) {
    DelaySeam()(ms);
    return;
  }
  if (ms <= 0) return;
  struct timespec wait {};
  wait.tv_sec = ms / 1000;
  wait.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  // A signal ends nanosleep early and leaves the rest in wait, so the loop sleeps on for just
  // that.
  while (nanosleep(&wait, &wait) != 0) {
  }
}

void SetClockForTest(std::function<ClockReading()> clock) { ClockSeam() = std::move(clock); }
void SetDelayForTest(std::function<void(int)> delay) { DelaySeam() = std::move(delay); }
