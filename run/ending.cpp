// The closing screens of a DIALFEE run.
#include "run/ending.h"

#include <string>

#include "core/calendar.h"
#include "core/clock.h"
#include "core/process.h"
#include "core/version.h"
#include "run/run_state.h"
#include "screen/screen.h"

namespace {

constexpr int kFriday = 4;

void ClosingBanner(std::string_view message, int fore) {
  PutText(1, 1, 11, 0, RightsNotice());
  PutText(1, 2, fore, 0, message);
  MoveCursor(1, 3);
}

void AgeLines() {
  const std::string square(1, static_cast<char>(cp437::kSmallSquare));
  ConsoleWriteLine("  Thank You - for using my program so long time.... ");
  ConsoleWriteLine(square + " Your version of DIALFEE is getting older.");
  ConsoleWriteLine(square + " Why not look for a newer version? (-;");
  ConsoleWriteLine(square + " Version number: " + kVersionText);
  ConsoleWriteLine(square + " Release date was: " + kReleaseDateText);
}

}  // namespace

void ExitProgram() {
  RunState& state = TheRunState();
  CursorOn();
  SetConsoleColours(7, 0);
  ClearScreen();
  if (state.switchWord == "FRIDAY" &&
      Weekday(state.today.day, state.today.month, state.today.year) == kFriday) {
    state.switchWord = "NOSCREEN";
  }
  if (state.switchWord == "NOSCREEN") {
    ClosingBanner("Results have been produced. Read your mail or look in FDRESULT.TXT", 14);
  }
  if (state.switchWord == "FRIDAY") ClosingBanner("It is not Friday today", 12);
  if (state.today.year > 2001) AgeLines();
  CursorOn();
  EndProcess(0);
}

void HaltNoConfig() {
  SetConsoleColours(7, 0);
  ClearScreen();
  PutText(1, 1, 140, 0, "Program is halted");
  PutText(1, 2, 11, 0, "Unable to run DIALFEE in NOSCREEN mode - DIALFEE.CFG missing");
  PutText(1, 3, 3, 0, "Run DIALFEE without the NOSCREEN option and run Configuration");
  RefreshNow();
  Delay(2000);
  MoveCursor(1, 3);
  CursorOn();
  EndProcess(0);
}
