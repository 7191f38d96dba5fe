// CostWatch: DIALFEE.CW, the check and its three messages, and the COSTWATCH run.
#include "report/cost_watch.h"

#include <cerrno>
#include <cmath>
#include <cstdint>

#include "core/calendar.h"
#include "core/convert.h"
#include "core/dospath.h"
#include "core/file_errors.h"
#include "core/files.h"
#include "core/line_reader.h"
#include "core/new_files.h"
#include "core/process.h"
#include "core/program_messages.h"
#include "core/version.h"
#include "netmail/message_writer.h"
#include "report/netmail_report.h"
#include "run/ending.h"
#include "run/halt_reason.h"
#include "run/run_lock.h"
#include "run/run_state.h"
#include "screen/screen.h"

namespace {

// Compares the bill's total charge with the one saved at the last check and mails a warning when
// the daily average between them passes the limit. CostWatchCheck drives this: it reads the old
// date and total through ReadCostWatchFile and ParseCostWatchLines, works out the average, mails
// through Mail and then saves the new state. The reader and the writer share a layout of five
// lines with the values at a fixed column. RunCostWatch switches the check on and leaves the rest
// to the report run.
constexpr int kLineCount = 5;
constexpr std::size_t kValueColumn = 19;  ///< where the values start, after the labels

/// The labels of lines 2 to 5, 18 characters each.
constexpr std::string_view kDayLabel = "Last run day  -=> ";
constexpr std::string_view kMonthLabel = "Last run mdr  -=> ";
constexpr std::string_view kYearLabel = "Last run year -=> ";
constexpr std::string_view kTotalLabel = "Total cost    -=> ";
// The writer puts a value straight after its label and the reader looks for it at column 19. A
// label of another length would still be written, but its value would be read from the wrong
// place.
static_assert(kDayLabel.size() == kValueColumn - 1 && kMonthLabel.size() == kValueColumn - 1 &&
              kYearLabel.size() == kValueColumn - 1 && kTotalLabel.size() == kValueColumn - 1);

constexpr std::string_view kTableWarningSubject = "WARNING! \"DIALFEE.SET\" not updated";
constexpr std::string_view kHighCostSubject = "WARNING! CostWatch found high cost ";
constexpr std::string_view kReadySubject = "CostWatch ready to go";

/// Columns from..from+length-1 of line (counted from 1), as far as the line reaches.
std::string_view Columns(std::string_view line, std::size_t from, std::size_t length) {
  // Without this test substr would throw for a line that ends well before the column. A line that
  // reaches the column but not the full length gives what is there: "Last run day  -=> 9" has 19
  // characters, so two columns from 19 give "9".
  if (line.size() < from) return {};
  return line.substr(from - 1, length);
}

Date TodayOf(const ClockReading& now) {
  return Date{static_cast<std::uint16_t>(now.day), static_cast<std::uint16_t>(now.month),
              static_cast<std::uint16_t>(now.year)};
}

// A file with fewer than five lines gives a shorter list, which the parser accepts. Further lines
// are not read.
std::vector<std::string> ReadCostWatchFile() {
  LineReader file;
  const std::string path = ResolvePath(kCostWatchFileName);
  if (const int code = file.Open(path); code != 0) {
    UnexpectedFileError(code, path, OpenFailureReason(path, code));
  }
  std::vector<std::string> lines;
  for (int n = 0; n < kLineCount && !file.AtEnd(); ++n) {
    lines.emplace_back(file.ReadLine(kCostWatchLineLength));
  }
  file.Close();
  return lines;
}

void SaveCostWatchFile(bool created, const ClockReading& now, double total) {
  const std::string path = ResolvePath(kCostWatchFileName);
  const int code = ReplaceFileAtomically(path, CostWatchFileText(created, now, total));
  if (code != 0) UnexpectedFileError(code, path, "cannot be written: " + ErrnoText(errno));
}

/// Starts the message and writes its items; false when it could not be started. *failed is
/// set when no message came of it.
bool Mail(std::string_view subject, const std::vector<std::string>& items, bool* failed) {
  if (!StartReportMessage(subject)) {
    *failed = true;
    return false;
  }
  for (const std::string& item : items) PutMessageText(item);
  // A message that was started but could not be finished sets *failed and still returns true. The
  // caller then acts as after a sent one: the table warning ends the run and the high-cost alert
  // sounds. *failed is not cleared here, so one flag can serve several messages.
  if (!FinishMessage()) *failed = true;
  return true;
}

/// The unsigned 16-bit number a date field of the file holds.
std::uint16_t DateField(std::string_view text) { return static_cast<std::uint16_t>(TextInt(text)); }

}  // namespace

CostWatchMemory ParseCostWatchLines(const std::vector<std::string>& lines) {
  // Lines are counted from 1 here, as in the file. One beyond the end reads as empty, so a cut-off
  // file gives zeros and no access outside the list.
  const auto line = [&lines](std::size_t n) -> std::string_view {
    return n <= lines.size() ? std::string_view(lines[n - 1]) : std::string_view();
  };
  CostWatchMemory memory;
  memory.last.day = DateField(Columns(line(2), kValueColumn, 2));
  memory.last.month = DateField(Columns(line(3), kValueColumn, 2));
  memory.last.year = DateField(Columns(line(4), kValueColumn, 4));
  memory.total = TextReal(Columns(line(5), kValueColumn, 10));
  return memory;
}

