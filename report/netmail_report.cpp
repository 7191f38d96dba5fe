// The netmail results report: header, greetings, the results items and the warning list.
#include "report/netmail_report.h"

#include "core/calendar.h"
#include "core/convert.h"
#include "core/dospath.h"
#include "core/process.h"
#include "core/version.h"
#include "netmail/message_writer.h"
#include "report/results_text.h"
#include "run/halt_reason.h"
#include "screen/screen.h"

namespace {

// Turns the results of a calculation into a netmail message and hands it to the message writer
// item by item. SendNetmailReport starts the message, reads the clock, lets NetmailReportItems
// build the whole text as a list and puts each item in order before finishing. StartReportMessage
// fills in the address from the settings and serves other reports too, which differ only in
// subject and items. When a start or a finish fails, the caller can use ReportNetmailFailure to
// find the reason and leave it for the closing lines.
constexpr int kFirstSlot = 1;

constexpr std::string_view kCr = "\r";
constexpr std::string_view kCrLf = "\r\n";
// In netmail text a CR ends the line and a LF is ignored, so this end leaves one blank line after
// the text. kCrCrCr leaves two.
constexpr std::string_view kCrCrLf = "\r\r\n";
constexpr std::string_view kCrLfCrLf = "\r\n\r\n";
constexpr std::string_view kCrCrCr = "\r\r\r";

std::string Item(std::string_view text, std::string_view end) {
  std::string item(text);
  item += end;
  return item;
}

// Only the minute is padded: five past nine in the morning is "9:05".
std::string TimeText(const ClockReading& now) {
  const std::string minute = now.minute < 10 ? "0" + IntText(now.minute) : IntText(now.minute);
  return IntText(now.hour) + ":" + minute;
}

bool IsChristmas(const ClockReading& now) {
  return now.month == 12 && (now.day == 24 || now.day == 25);
}

bool IsNewYear(const ClockReading& now) {
  return (now.month == 12 && now.day == 31) || (now.month == 1 && now.day == 1);
}

std::string Squares(int n) { return CharRun(n, cp437::kSmallSquare); }

}  // namespace

