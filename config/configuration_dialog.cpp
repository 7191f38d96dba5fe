// The configuration dialog: the frame, the five screens and the ending.
#include "config/configuration_dialog.h"

#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <string>
#include <string_view>

#include "config/settings_file.h"
#include "core/dospath.h"
#include "core/file_errors.h"
#include "core/process.h"
#include "core/program_messages.h"
#include "core/version.h"
#include "run/ending.h"
#include "run/halt_reason.h"
#include "run/run_state.h"
#include "screen/fields.h"
#include "screen/screen.h"

namespace {

constexpr int kTextColumn = 7;
constexpr int kPathWidth = 30;
constexpr std::string_view kPathPrompt = "===> ";

constexpr const char* kOfferedHistoryDir = "C:\\FD\\";
constexpr const char* kOfferedLogName = "FD.LOG";
constexpr const char* kOfferedNetmailDir = "C:\\FD\\NETMAIL\\";
constexpr double kOfferedNightStart = 19.30;
constexpr double kOfferedNightEnd = 8.00;
constexpr double kOfferedNegotiationSeconds = 10;

// The order is part of the stored format: CalculationScreen saves the position counted from 0, so
// Monday is 0, Wednesday 2, Sunday 6 and "n/a" 7.
constexpr std::string_view kDayWords =
    "^Monday Tuesday Wednesday Thursday Friday Saturday Sunday n/a";

void Say(int y, std::string_view text, int fore = kLightGrey) {
  PutText(kTextColumn, y, fore, kBlack, text);
}

void DrawFrame() {
  CursorOn();
  FillArea(1, 1, kScreenColumns, kScreenRows, kLightGrey, kBlack, cp437::kLightShade);
  const std::string rule = CharRun(kScreenColumns, cp437::kHorizontalSingle);
  PutText(1, 1, kLightMagenta, kBlack, rule);
  PutText(1, kScreenRows, kLightMagenta, kBlack, rule);
  PutCentred(3, kBlack, kLightGrey, "  C O N F I G U R A T I O N  ");
  OpenWindow(3, 5, 78, 23, kLightMagenta, kBlack, kDoubleFrame);
}

/// A new screen: the inside blanked down to lastRow (0: nothing to blank), the old title
/// wiped and the new one centred on the window's top edge.
void StartScreen(std::string_view title, int lastRow) {
  // Callers pass a row at or below the last one the previous screen wrote. The mail screen reaches
  // row 20, so CostWatchScreen passes 21.
  if (lastRow > 0) BlankArea(6, 6, 75, lastRow, kBlack, kBlack);
  // Twenty columns cover the longest title, " Calculation Setup " with 19 characters. A title
  // longer than 20 would leave its ends behind when the next screen starts.
  PutCentred(5, kLightMagenta, kBlack, CharRun(20, cp437::kHorizontalDouble));
  PutCentred(5, kLightMagenta, kBlack, title);
}

/// Takes one key, an extended key with its scan code; returns its first byte.
int TakeOneKey() {
  const int key = NextKey();
  // An extended key arrives as 0 followed by its scan code. Left unread, the scan code would be
  // taken as the first key of the field that opens next.
  if (key == 0) NextKey();
  return key;
}

struct Area {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

/// A path field that takes only the name of a file that exists.
struct PathQuestion {
  int row;                    ///< the field's row; the error shows on the three rows below
  bool folder;                ///< the text is a folder, given its trailing separator
  std::string_view fileName;  ///< appended to the text before the check
  std::string_view missing;   ///< the error's second line
  Area wipe[2];               ///< blanked after the error's key
};

constexpr PathQuestion kHistoryQuestion = {
    8, true, "outbound.his", "OUTBOUND.HIS does not exist", {{9, 9, 76, 11}, {}}};
constexpr PathQuestion kLogQuestion = {
    13, false, "", "FD logfile does not exist", {{10, 15, 76, 16}, {6, 14, 76, 14}}};

/// Whether the file that *text names exists; *text then becomes the path as it is stored
/// (a folder with its separator). A pattern names no file here, and neither does a folder,
/// a FIFO or a device: a run opens only regular files.
bool NamesExistingFile(const PathQuestion& question, std::string* text) {
  if (HasWildcard(*text)) return false;
  std::string path = question.folder ? WithFolderSeparator(*text, kPathWidth) : *text;
  struct stat info {};
  const std::string file = ResolvePath(path + std::string(question.fileName));
  if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  *text = path;
  return true;
}

/// Asks until the file exists; false when the user gives up with Esc at the error. *text
/// holds the offered text and then the accepted one; *changed is set when that differs
/// from the offered text. After the error the field opens on the refused text to be edited.
bool AskExistingPath(const PathQuestion& question, std::string* text, bool* changed) {
  text->resize(std::min<std::size_t>(text->size(), kPathWidth));
  const std::string offered = *text;
  for (FieldOpening opening = FieldOpening::kOffered;; opening = FieldOpening::kTyped) {
    AskText(kTextColumn, question.row, kPathWidth, kPathPrompt, text, opening);
    text->resize(std::min<std::size_t>(text->size(), kPathWidth));
    if (NamesExistingFile(question, text)) {
      // A separator added shows in the field.
      ShowFieldText(kTextColumn + static_cast<int>(kPathPrompt.size()), question.row, kPathWidth,
                    *text);
      break;
    }
    PutCentred(question.row + 1, Blinking(kLightRed), kBlack, "Critical ERROR");
    PutCentred(question.row + 2, kLightRed, kBlack, question.missing);
    PutCentred(question.row + 3, kLightRed, kBlack, "File must exist in order to run the program.");
    AlertSound();
    const int key = TakeOneKey();
    for (const Area& a : question.wipe) {
      if (a.x1 > 0) BlankArea(a.x1, a.y1, a.x2, a.y2, kBlack, kBlack);
    }
    if (key == kKeyEsc) return false;
  }
  if (*text != offered) *changed = true;
  return true;
}

/// Screen 1; false when the user left the dialog at an error.
bool PathScreen(bool offer, bool* pathsChanged) {
  Settings& settings = TheSettings();
  StartScreen(" Path names ", 0);
  Say(7, "Enter the path of OUTBOUND.HIS file ");
  std::string text = offer ? std::string(kOfferedHistoryDir) : settings.historyDir.Str();
  if (!AskExistingPath(kHistoryQuestion, &text, pathsChanged)) return false;
  // Stored before the log question is asked: giving up there still leaves the new history folder
  // in the settings.
  settings.historyDir = text;
  Say(12, "Write name and full path og your FD log file");
  // At this point text holds the accepted history folder, so after "fd/" the first run offers
  // "fd/FD.LOG".
  text = offer ? text + kOfferedLogName : settings.logFile.Str();
  if (!AskExistingPath(kLogQuestion, &text, pathsChanged)) return false;
  settings.logFile = text;
  return true;
}

void CalculationScreen(bool offer) {
  Settings& settings = TheSettings();
  StartScreen(" Calculation Setup ", 19);
  if (offer) {
    settings.startUnitCost = 0;
    settings.nightStart = kOfferedNightStart;
    settings.nightEnd = kOfferedNightEnd;
    settings.negotiationSeconds = kOfferedNegotiationSeconds;
  }
  int pick = settings.reducedDay + 1;
  AskChoice(10, 8, "Day with half charge all day   ", kDayWords, &pick);
  settings.reducedDay = static_cast<std::uint8_t>(pick - 1);
  settings.reducedDayName = ReducedDayNameOf(pick - 1);
  BlankArea(6, 6, 75, 19, kBlack, kBlack);

  Say(8, "Cost of Start Units");
  AskReal(kTextColumn, 9, 6, "===> ", 0, 999999, &settings.startUnitCost);
  Say(11, "Enter start of Nighttime");
  AskTimeOfDay(kTextColumn, 12, 5, "===>", 0, 24, &settings.nightStart);
  PutText(42, 11, kLightGrey, kBlack, "Enter end of Nighttime");
  AskTimeOfDay(42, 12, 5, "===>", 0, 24, &settings.nightEnd);
  Say(14, "Enter negotiation time in seconds");
  double seconds = settings.negotiationSeconds;
  AskReal(kTextColumn, 15, 4, "===>", 0, 1000, &seconds);
  settings.negotiationSeconds = static_cast<std::int16_t>(std::round(seconds));
}

/// Screen 3; false when automatic mailing is off (the mail settings are then cleared).
bool MailScreen() {
  Settings& settings = TheSettings();
  StartScreen("  Mail Setup  ", 19);
  Say(7, "Dialfee can mail a fido-style letter to you with results of the cost");
  Say(8, "calculation. If you enter a fido mail address different than your ");
  Say(9, "own, the letter will be routed in fidonet.");
  AskYesNo(kTextColumn, 12, "Use Automatic mailing  => ", &settings.autoMail);
  settings.autoMailText = settings.autoMail ? "YES" : "NO";
  // Mailing off also switches CostWatch off, because its screen is then skipped. The daily limit
  // keeps its value.
  if (!settings.autoMail) {
    settings.mailZone = settings.mailNet = settings.mailNode = settings.mailPoint = 0;
    settings.netmailDir = "Not in use";
    settings.costWatch = false;
    settings.costWatchText = "NO";
    return false;
  }
  // The dots and separators go down first; each five-column field then opens on its own group of
  // dots, at columns 12, 22, 32 and 42.
  PutText(12, 16, kLightGrey, kBlack, ".....  :  .....  /  .....  .  .....");
  PutText(12, 15, kWhite, kBlack, "Zone:");
  PutText(22, 15, kWhite, kBlack, "Net:");
  PutText(32, 15, kWhite, kBlack, "Node:");
  PutText(42, 15, kWhite, kBlack, "Point:");
  AskWord(12, 16, 5, "", 0, 65535, &settings.mailZone);
  AskWord(22, 16, 5, "", 0, 65535, &settings.mailNet);
  AskWord(32, 16, 5, "", 0, 65535, &settings.mailNode);
  AskWord(42, 16, 5, "", 0, 65535, &settings.mailPoint);
  Say(19, "Enter the Pathname for your netmail");
  std::string text =
      settings.netmailDir.empty() ? std::string(kOfferedNetmailDir) : settings.netmailDir.Str();
  // Unlike the history and log paths, this one is stored without a check that it exists.
  AskText(kTextColumn, 20, kPathWidth, "Enter netmail path ", &text);
  settings.netmailDir = text;
  return true;
}

void CostWatchScreen() {
  Settings& settings = TheSettings();
  StartScreen("  CostWatch  ", 21);
  Say(7, "CostWatch");
  Say(8, "Use this option together with the COSTWATCH switch");
  Say(9, "to keep an eye on your expenses. Read DIALFEE.DOC");
  Say(10, "to know more about this feature.");
  AskYesNo(kTextColumn, 12, "Use Cost Watch  => ", &settings.costWatch);
  settings.costWatchText = settings.costWatch ? "YES" : "NO";
  Say(15, "Enter the maximum amount you want to pay a day to");
  Say(16, "pick up mail. ");
  AskReal(kTextColumn, 18, 5, "Enter maximum amount ===> ", 0.1, 99999, &settings.costWatchLimit);
}

/// Offered only when the user declined to save: deleting DIALFEE.SET, confirmed twice.
void OfferCostTableDeletion() {
  Say(12, "DIALFEE.SET contains all info for cost calculation");
  // Both questions start at No, so Enter alone can never delete the file.
  bool erase = false;
  AskYesNo(kTextColumn, 13, "Delete the DIALFEE.SET file ?     ", &erase);
  if (!erase) return;
  Say(14, "WARNING - The file contains your cost database", Blinking(kLightRed));
  bool sure = false;
  AskYesNo(57, 14, "Delete it Y/N  ", &sure);
  // Clears the warning and the second question, since the result is written on the same row.
  BlankArea(7, 14, 74, 14, kBlack, kBlack);
  if (!sure) {
    Say(14, "\"DIALFEE.SET\" is safe ", kBrown);
    return;
  }
  const std::string path = ResolvePath(kCostTableFileName);
  if (remove(path.c_str()) != 0) {
    // Kept at once, because the calls that build the error report could overwrite errno.
    const int err = errno;
    UnexpectedFileError(DosCodeOf(err, kAccessDenied), path,
                        "cannot be deleted: " + ErrnoText(err));
  }
  Say(14, "\"DIALFEE.SET\" is deleted                  ", kLightRed);
}

[[noreturn]] void EndForRestart() {
  SetConsoleColours(kLightGrey, kBlack);
  ClearScreen();
  PutText(1, 1, kCyan, kBlack, RightsNotice());
  PutText(1, 2, kYellow, kBlack, "RUN DIALFEE AGAIN TO ACTIVATE CHANGES");
  MoveCursor(3, 3);
  CursorOn();
  EndProcess(0);
}

void SavingScreen(bool pathsChanged) {
  StartScreen(" Saving ", 21);
  bool save = !FileExists(kConfigFileName);
  AskYesNo(kTextColumn, 8, "Save result in DIALFEE.CFG?       ", &save);
  if (save) {
    SaveSettings();
    // The screen is cleared as the program ends; this line says where the settings went.
    AddClosingOutput(ProgramMessage("settings saved to " + ShownPath(kConfigFileName)));
    Say(9, "DIALFEE.CFG is saved                 ", kLightRed);
    ExitProgram();
  }
  if (FileExists(kCostTableFileName)) OfferCostTableDeletion();
  RunState& state = TheRunState();
  state.menuPick = kMainCalculate;
  CloseWindow();
  state.configured = true;
  if (pathsChanged) EndForRestart();
}

}  // namespace

void ConfigurationDialog() {
  DrawFrame();
  bool pathsChanged = false;
  if (!PathScreen(!FileExists(kConfigFileName), &pathsChanged)) {
    CloseWindow();
    return;
  }
  CalculationScreen(!FileExists(kConfigFileName));
  // CostWatch is asked about only when mailing is on; MailScreen has already stored its "NO"
  // otherwise.
  if (MailScreen()) CostWatchScreen();
  SavingScreen(pathsChanged);
}