std::string CostWatchFileText(bool created, const ClockReading& now, double total) {
  std::string text =
      created ? "CostWatch file"
              : "CostWatch file with ID: " + IntText(now.second) + IntText(now.hundredths);
  text += "\r\n";
  text.append(kDayLabel).append(IntText(now.day)).append("\r\n");
  text.append(kMonthLabel).append(IntText(now.month)).append("\r\n");
  text.append(kYearLabel).append(IntText(now.year)).append("\r\n");
  // The next check measures from this rounded amount, not from the exact total: 0.125 is saved as
  // 0.13.
  text.append(kTotalLabel).append(RealText(total, 2)).append("\r\n");
  return text;
}

std::vector<std::string> TableWarningItems() {
  return {
      "\r\r>  WARNING from DIALFEE \r\r\n",
      "CostWatch can not be run. The file \"DIALFEE.SET\" has not been updated. ",
      "Please, run DIALFEE without switches. Then run calculate in order to ",
      "get the file updated.\r\r\r\n",
      MessageTearLine() + "\r\n",
  };
}

std::vector<std::string> HighCostItems(const Date& made, const Date& last, double days,
                                       double limit, double average, bool totalFell) {
  std::vector<std::string> items = {
      "\r\r> WARNING! from CostWatch ...\r\n",
      "> Made: " + DateText(made) + "\r\r\n",
      "Costs was last analysed " + RealText(days, 0) + " days ago.\r\r\n",
      "You want to watch for expences over " + RealText(limit, 2) + " a day.\r\r\n",
      "Your daily cost since " + DateText(last) + " is " + RealText(average, 2) +
          " which is too much for you.\r\r\r\n",
  };
  // The note goes in before the tear line, which has to stay the last item.
  if (totalFell) {
    items.push_back(
        ">This calculation is error due to a change in the OUTBOUND.HIS file. The change was "
        "made by user or FD itself\r\r\r\n");
  }
  items.push_back(MessageTearLine() + "\r\n");
  return items;
}

std::vector<std::string> CostWatchStartItems() {
  return {
      "\r\r> Cost Watch Repport ...\r\r",
      "Cost Watch file <DIALFEE.CW> created.\r\r\n",
      "Run DIALFEE COSTWATCH daily now! \r\r\n",
      "Every time DIALFEE is run with the COSTWATCH switch, it will analyse if ",
      "the daily cost will exceed the amount you told in the configuration. ",
      "Read <DIALFEE.DOC> for more information.\r\r\r\n",
      MessageTearLine() + "\r\n",
  };
}

void CostWatchCheck(const PassResults& results, const std::function<void()>& tableWarningMailed) {
  const double total = results.derived.totalCharge;
  const ClockReading now = ReadClock();
  const Date today = TodayOf(now);
  const Settings& settings = TheSettings();
  bool mailFailed = false;

  // Without a complete table the totals are not worth comparing: the warning goes out and
  // the run ends, leaving the memory as it was. Where no message can be started the check
  // goes on as if the table were complete.
  if (!TheRunState().costTableComplete &&
      Mail(kTableWarningSubject, TableWarningItems(), &mailFailed)) {
    if (mailFailed) {
      ReportNetmailFailure();
    } else if (tableWarningMailed) {
      tableWarningMailed();
    }
    ExitProgram();
  }

  // Runs at the same time take turns from reading the memory to its rewrite, so that only
  // the first of them finds it missing and mails that CostWatch is ready.
  const RunLockHold lock;
  if (!lock.mayGoOn()) {
    AddClosingMessage(RunLockBusyMessage("CostWatch check skipped this run"));
    if (mailFailed) ReportNetmailFailure();
    return;
  }
  if (!FileExists(kCostWatchFileName)) {
    SaveCostWatchFile(true, now, total);
    Mail(kReadySubject, CostWatchStartItems(), &mailFailed);
  } else {
    const CostWatchMemory memory = ParseCostWatchLines(ReadCostWatchFile());
    // Below one day (a second check today, or a saved date in the future) nothing is
    // compared.
    const double days = DayDifference(memory.last, today);
    if (days >= 1) {
      const double average = (total - memory.total) / days;
      const bool totalFell = total - memory.total < 0;
      if (std::fabs(average) > settings.costWatchLimit &&
          Mail(kHighCostSubject,
               HighCostItems(today, memory.last, days, settings.costWatchLimit, average, totalFell),
               &mailFailed)) {
        AlertSound();
        PutText(1, 1, kLightGrey, kRed, std::string(1, static_cast<char>(cp437::kSmallSquare)));
      }
    }
    SaveCostWatchFile(false, now, total);
  }
  if (mailFailed) ReportNetmailFailure();
}
