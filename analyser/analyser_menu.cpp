// The analyser menu over its own background, and the tools behind its picks.
#include "analyser/analyser_menu.h"

#include "analyser/busy_calls.h"
#include "analyser/hour_charts.h"
#include "analyser/recent_week.h"
#include "mailer/history_browser.h"
#include "run/run_state.h"
#include "screen/screen.h"
#include "screen/title_frame.h"

namespace {

// Runs a loop between a menu and the tool picked from it. Each turn resets the main menu's pick
// and node mode in the shared run state, redraws the background, lets the menu work on a copy of
// analyserPick and hands the result to a switch that calls the tool. Since a tool stores its own
// number in the run state, the next turn can highlight it.
MenuSpec BuildAnalyserMenuSpec() {
  return LeftMenuSpec("Dialfee", "Analyser Tools",
                      {"  Hourly Use         ", "  Daily Use           ", "  Ask Node            ",
                       "  Recent Week         ", "  Study OUTBOUND.HIS  ", "  Busy Call           ",
                       "  EXIT Analyser Tool  "},
                      kLightGrey, kRed, kCyan, 5);
}

void DrawBackground() {
  FillArea(1, 1, kScreenColumns, 24, kCyan, kBlack, cp437::kMediumShade);
  BlankArea(1, 24, kScreenColumns, 25, kLightGrey, kLightGrey);
  PutText(1, 24, kBlue, kBlack, CharRun(kScreenColumns, cp437::kHorizontalSingle));
  PutText(1, 1, kBlue, kBlack, CharRun(kScreenColumns, cp437::kHorizontalSingle));
  PutVersionLine();
}

void RunTool(int pick, const std::function<void()>& askNode) {
  switch (pick) {
    case kAnalyserHourly:
      ShowHourlyUse();
      break;
    case kAnalyserDaily:
      ShowWeekdayUse();
      break;
    case kAnalyserAskNode:
      askNode();
      break;
    case kAnalyserRecentWeek:
      ShowRecentWeek();
      break;
    case kAnalyserBrowser:
      BrowseHistory();
      break;
    case kAnalyserBusy:
      ShowBusyCalls();
      break;
    default:
      break;
  }
}

}  // namespace

const MenuSpec& AnalyserMenuSpec() {
  // Built on the first call and kept, so the returned reference stays valid for the whole run.
  static const MenuSpec menu = BuildAnalyserMenuSpec();
  return menu;
}

void RunAnalyserMenu(const std::function<void()>& askNode) {
  RunState& state = TheRunState();
  for (;;) {
    state.menuPick = kMainExit;  // the main menu highlights Exit after the analyser
    state.nodeMode = false;
    DrawBackground();
    // A local copy: moving the highlight or leaving with Esc changes this variable and not
    // analyserPick.
    int pick = state.analyserPick;
    bool escaped = false;
    RunMenu(AnalyserMenuSpec(), true, &pick, &escaped);
    MoveCursor(1, 20);
    // Tested before RunTool, so the exit pick never reaches the switch there.
    if (escaped || pick == kAnalyserExit) {
      RestoreScreen();
      return;
    }
    RunTool(pick, askNode);
    FlushKeys();
    RestoreScreen();
  }
}
