// The main menu and the information screens of the interactive program.
#include "shell/main_menu.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "analyser/analyser_menu.h"
#include "calc/calculation.h"
#include "config/configuration_dialog.h"
#include "core/dospath.h"
#include "costtable/cost_table_editor.h"
#include "run/ending.h"
#include "run/run_state.h"
#include "screen/screen.h"
#include "screen/title_frame.h"

namespace {

enum MainPick : int {
  kPickInformation = 1,
  kPickConfigure,
  kPickCalculate,
  kPickEditCostFile,
  kPickAnalyser,
  kPickExit,
};

MenuSpec BuildMainMenuSpec() {
  MenuSpec menu;
  menu.title = "Dialfee";
  menu.subtitle = "M a i n   M e n u";
  const char* picks[] = {
      " Information        ", " Configure          ", " Calculate          ",
      " Edit cost file     ", " Analyser ...       ", " Exit DIALFEE       ",
  };
  for (const char* pick : picks) menu.picks[static_cast<std::size_t>(menu.pickCount++)] = pick;
  menu.columns = 1;
  menu.labels = kLabelFunctionKeys;
  menu.left = 0;
  menu.top = 7;
  menu.frame = 5;
  menu.titleFore = 15;
  menu.highlightBack = 1;
  menu.normalFore = 0;
  menu.normalBack = 7;
  menu.frameFore = 1;
  menu.margin = 8;
  menu.escAllowed = true;
  return menu;
}

struct InfoText {
  int x;
  int y;
  int fore;
  const char* text;
};

/// The fixed texts of the Information window, all on black.
constexpr InfoText kInfoTexts[] = {
    {4, 3, 14, ""},
    {4, 4, 7, "If you use this software you do"},
    {4, 5, 7, ""},
    {4, 6, 7, ""},
    {4, 7, 7, "anything. It is: "},
    {4, 9, 14, "Let me know what you miss"},
    {4, 10, 7, "Development of this software is  "},
    {4, 11, 7, "dependent of your good ideas. Let "},
    {4, 12, 7, "me know if you have a great idea "},
    {4, 13, 7, "to implement in this software."},
    {4, 15, 14, ""},
    {4, 16, 7, "Hey man, You got this software"},
    {4, 17, 7, ""},
    {4, 18, 7, ""},
    {4, 19, 7, "Read the documentation in the "},
    {4, 20, 7, "file DIALFEE.DOC before you use"},
    {4, 21, 7, "this program. "},
    {40, 3, 14, "How it works"},
    {40, 4, 7, "The cost is calculated on basis of the"},
    {40, 5, 7, "OUTBOUND.HIS file. In order to get a"},
    {40, 6, 7, "good result you MUST set the settings"},
    {40, 7, 7, "of your OUTBOUND.HIS in FDSETUP high."},
    {40, 8, 7, "Fire up your FDSETUP, and choose: "},
    {40, 9, 15, "  Mailer -> Miscellaneous ->"},
    {40, 10, 15, "   Days to keep mail history"},
    {40, 11, 7, "Now set the number of days you want"},
    {40, 12, 7, "to track for future calculations"},
    {40, 14, 14, "Contact"},
    {40, 15, 7, "Name: "},
    {46, 15, 15, "the DIALFEE maintainers"},
    {40, 16, 7, "Mail: "},
    {46, 16, 15, "see DIALFEE.DOC"},
    {40, 17, 7, "Net:  "},
    {46, 17, 15, "FidoNet netmail"},
    {40, 19, 14, "Thank you for using the software"},
    {40, 20, 7, "This is version:"},
    {57, 20, 15, kVersionText},
    {40, 21, 7, "Release date: "},
    {54, 21, 15, kReleaseDateText},
    {64, 25, 14, " Press any key "},
};

/// "FREEWARE" on row 7 from column 21, one colour per letter.
constexpr int kFreewareColours[] = {13, 14, 9, 2, 15, 11, 12, 6};
constexpr const char* kFreeware = "FREEWARE";

/// The longest text that PutCentred keeps between the frame's columns 1 and 80.
constexpr std::size_t kNoticeRoom = 77;

/// The rights notice, cut where it would reach the frame (columns 1 and 80) when centred.
std::string_view NoticeInsideFrame() {
  std::string_view notice = kRightsNotice;
  return notice.substr(0, std::min<std::size_t>(notice.size(), kNoticeRoom));
}

}  // namespace

const MenuSpec& MainMenuSpec() {
  static const MenuSpec menu = BuildMainMenuSpec();
  return menu;
}

MainMenuCalls DefaultMainMenuCalls() {
  MainMenuCalls calls;
  calls.configurationDialog = ConfigurationDialog;
  calls.calculate = [] { RunCalculation(); };
  calls.costTableEditor = CostTableViewer;
  calls.analyserMenu = [] { RunAnalyserMenu(); };
  return calls;
}

void MainMenu(const MainMenuCalls& calls) {
  DrawTitleFrame();
  int pick = TheRunState().menuPick;
  bool escaped = false;
  RunMenu(MainMenuSpec(), true, &pick, &escaped);
  if (escaped) ExitProgram();
  switch (pick) {
    case kPickInformation:
      StartupPrompt(calls);
      break;
    case kPickConfigure:
      calls.configurationDialog();
      break;
    case kPickCalculate:
      calls.calculate();
      break;
    case kPickEditCostFile:
      calls.costTableEditor();
      break;
    case kPickAnalyser:
      calls.analyserMenu();
      break;
    default:
      ExitProgram();
  }
  RestoreScreen();
}

void InformationScreen() {
  CursorOff();
  OpenWindow(1, 1, kScreenColumns, kScreenRows, 4, 0, 1);
  std::string title = CharRun(12, cp437::kHorizontalDouble);
  title += "  Information  ";
  title += CharRun(12, cp437::kHorizontalDouble);
  PutText(21, 1, 4, 0, title);
  for (const InfoText& t : kInfoTexts) PutText(t.x, t.y, t.fore, 0, t.text);
  for (int i = 0; i < 8; ++i) {
    PutText(21 + i, 7, kFreewareColours[i], 0, std::string(1, kFreeware[i]));
  }
  PutCentred(23, 11, 0, NoticeInsideFrame());
  MoveCursor(78, 24);
  WaitForKey();
  CloseWindow();
}

void StartupPrompt(const MainMenuCalls& calls) {
  InformationScreen();
  if (FileExists(kConfigFileName)) return;
  FlushKeys();
  DrawTitleFrame();
  OpenWindow(20, 9, 60, 13, 15, 4, 1);
  FlushKeys();
  PutCentred(9, 15, 4, " Running Configuration ");
  PutCentred(11, 15, 4, " Press any key to run Configuration ");
  WaitForKey();
  FlushKeys();
  calls.configurationDialog();
  CloseWindow();
}
