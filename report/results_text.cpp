// The results text: FDRESULT.TXT or the printer.
#include "report/results_text.h"

#include "core/calendar.h"
#include "core/clock.h"
#include "core/convert.h"
#include "core/dospath.h"
#include "core/file_errors.h"
#include "core/new_files.h"
#include "core/process.h"
#include "core/program_messages.h"
#include "printer/printer.h"
#include "screen/cp437_map.h"
#include "screen/screen.h"

namespace {

// Turns the results of a pass into a fixed report text and sends it to the printer or to a file.
// The text is built in steps: a list of lines, then one string with line ends, then delivery.
// Until delivery it stays in CP437 bytes; only the printer path converts it to UTF-8, so the file
// receives the CP437 bytes as built. The run state decides both whether the warning block is added
// and where the text goes.
constexpr int kFirstSlot = 1;
constexpr int kLastSlot = kUnregisteredSlots - 1;

// Gives raw CP437 bytes, one per square, so the text must not be treated as UTF-8 before
// PrinterText has converted it.
std::string Squares(int n) { return CharRun(n, cp437::kSmallSquare); }

/// The text as the spooler's text filter reads it: UTF-8, each CP437 graphic as the
/// character the screen shows, the CR LF line ends kept as they are.
std::string PrinterText(std::string_view cp437) {
  // The extra quarter is only an estimate for graphics that need several bytes in UTF-8; the
  // string still grows if it is exceeded.
  std::string out;
  out.reserve(cp437.size() + cp437.size() / 4);
  for (const char ch : cp437) {
    // CP437 also has graphics for these two codes, so they must bypass the mapping to remain line
    // ends.
    if (ch == '\r' || ch == '\n') {
      out.push_back(ch);
    } else {
      // The cast keeps codes above 127 positive where char is signed.
      AppendCp437AsUtf8(static_cast<std::uint8_t>(ch), &out);
    }
  }
  return out;
}

}  // namespace

// Counts the closing empty slot too: with slots 1 and 2 filled and 3 empty the result is 3, and
// with slot 1 empty it is 1, never 0.
int ListedSlotCount(const RunState& state) {
  int count = 0;
  for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) {
    ++count;
    if (state.unregisteredCalls[slot].empty()) break;
  }
  return count;
}

std::vector<std::string> ResultsTextLines(const PassResults& results, const RunState& state,
                                          const Date& made) {
  const CalcTotals& t = results.totals;
  const DerivedResults& d = results.derived;
  const LogCounts& log = results.log;
  // Labels are padded to 34 characters so that the colons line up; a new line should keep that
  // width.
  std::vector<std::string> lines = {
      std::string(16, ' ') + "FDRESULT.TXT - " + std::string(kReportNotice),
      "                         Made: " + DateText(made),
      std::string(65, '-'),
      "Time covering                     : " + t.firstDateText.Str() + " to " +
          t.lastDateText.Str(),
      "Number of Calls                   : " + RealText(t.callCount, 0),
      "Calls on cheap day                : " + IntText(results.reducedDayCalls),
      "Total online time                 : " + RealText(d.onlineMinutes, 2) + " min",
      "Total sent bytes                  : " + RealText(d.sentMb, 2) + " Mb",
      "Total received bytes              : " + RealText(d.receivedMb, 2) + " Mb",
      "Cost of Start Units when CONNECT  : " + RealText(d.connectStartCost, 2),
      "Cost of Start Units when BUSY etc : " + RealText(d.failedStartCost, 2),
      "Online time - DAY                 : " + RealText(d.dayMinutes, 2) + " min" +
          "  charge  : " + RealText(t.dayCharge, 2),
      "Online time - NIGHT               : " + RealText(d.nightMinutes, 2) + " min" +
          "  charge  : " + RealText(t.nightCharge, 2),
      "Number of mail days               : " + RealText(t.mailDays, 0),
      "Average number of calls per day   : " + RealText(d.callsPerMailDay, 1),
      "Average received per day          : " + RealText(d.receivedKbPerDay, 1) + " Kb",
      "Average sent per day              : " + RealText(d.sentKbPerDay, 1) + " Kb",
      "",
      "Conclusions from the FrontDoor log file",
      "",
      "Recorded times you were CONNECTED : " + RealText(log.connectedCalls, 0),
      "Recorded times lines were BUSY etc: " + RealText(log.failedCalls, 0),
      "Procentage of BUSY                : " + RealText(d.busyShare, 1) + "%",
      "Average connect speed             : " + RealText(d.averageSpeed, 0) + " bps",
      "",
      Squares(10) + " Total charge is " + RealText(d.totalCharge, 2) + " " + Squares(10),
  };
  // The flag alone decides; with no slot filled the block still appears, with an empty line in
  // place of the calls.
  if (!state.costTableComplete) {
    lines.push_back("");
    lines.push_back("             WARNING - Results are incomplete");
    lines.push_back("     DIALFEE.SET is not updated for the following calls:");
    lines.push_back("");
    const int listed = ListedSlotCount(state);
    // The count includes the first empty slot, so the list normally ends with a blank line of its
    // own, before the one added below.
    for (int slot = kFirstSlot; slot < kFirstSlot + listed; ++slot) {
      lines.push_back(state.unregisteredCalls[slot].Str());
    }
    lines.push_back("");
    lines.push_back("Pls, run DIALFEE and Calculate without the NOSCREEN switch in ");
    lines.push_back("order to update the DIALFEE.SET file");
  }
  return lines;
}

std::string ResultsText(const PassResults& results, const RunState& state, const Date& made) {
  std::string text;
  for (const std::string& line : ResultsTextLines(results, state, made)) {
    // The last line gets its CR LF as well, and an empty entry becomes a bare CR LF.
    text += line;
    text += "\r\n";
  }
  return text;
}

bool WriteResultsText(const PassResults& results) {
  const RunState& state = TheRunState();
  // The clock is read once, so day, month and year belong to the same moment.
  const ClockReading now = ReadClock();
  const Date today{static_cast<std::uint16_t>(now.day), static_cast<std::uint16_t>(now.month),
                   static_cast<std::uint16_t>(now.year)};
  const std::string text = ResultsText(results, state, today);
  // Only the printer branch can change this; a file failure is reported through
  // UnexpectedFileError instead.
  bool written = true;
  if (state.reportToPrinter) {
    std::string error;
    written = PrintText(PrinterText(text), &error);
    if (!written) AddClosingMessage(error);
  } else {
    const std::string path = ResolvePath(kResultFileName);
    if (const int code = ReplaceFileAtomically(path, text); code != 0) {
      UnexpectedFileError(code, path, "cannot be written: " + ErrnoText(errno));
    }
  }
  // Reached after a refused print job too, so the cursor does not depend on the outcome.
  CursorOn();
  return written;
}
