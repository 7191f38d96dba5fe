// The main menu and the information screens of the interactive program.
#include "shell/main_menu.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "analyser/analyser_menu.h"
#include "calc/calculation.h"
#include "config/configuration_dialog.h"
#include "core/dospath.h"
#include "core/version.h"
#include "costtable/cost_table_editor.h"
#include "run/ending.h"
#include "run/run_state.h"
#include "screen/screen.h"
#include "screen/title_frame.h"

namespace {

// Shows the main menu and the Information window, and runs whatever the user picks. MainMenu takes
// its starting pick from the shared run state, lets RunMenu change a local copy, and reaches the
// work behind four of the picks through the MainMenuCalls it was given. The Information pick goes
// through StartupPrompt, which leads on to the configuration dialog when the configuration file is
// not found. InformationScreen leaves its key unread, so whoever runs after it has to flush the
// keyboard first.
MenuSpec BuildMainMenuSpec() {
  return LeftMenuSpec("Dialfee", "M a i n   M e n u",
                      {" Information        ", " Configure          ", " Calculate          ",
                       " Edit cost file     ", " Analyser ...       ", " Exit DIALFEE       "},
                      kBlack, kLightGrey, kBlue, 8);
}

// One piece of text at a column and row counted from 1. A label and its value are separate entries
// because each has one colour: "Name: " starts in column 40 and takes six columns, so its value
// starts in column 46. Rewording a label means moving its value too.
struct InfoText {
  int x;
  int y;
  int fore;
  // Not owned; the table is constexpr, so the pointer must refer to static storage.
  const char* text;
};

/// The fixed texts of the Information window, all on black.
constexpr InfoText kInfoTexts[] = {
    {4, 3, kYellow, ""},
    {4, 4, kLightGrey, "If you use this software you do"},
    {4, 5, kLightGrey, ""},
    {4, 6, kLightGrey, ""},
    {4, 7, kLightGrey, "anything. It is: "},
    {4, 9, kYellow, "Let me know what you miss"},
    {4, 10, kLightGrey, "Development of this software is  "},
    {4, 11, kLightGrey, "dependent of your good ideas. Let "},
    {4, 12, kLightGrey, "me know if you have a great idea "},
    {4, 13, kLightGrey, "to implement in this software."},
    {4, 15, kYellow, ""},
    {4, 16, kLightGrey, "Hey man, You got this software"},
    {4, 17, kLightGrey, ""},
    {4, 18, kLightGrey, ""},
    {4, 19, kLightGrey, "Read the documentation in the "},
    {4, 20, kLightGrey, "file DIALFEE.DOC before you use"},
    {4, 21, kLightGrey, "this program. "},
    {40, 3, kYellow, "How it works"},
    {40, 4, kLightGrey, "The cost is calculated on basis of the"},
    {40, 5, kLightGrey, "OUTBOUND.HIS file. In order to get a"},
    {40, 6, kLightGrey, "good result you MUST set the settings"},
    {40, 7, kLightGrey, "of your OUTBOUND.HIS in FDSETUP high."},
    {40, 8, kLightGrey, "Fire up your FDSETUP, and choose: "},
    {40, 9, kWhite, "  Mailer -> Miscellaneous ->"},
    {40, 10, kWhite, "   Days to keep mail history"},
    {40, 11, kLightGrey, "Now set the number of days you want"},
    {40, 12, kLightGrey, "to track for future calculations"},
    {40, 14, kYellow, "Contact"},
    {40, 15, kLightGrey, "Name: "},
    {46, 15, kWhite, "the DIALFEE maintainers"},
    {40, 16, kLightGrey, "Mail: "},
    {46, 16, kWhite, "see DIALFEE.DOC"},
    {40, 17, kLightGrey, "Net:  "},
    {46, 17, kWhite, "FidoNet netmail"},
    {40, 19, kYellow, "Thank you for using the software"},
    {40, 20, kLightGrey, "This is version:"},
    {57, 20, kWhite, kVersionText},
    {40, 21, kLightGrey, "Release date: "},
    {54, 21, kWhite, kReleaseDateText},
    {64, 25, kYellow, " Press any key "},
};

/// "FREEWARE" on row 7 from column 21, one colour per letter.
constexpr int kFreewareColours[] = {kLightMagenta, kYellow,    kLightBlue, kGreen,
                                    kWhite,        kLightCyan, kLightRed,  kBrown};
// Paired letter by letter with kFreewareColours; the drawing loop counts to a fixed 8, so word,
// colours and loop bound have to change together.
constexpr const char* kFreeware = "FREEWARE";

/// The longest text that PutCentred keeps between the frame's columns 1 and 80.
constexpr std::size_t kNoticeRoom = 77;

/// The rights notice, cut where it would reach the frame (columns 1 and 80) when centred.
std::string NoticeInsideFrame() {
  // The cut counts bytes from the front: a notice of 90 bytes keeps its first 77, one of 60 comes
  // through whole.
  const std::string notice = RightsNotice();
  return notice.substr(0, std::min<std::size_t>(notice.size(), kNoticeRoom));
}

}  // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid
// between passes of the menu.
const MenuSpec& MainMenuSpec() {
  static const MenuSpec menu = BuildMainMenuSpec();
  return menu;
}

