// The Friday run and its memory DIALFEE.DTO.
#include "report/friday_run.h"

#include <cerrno>

#include "core/convert.h"
#include "core/dospath.h"
#include "core/file_errors.h"
#include "core/files.h"
#include "core/line_reader.h"
#include "core/new_files.h"
#include "core/process.h"
#include "core/program_messages.h"
#include "report/report_engine.h"
#include "run/ending.h"
#include "run/run_lock.h"
#include "run/run_state.h"
#include "screen/screen.h"

namespace {

// Decides whether today's run should report, from the weekday and the date text saved by the last
// Friday run. RunFriday builds today's text, compares it with the saved one and sets mailNow when
// they differ or no file exists. It then rewrites the file, reports if due, and ends the program.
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

void SaveDateText(const std::string& dateText) {
  const std::string path = ResolvePath(kFridayFileName);
  const int code = ReplaceFileAtomically(path, dateText + "\r\n");
  if (code != 0) UnexpectedFileError(code, path, "cannot be written: " + ErrnoText(errno));
}

}  // namespace

std::string FridayDateText(const Date& date) {
  return IntText(date.day) + IntText(date.month) + IntText(date.year);
}

void RunFriday() {
  RunState& state = TheRunState();
  const Date& today = state.today;
  const std::string dateText = FridayDateText(today);
  if (Weekday(today.day, today.month, today.year) == kFriday) {
    // Runs started at the same time (the events of two lines) take turns, so that only the
    // first of them reports; the lock is held until the program ends.
    const RunLockHold lock;
    if (!lock.mayGoOn()) {
      AddClosingMessage(RunLockBusyMessage("no Friday report this run"));
    } else if (FileExists(kFridayFileName) && SavedDateText() == dateText) {
      // Rewritten on every Friday run, also when its text stays the same.
      SaveDateText(dateText);
      AddClosingOutput(ProgramMessage(std::string(kFridayFileName) +
                                      " already holds today's date; no report this run"));
    } else {
      state.mailNow = true;
      // Saved once the report has reached the sysop: a halt or a file error before that
      // leaves the Friday to the next run.
      ReportOutputs outputs = DefaultReportOutputs();
      outputs.reported = [&dateText] { SaveDateText(dateText); };
      RunReport(outputs);
    }
  }
  ClearScreen();
  ExitProgram();
}
