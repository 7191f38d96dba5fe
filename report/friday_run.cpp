// The Friday run and its memory DIALFEE.DTO.
#include "report/friday_run.h"

#include <cerrno>

#include "core/convert.h"
#include "core/dospath.h"
#include "core/files.h"
#include "core/line_reader.h"
#include "core/new_files.h"
#include "core/process.h"
#include "report/report_engine.h"
#include "run/ending.h"
#include "run/run_state.h"
#include "screen/screen.h"

namespace {

constexpr int kFriday = 4;

std::string SavedDateText() {
  LineReader file;
  const std::string path = ResolvePath(kFridayFileName);
  if (const int code = file.Open(path); code != 0) {
    UnexpectedFileError(code, path, OpenFailureReason(path, code));
  }
  std::string text(file.ReadLine(kFridayLineLength));
  file.Close();
  return text;
}

}  // namespace

std::string FridayDateText(const Date& date) {
  return IntText(date.day) + IntText(date.month) + IntText(date.year);
}

void RunFriday() {
  RunState& state = TheRunState();
  const Date& today = state.today;
  const std::string dateText = FridayDateText(today);
  const bool friday = Weekday(today.day, today.month, today.year) == kFriday;
  if (friday) {
    // The file is rewritten on every Friday run, also when its text stays the same.
    if (!FileExists(kFridayFileName) || SavedDateText() != dateText) state.mailNow = true;
    const std::string path = ResolvePath(kFridayFileName);
    const int code = ReplaceFileAtomically(path, dateText + "\r\n");
    if (code != 0) UnexpectedFileError(code, path, "cannot be written: " + ErrnoText(errno));
  }
  if (friday && state.mailNow) RunReport();
  ClearScreen();
  ExitProgram();
}
