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

// Shows the last screen of a run and ends the program with status 0. ExitProgram picks a banner by
// the switch word and adds the age lines for years after 2001, while HaltNoConfig shows its own
// notice and waits. The weekday test relies on Weekday giving 4 for a Friday.
constexpr int kFriday = 4;

void ClosingBanner(std::string_view message, int fore) {
  PutText(1, 1, kLightCyan, kBlack, RightsNotice());
  PutText(1, 2, fore, kBlack, message);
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
  SetConsoleColours(kLightGrey, kBlack);
  ClearScreen();
  // Must come before the banner tests: on a Friday the word is rewritten, so the NOSCREEN banner
  // shows and the FRIDAY one does not.
  if (state.switchWord == "FRIDAY" &&
      Weekday(state.today.day, state.today.month, state.today.year) == kFriday) {
    state.switchWord = "NOSCREEN";
  }
  if (state.switchWord == "NOSCREEN") {
    ClosingBanner("Results have been produced. Read your mail or look in FDRESULT.TXT", kYellow);
  }
  if (state.switchWord == "FRIDAY") ClosingBanner("It is not Friday today", kLightRed);
  // These lines start at the cursor, which a banner has left on row 3.
  if (state.today.year > 2001) AgeLines();
  CursorOn();
  EndProcess(0);
}

void HaltNoConfig() {
  SetConsoleColours(kLightGrey, kBlack);
  ClearScreen();
  PutText(1, 1, Blinking(kLightRed), kBlack, "Program is halted");
  PutText(1, 2, kLightCyan, kBlack, "Unable to run DIALFEE in NOSCREEN mode - DIALFEE.CFG missing");
  PutText(1, 3, kCyan, kBlack, "Run DIALFEE without the NOSCREEN option and run Configuration");
  // Brings the notice to the screen before the wait; otherwise it might not be seen during the two
  // seconds.
  RefreshNow();
  Delay(2000);
  MoveCursor(1, 3);
  CursorOn();
  EndProcess(0);
}
