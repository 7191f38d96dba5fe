// Helpers for unit and screen tests: a headless screen with scripted keys, a fixed clock,
// recorded waits and sounds, a process end that becomes a catchable value, and a temporary
// current directory.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "screen/screen.h"
#include "tests/fakes/fake_os.h"
#include "tests/support/temp_dir.h"

/// The fakes of the operating system that the tests hand to the process; fresh after each
/// reset. A test puts its own call in place of one (TestOs().files.write = ...).
FakeOs& TestOs();

/// The process back to its start: fresh fakes of the operating system handed in (each
/// passing to the real call, the exit throwing ProcessExit), no backend and a cleared screen,
/// no end hook and no closing messages, a missing print command not yet named, the
/// hand-overs' start values, no cost table index, lock or open message, a fresh run state and
/// settings and LINEJOIN's configuration. Every fixture calls it in SetUp and TearDown.
void ResetProcessStateForTest();

/// The clock reading of a date and time (no hundredths).
inline ClockReading ClockAt(int year, int month, int day, int hour = 12, int minute = 0,
                            int second = 0) {
  return ClockReading{year, month, day, hour, minute, second, 0};
}

/// Runs f and returns the status it ended the process with, or -1 when it returned.
int ExitStatusOf(const std::function<void()>& f);

/// Runs body in a child process that ends with body's result as its status (or by a
/// signal), with no core file; returns the wait status.
int InChild(const std::function<int()>& body);

/// Runs f with the calling thread bound to the first processor of its affinity mask, so that
/// the run (and a program it starts) may use one processor only (UsableProcessors) and every
/// pass stays on one thread; the mask is given back afterwards.
void OnOneProcessor(const std::function<void()>& f);

/// text (CP437) as UTF-8 by the C library's own converter, for comparison; a note in
/// parentheses when there is no such converter or the text does not convert.
std::string IconvCp437ToUtf8(const std::string& text);

/// The descriptors the block reads come from while it lives, on any thread: more than one
/// for a file cut into parts read side by side. It puts its call in place of the fake read
/// and takes it away again.
class ReadDescriptors {
 public:
  ReadDescriptors();
  ~ReadDescriptors();
  ReadDescriptors(const ReadDescriptors&) = delete;
  ReadDescriptors& operator=(const ReadDescriptors&) = delete;
  std::size_t count();
  void clear();

 private:
  std::mutex lock_;
  std::set<int> descriptors_;
};

/// Base fixture: the process state reset, then a headless screen, a fixed clock (5 March
/// 1998 12:00:00), waits and sounds recorded, the exit throwing ProcessExit, and a
/// temporary current directory. TearDown resets the process state again.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Queues key bytes; "\0H" style pairs for extended keys (use Ext()).
  void Keys(std::string_view bytes);
  static std::string Ext(int scanCode);
  /// Ends the key script: a wait for a key after it ends the run (status 1).
  std::size_t KeysLeft() const;

  std::string Row(int y) const;  ///< the 80 characters of row y
  std::string Text(int x, int y, int length) const;
  int Fore(int x, int y) const;
  int Back(int x, int y) const;
  bool Blink(int x, int y) const;

  void SetClock(int year, int month, int day, int hour = 12, int minute = 0, int second = 0);

  std::vector<int> delays;                  ///< every Delay(ms) made
  std::vector<std::pair<int, int>> sounds;  ///< every Sound(hz, ms) made
  std::unique_ptr<TempDir> dir;
  ClockReading clock;
};
