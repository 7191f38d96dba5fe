// The first-run notice and the setup dialogs of LINEJOIN.
#include "multiline/multiline_setup.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/convert.h"
#include "core/dospath.h"
#include "core/process.h"
#include "core/program_messages.h"
#include "multiline/multiline_config.h"
#include "screen/fields.h"
#include "screen/init_screen.h"
#include "screen/screen.h"

namespace {

constexpr const char* kPressAKey = " Press almost any key to continue ";

/// A text of a notice; column 0 centres it.
struct Line {
  int x;
  int y;
  int fore;
  const char* text;
};

/// The notice's texts after its heading, on black.
constexpr Line kFirstRunLines[] = {
    {0, 6, kWhite, "This program is to be used ONLY, if you run a multi line system!"},
    {5, 8, kLightGrey, "\"LINEJOIN.CML\" does not exist. After this message you will need to"},
    {5, 9, kLightGrey, "setup configuration for multi line systems."},
    {5, 11, kLightGrey, "If you want to run the configuration of LINEJOIN.EXE again later, you"},
    {5, 12, kLightGrey, "must use the switch SETUP. Ex:"},
    {10, 14, kWhite, "LINEJOIN  SETUP"},
    {5, 16, kLightGrey, "Further information about LINEJOIN.EXE is to be found in the "},
    {5, 17, kLightGrey, "documentation."},
    {43, 23, kCyan, kPressAKey},
};

/// The important message's texts after its heading, on black; "\xFE" is the small square.
constexpr Line kImportantLines[] = {
    {5, 6, kWhite, "Read this information carefully"},
    {5, 8, kLightGrey, "This program will combine all log and history files into one file that"},
    {5, 9, kLightGrey, "will be calculated by DIALFEE. Following this message, you will have to"},
    {5, 10, kLightGrey, "setup:"},
    {8, 12, kLightGrey, "\xFE   A directory to put a single set of fake history and log"},
    {8, 13, kLightGrey, "    files. The files will be named OUTBOUND.HIS and FD.LOG"},
    {8, 15, kLightGrey, "\xFE   The number of lines you are using."},
    {8, 17, kLightGrey, "\xFE   Path and filename of all logfiles used by your system"},
    {8, 19, kLightGrey, "\xFE   Path name of all history files used by your system"},
    {8, 21, kLightGrey, "\xFE   Then configure DIALFEE to calculate the fake files"},
    {43, 23, kCyan, kPressAKey},
};

/// A notice of columns 3 to 78, rows 4 to 23 that closes on a key.
template <std::size_t N>
void ShowNotice(const char* heading, const Line (&lines)[N]) {
  OpenWindow(3, 4, 78, 23, kCyan, kBlack, kSingleFrame);
  PutCentred(4, kLightCyan, kBlack, heading);
  for (const Line& line : lines) {
    if (line.x == 0) {
      PutCentred(line.y, line.fore, kBlack, line.text);
    } else {
      PutText(line.x, line.y, line.fore, kBlack, line.text);
    }
  }
  FlushKeys();
  WaitForKey();
  FlushKeys();
  CloseWindow();
}

/// The window of one dialog: columns 3 to 78 from row 7 to bottom, the heading centred on
/// its top edge.
void OpenDialog(int bottom, const char* heading) {
  OpenWindow(3, 7, 78, bottom, kCyan, kBlack, kSingleFrame);
  PutCentred(7, kCyan, kBlack, heading);
}

/// A path field; a folder (the fake folder) typed without its trailing separator is given
/// one, since the combined files' names are appended to it.
void AskPath(int x, int y, const std::string& prompt, bool folder, MultilinePath* path) {
  const int width = static_cast<int>(kMultilinePathLength);
  std::string text = path->Str();
  if (AskText(x, y, width, prompt, &text) && folder) {
    text = WithFolderSeparator(text, kMultilinePathLength);
  }
  *path = text;
}

/// A whole number field like AskWord that holds one byte; lo and hi lie within 0 to 255.
void AskByte(int x, int y, int width, const std::string& prompt, int lo, int hi, std::uint8_t* b) {
  std::uint16_t word = *b;
  AskWord(x, y, width, prompt, lo, hi, &word);
  *b = static_cast<std::uint8_t>(word);
}

void AskFakeDirectory() {
  OpenDialog(15, " Fake OUTBOUND.HIS and LOG file ");
  PutText(5, 8, kLightGrey, kBlack,
          "Write the path name for the fake outbound.his and log file. LINEJOIN will");
  PutText(5, 9, kLightGrey, kBlack,
          "create the files OUTBOUND.HIS and FD.LOG that will contain a combine");
  PutText(5, 10, kLightGrey, kBlack, "all your OUTB??.HIS and FD??.LOG files.");
  AskPath(5, 12, "Enter directory ", true, &TheMultilineConfig().fakeDir);
  CloseWindow();
}

void AskLineCount() {
  OpenDialog(12, " Numbers of lines running ");
  PutText(5, 8, kLightGrey, kBlack,
          "You have to enter the number of linies you are running with your system.");
  AskByte(5, 10, 2, "Enter the number of linies ", 1, kMaxLines, &TheMultilineConfig().lineCount);
  CloseWindow();
}

/// The log-file or history-file dialog: one field after the other at the same place, for
/// lines 1 to lineCount (never past the 20 entries).
void AskLinePaths(bool logs) {
  MultilineConfig& c = TheMultilineConfig();
  OpenDialog(15, logs ? " Log files " : " History files ");
  PutText(5, 8, kWhite, kBlack, "The number of lines you are running is " + IntText(c.lineCount));
  PutText(5, 10, kLightGrey, kBlack,
          logs ? "You have to enter path and name of all logfiles in your system."
               : "Enter path and name of the *.HIS file for every line in your system ");
  const int lines = std::min<int>(c.lineCount, kMaxLines);
  for (int n = 1; n <= lines; ++n) {
    const std::string prompt =
        (logs ? "Enter log file for Line " : "Enter his file for Line ") + IntText(n) + " ";
    AskPath(5, 12, prompt, false, logs ? &c.LogFile(n) : &c.HistoryFile(n));
  }
  CloseWindow();
}

/// True when nothing is at the line's path now (a link to nothing counts as nothing).
bool IsMissing(const std::string& dosName) {
  struct stat info {};
  return ::stat(ResolvePath(dosName).c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

/// The fields take any text, so a mistyped path is named once the setup has saved, with what
/// a combining run does with it: a missing history is a file error that ends the run, a
/// missing log is left out.
void SayMissingLineFiles() {
  const MultilineConfig& c = TheMultilineConfig();
  const int lines = std::min<int>(c.lineCount, kMaxLines);
  for (int n = 1; n <= lines; ++n) {
    const struct {
      const char* what;
      std::string name;
      const char* run;
    } files[] = {
        {"history", c.HistoryFile(n).Str(), "a combining run ends on it"},
        {"log", c.LogFile(n).Str(), "a combining run leaves it out"},
    };
    for (const auto& file : files) {
      if (!IsMissing(file.name)) continue;
      AddClosingOutput(ProgramMessage("line " + IntText(n) + "'s " + file.what + " " +
                                      AbsolutePath(ResolvePath(file.name)) +
                                      " does not exist yet; " + file.run));
    }
  }
}

/// The screen for the notice and the dialogs; a second call changes nothing.
void TakeScreen() {
  InitScreen();
  CursorOff();
}

}  // namespace

void ShowFirstRunNotice() {
  TakeScreen();
  ShowNotice(" LINEJOIN.EXE ", kFirstRunLines);
}

void RunFirstStart() {
  ResetMultilineConfig();
  ShowFirstRunNotice();
  SaveMultilineConfig();
  RunMultilineSetup();
}

void RunMultilineSetup() {
  TakeScreen();
  OpenWindow(1, 1, kScreenColumns, kScreenRows, kBlack, kLightGrey, kSingleFrame);
  PutCentred(1, kYellow, kLightGrey, " DIALFEE SETUP TOOL FOR MULTILINE SYSTEMS ");
  ShowNotice(" IMPORTANT MESSAGE ", kImportantLines);
  AskFakeDirectory();
  AskLineCount();
  AskLinePaths(true);
  AskLinePaths(false);
  SaveMultilineConfig();
  CloseWindow();
  // The setup ends the program: say what comes next, after the screen is given back.
  AddClosingOutput(ProgramMessage(std::string(kMultilineConfigFileName) +
                                  " saved; run linejoin to combine the lines"));
  SayMissingLineFiles();
  EndProcess(0);
}