// Builds the list from its arguments alone, without reading the clock or writing anything, so the
// same input gives the same text. The order of the items is the order in the message: greetings,
// figures, the warning list if there is one, and the tear line.
std::vector<std::string> NetmailReportItems(const PassResults& results, const RunState& state,
                                            const ClockReading& now) {
  const CalcTotals& t = results.totals;
  const DerivedResults& d = results.derived;
  const LogCounts& log = results.log;
  std::vector<std::string> items;
  if (IsChristmas(now)) items.push_back(Item("> ... Merry Christmas ...", kCrCrCr));
  if (IsNewYear(now)) items.push_back(Item("> ... Happy New Year ...", kCrCrCr));
  // Equal times count as night, and so does a history without any online time, where both are 0.
  const std::string mostTime = t.daySeconds > t.nightSeconds
                                   ? "You spent most time in ............. EXPENSIVE day time"
                                   : "You spent most time in ............. CHEAP night time";
  // Each row holds a text and its line end. The ends differ because they also make the blank lines
  // between the groups of figures, so a row that is moved takes its spacing with it. The dots pad
  // the labels to one width to keep the values in a column.
  const std::string body[][2] = {
      {">        Dialfee - " + std::string(kReportNotice), std::string(kCr)},
      {">                      Made: " + DateText(now.day, now.month, now.year) + " at " +
           TimeText(now),
       std::string(kCrLf)},
      {">" + std::string(70, '-'), std::string(kCrLf)},
      {"Time covering ...................... " + t.firstDateText.Str() + " to " +
           t.lastDateText.Str(),
       std::string(kCrLf)},
      {"Number of Calls .................... " + RealText(t.callCount, 0), std::string(kCrLf)},
      {"The procentage of daytime calls .... " + RealText(d.dayShare, 1) + "%", std::string(kCrLf)},
      {mostTime, std::string(kCrLf)},
      {"Number of mail days ................ " + RealText(t.mailDays, 0), std::string(kCrLf)},
      {"Calls on cheap day ................. " + IntText(results.reducedDayCalls),
       std::string(kCrCrLf)},
      {"Total online time .................. " + RealText(d.onlineMinutes, 2) + " min",
       std::string(kCrLf)},
      {"Total sent bytes ................... " + RealText(d.sentMb, 2) + " Mb", std::string(kCrLf)},
      {"Total received bytes ............... " + RealText(d.receivedMb, 2) + " Mb",
       std::string(kCrCrLf)},
      {"Cost of Start Units when CONNECT ... " + RealText(d.connectStartCost, 2),
       std::string(kCrLf)},
      {"Cost of Start Units when BUSY etc .. " + RealText(d.failedStartCost, 2),
       std::string(kCrLf)},
      {"Online time - DAY .................. " + RealText(d.dayMinutes, 2) + " min" +
           "  charge  : " + RealText(t.dayCharge, 2),
       std::string(kCrLf)},
      {"Online time - NIGHT ................ " + RealText(d.nightMinutes, 2) + " min" +
           "  charge  : " + RealText(t.nightCharge, 2),
       std::string(kCrLf)},
      {"Procentage of start cost ........... " + RealText(d.startCostShare, 1) + "%",
       std::string(kCrCrLf)},
      {"Average daily charge ............... " + RealText(d.averageDailyCharge, 2),
       std::string(kCrLf)},
      {"Average charge for 30 days ......... " + RealText(d.charge30Days, 2), std::string(kCrLf)},
      {"Average charge for 90 days ......... " + RealText(d.charge90Days, 2), std::string(kCrCrLf)},
      {"Average number of calls per day .... " + RealText(d.callsPerMailDay, 1),
       std::string(kCrLf)},
      {"Average received per day ........... " + RealText(d.receivedKbPerDay, 1) + " Kb",
       std::string(kCrLf)},
      {"Average sent per day ............... " + RealText(d.sentKbPerDay, 1) + " Kb",
       std::string(kCrLf)},
      {"", std::string(kCrLfCrLf)},
      {">Conclusions from the FrontDoor log file", std::string(kCrLf)},
      {"", std::string(kCrLf)},
      {"Recorded times you were CONNECTED .. " + RealText(log.connectedCalls, 0),
       std::string(kCrLf)},
      {"Recorded times lines were BUSY etc . " + RealText(log.failedCalls, 0), std::string(kCrLf)},
      {"Procentage of BUSY ................. " + RealText(d.busyShare, 1) + "%",
       std::string(kCrLf)},
      {"Average connect speed .............. " + RealText(d.averageSpeed, 0) + " bps",
       std::string(kCrLf)},
      {"Number of handshake failures ....... " + RealText(log.handshakeFailures, 0),
       std::string(kCrLf)},
      {"", std::string(kCrLf)},
      {">" + Squares(22) + " Total charge is " + RealText(d.totalCharge, 2) + " " + Squares(22),
       std::string(kCrLf)},
      {"", std::string(kCrLf)},
  };
  for (const auto& [text, end] : body) items.push_back(Item(text, end));
  // The figures above are sent even when systems are missing from the cost table. This part marks
  // them as incomplete and names the calls concerned.
  if (!state.costTableComplete) {
    items.push_back(Item("", kCrLf));
    items.push_back(Item(">             WARNING - Results are incomplete", kCrLf));
    items.push_back(Item(">     DIALFEE.SET is not updated for the following calls:", kCrLf));
    const int listed = ListedSlotCount(state);
    // Slots are counted from 1, so three listed calls are slots 1, 2 and 3. With none listed the
    // loop adds nothing and the headings stand alone.
    for (int slot = kFirstSlot; slot < kFirstSlot + listed; ++slot) {
      items.push_back(Item(state.unregisteredCalls[slot].View(), kCrLf));
    }
    items.push_back(Item(">Pls, run DIALFEE and Calculate without the NOSCREEN switch in ", kCrLf));
    items.push_back(Item(">order to update the DIALFEE.SET file", kCrLf));
  }
  items.push_back(Item(MessageTearLine(), kCrLf));
  return items;
}

// Returns false when the message could not be started. The caller must then put no text and must
// not finish it.
bool StartReportMessage(std::string_view subject) {
  const Settings& settings = TheSettings();
  NetAddress destination;
  destination.zone = settings.mailZone;
  destination.net = settings.mailNet;
  destination.node = settings.mailNode;
  destination.point = settings.mailPoint;
  return StartMessage(settings.netmailDir.View(), destination, DefaultOrigin(), kReportToName,
                      kReportFromName, subject, kReportAttributes);
}

void ReportNetmailFailure() {
  const std::string_view dir = TheSettings().netmailDir.View();
  // The writer answers only true or false, so the reason is worked out afterwards from the state
  // of the folder.
  std::string reason = FolderProblem(dir);
  // A folder can be in order and still take no message because its numbers are used up. That
  // reason replaces the one found above.
  if (NextMessageNumber(dir) >= kHighestMessageNumber) {
    reason = ResolvePath(dir) + ": holds message " + std::to_string(kHighestMessageNumber) +
             ", the highest number";
  }
  // The line is kept for the end of the program and not shown now. It names the folder as the
  // settings spell it, and the reason adds the resolved path.
  AddClosingMessage("Netmail could not be written to " + std::string(dir) + ": " + reason);
}

bool SendNetmailReport(const PassResults& results) {
  if (!StartReportMessage(kResultsSubject)) return false;
  // One reading serves the date, the time and the greetings, so they cannot disagree around
  // midnight.
  const ClockReading now = ReadClock();
  for (const std::string& item : NetmailReportItems(results, TheRunState(), now)) {
    PutMessageText(item);
  }
  // The writer keeps a failed write of any item and then publishes nothing: a message is
  // there complete or not at all, and on false the caller says so.
  return FinishMessage();
}