// Fills all four slots, since calling an empty std::function throws std::bad_function_call; a
// caller that passes its own set must fill each slot its picks can reach.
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
  // A copy, so the choice made in RunMenu does not change the run state by itself.
  int pick = TheRunState().menuPick;
  bool escaped = false;
  RunMenu(MainMenuSpec(), true, &pick, &escaped);
  // Tested before the switch, so that the value left in pick is not carried out after Esc.
  if (escaped) ExitProgram();
  switch (pick) {
    case kMainInformation:
      StartupPrompt(calls);
      break;
    case kMainConfigure:
      calls.configurationDialog();
      break;
    case kMainCalculate:
      calls.calculate();
      break;
    case kMainEditCostFile:
      calls.costTableEditor();
      break;
    case kMainAnalyser:
      calls.analyserMenu();
      break;
    // Takes the Exit pick along with any value that has no case above.
    default:
      ExitProgram();
  }
  RestoreScreen();
}

void InformationScreen() {
  CursorOff();
  OpenWindow(1, 1, kScreenColumns, kScreenRows, kRed, kBlack, kSingleFrame);
  std::string title = CharRun(12, cp437::kHorizontalDouble);
  title += "  Information  ";
  title += CharRun(12, cp437::kHorizontalDouble);
  PutText(21, 1, kRed, kBlack, title);
  for (const InfoText& t : kInfoTexts) PutText(t.x, t.y, t.fore, kBlack, t.text);
  // The text before it on this row, "anything. It is: ", takes 17 columns from column 4, so the
  // first letter lands in column 21 and the last in column 28.
  for (int i = 0; i < 8; ++i) {
    PutText(21 + i, 7, kFreewareColours[i], kBlack, std::string(1, kFreeware[i]));
  }
  PutCentred(23, kLightCyan, kBlack, NoticeInsideFrame());
  MoveCursor(78, 24);
  WaitForKey();
  CloseWindow();
}

void StartupPrompt(const MainMenuCalls& calls) {
  InformationScreen();
  // On this early return the key that ended the Information window is still waiting, and the
  // caller has to discard it.
  if (FileExists(kConfigFileName)) return;
  // Without this the key left by InformationScreen would satisfy the WaitForKey below at once, and
  // the prompt would pass unseen.
  FlushKeys();
  DrawTitleFrame();
  OpenWindow(20, 9, 60, 13, kWhite, kRed, kSingleFrame);
  FlushKeys();
  PutCentred(9, kWhite, kRed, " Running Configuration ");
  PutCentred(11, kWhite, kRed, " Press any key to run Configuration ");
  WaitForKey();
  // WaitForKey leaves the key in place here too; dropping it keeps it from becoming the first
  // input of the configuration dialog.
  FlushKeys();
  calls.configurationDialog();
  CloseWindow();
}
