// The result pages and their keys. The loop reads a key, decodes it into an action, acts
// (reports, printer checks) and then draws what the action leaves on screen.
#include "calc/result_pages.h"

#include <string>

#include "core/clock.h"
#include "core/convert.h"
#include "printer/printer.h"
#include "run/ending.h"
#include "run/handovers.h"
#include "run/run_state.h"
#include "screen/screen.h"
#include "screen/title_frame.h"

namespace {

constexpr int kPageLeft = 5;
constexpr int kPageTop = 3;
constexpr int kPageRight = 76;
constexpr int kPageBottom = 22;
constexpr int kTextColumn = 7;
constexpr int kValueColumn = 50;

void Line(int y, std::string_view text) { PutText(kTextColumn, y, kBlack, kLightGrey, text); }

void Rule(int y) {
  PutText(kPageLeft + 1, y, kBlue, kLightGrey, CharRun(70, cp437::kHorizontalSingle));
}

/// Two rules on rows y and y + 2 with a heading between them.
void Heading(int y, std::string_view text) {
  Rule(y);
  PutText(kTextColumn, y + 1, kBlue, kLightGrey, text);
  Rule(y + 2);
}

/// Row 20 joins the frame on both sides; row 21 is the blue bar below it.
void Footer() {
  std::string joint(1, static_cast<char>(cp437::kJointLeft));
  joint += CharRun(70, cp437::kHorizontalSingle);
  joint += static_cast<char>(cp437::kJointRight);
  PutText(kPageLeft, 20, kBlue, kLightGrey, joint);
  BlankArea(kPageLeft + 1, 21, kPageRight - 1, 21, kWhite, kBlue);
}

void OpenPage(std::string_view title) {
  OpenWindow(kPageLeft, kPageTop, kPageRight, kPageBottom, kBlue, kLightGrey, kSingleFrame);
  PutCentred(kPageTop, kBlue, kLightGrey, title);
}

/// Rows 16 to 19 of the Final result page: the charges in a blue block.
void ChargeBlock(const DerivedResults& r, const CalcTotals& t) {
  BlankArea(53, 16, 74, 19, kWhite, kBlue);
  const double charges[] = {r.connectStartCost, r.failedStartCost, t.dayCharge, t.nightCharge};
  for (int i = 0; i < 4; ++i) {
    PutText(54, 16 + i, kWhite, kBlue, "charge  : " + RealText(charges[i], 2));
  }
}

void ShowUntilKey(void (*draw)(const PassResults&), const PassResults& results) {
  draw(results);
  WaitForKey();
  CloseWindow();
}

void NoticeUntilKey() {
  ShowNotice();
  FlushKeys();
  WaitForKey();
  CloseWindow();
}

/// The green notice of F2 and F9: columns 15 to 65, rows 10 to bottom.
constexpr int kGreenLeft = 15;
constexpr int kGreenTop = 10;
constexpr int kGreenRight = 65;
/// How long the green notice stays after the report, so that it can be read however short
/// the pass was.
constexpr int kGreenNoticeMs = 1000;

void OpenGreenNotice(int bottom) {
  OpenWindow(kGreenLeft, kGreenTop, kGreenRight, bottom, kBlack, kGreen, kSingleFrame);
  PutCentred(kGreenTop, kBlack, kGreen, " N o t i c e ");
}

/// The report engine writes the results text once more from its own pass; false when the
/// printer refused it. The report leaves a cleared screen, so the green notice (its last
/// row given) is put back on the title frame for a second after it: the user sees that
/// the file was written or the job sent.
bool RunReportTo(bool printer, int noticeBottom, const ResultPageCalls& calls) {
  RunState& state = TheRunState();
  state.endAfterReport = false;
  state.reportToPrinter = printer;
  const SavedArea notice = SaveArea(kGreenLeft, kGreenTop, kGreenRight, noticeBottom);
  RefreshNow();
  const bool done = calls.report();
  DrawTitleFrame();
  RestoreArea(notice);
  RefreshNow();
  Delay(kGreenNoticeMs);
  return done;
}

void SaveToFile(const ResultPageCalls& calls) {
  constexpr int kBottom = 16;
  OpenGreenNotice(kBottom);
  PutText(18, 12, kBlack, kGreen, "Results are currently being saved in your");
  PutText(18, 13, kBlack, kGreen, "default directory.");
  PutText(18, 14, kBlack, kGreen, "Find results in the file \"FDRESULT.TXT\"  ");
  RunReportTo(false, kBottom, calls);
  CloseWindow();
}

struct PrinterNotice {
  int column;
  const char* text;
};
constexpr int kPrinterMissing = 4;
constexpr PrinterNotice kPrinterNotices[] = {
    {30, "  PRINTER NOT READY  "},
    {20, " PRINTER NOT READY - Printer is off line "},
    {22, " PRINTER NOT READY - Printer is busy "},
    {23, " PRINTER MISSING - Unknown problem "},
};

void Print(const ResultPageCalls& calls) {
  int status = calls.printerState();
  if (status == 0) {
    constexpr int kBottom = 15;
    OpenGreenNotice(kBottom);
    PutCentred(12, kBlack, kGreen, "Results are currently being calculated ");
    PutCentred(13, kBlack, kGreen, "Wait - just a second - ");
    const bool printed = RunReportTo(true, kBottom, calls);
    CloseWindow();
    if (printed) return;
    // The spooler refused the job (its message is a closing message): as if it were missing.
    status = kPrinterMissing;
  } else if (status == kPrinterMissing) {
    NoteMissingPrintCommand();  // nothing on screen says why
  }
  const PrinterNotice& notice = kPrinterNotices[status >= 1 && status <= 4 ? status - 1 : 3];
  DrawTitleFrame();
  NoticeBox(notice.column, 13, kYellow, kRed, kNoFrame, notice.text);
}

/// The notice box that F2 and F9 leave open; at most one of them stays on the window stack.
class LingeringNotice {
 public:
  void Close() {
    if (open_) CloseWindow();
    open_ = false;
  }
  void Show() {
    Close();
    DrawTitleFrame();
    ShowNotice();
    open_ = true;
  }

 private:
  bool open_ = false;
};

}  // namespace

void ShowNotice() {
  OpenWindow(17, 10, 63, 15, kRed, kLightGrey, kSingleFrame);
  PutCentred(10, kRed, kLightGrey, " Notice ");
  PutText(20, 11, kBlack, kLightGrey, "Press Arrow Up or Down to study results");
  PutText(20, 12, kDarkGrey, kLightGrey, "Press F2 to save result to a file");
  PutText(20, 13, kDarkGrey, kLightGrey, "Press F9 to print results");
  PutText(20, 14, kDarkGrey, kLightGrey, "Press ESC return to Main Menu");
}

RatingWord RatingOf(double dayShare) {
  if (dayShare > 75) return {"Very expensive", Blinking(kRed)};
  if (dayShare > 45) return {"Expensive", kRed};
  if (dayShare > 25) return {"Acceptable", kBlack};
  return {"Very Good", kBlack};
}

void DrawFinalResultPage(const PassResults& results) {
  const CalcTotals& t = results.totals;
  const DerivedResults& r = results.derived;
  OpenPage(" Final result ");
  Line(4,
       "Time covering ................. " + t.firstDateText.Str() + " to " + t.lastDateText.Str());
  Line(5, "Number of Calls ............... " + RealText(t.callCount, 0));
  Line(6, "Number of days ................ " + RealText(r.days, 0));
  Line(7, "Total online time ............. " + RealText(r.onlineMinutes, 2) + " min");
  Line(8, "Total sent bytes .............. " + RealText(r.sentMb, 2) + " Mb");
  Line(9, "Total received bytes .......... " + RealText(r.receivedMb, 2) + " Mb");
  Heading(10, "Telephone charges");
  Line(13, "Average charge a day ................................... " +
               RealText(r.averageDailyCharge, 2));
  Line(14,
       "Average charge for 90 days ............................. " + RealText(r.charge90Days, 2));
  Line(15, "Procentage of start cost in total charge ............... " +
               RealText(r.startCostShare, 1) + "%");
  Line(16, "Cost of Start Units when CONNECT ");
  Line(17, "Cost of Start Units when BUSY, NO ANSWER etc. ");
  Line(18, "Online time - DAY             : " + RealText(r.dayMinutes, 2) + " min");
  Line(19, "Online time - NIGHT           : " + RealText(r.nightMinutes, 2) + " min");
  ChargeBlock(r, t);
  Footer();
  PutText(kTextColumn, 21, kWhite, kBlue,
          "Total charge is " + std::string(40, '.') + " " + RealText(r.totalCharge, 2));
}

void DrawStatisticsPage(const PassResults& results) {
  const Settings& settings = TheSettings();
  const CalcTotals& t = results.totals;
  const LogCounts& log = results.log;
  const DerivedResults& r = results.derived;
  OpenPage(" Statistics ");

  Line(5, "You spent most time online in ............");
  if (t.daySeconds > t.nightSeconds) {
    PutText(kValueColumn, 5, kRed, kLightGrey, "EXPENSIVE day time");
  } else {
    PutText(kValueColumn, 5, kBlack, kLightGrey, "CHEAP night time");
  }
  Line(6, "The procentage of daytime calls is " + RealText(r.dayShare, 1) + "% . ");
  const RatingWord rating = RatingOf(r.dayShare);
  PutText(kValueColumn, 6, rating.fore, kLightGrey, rating.word);
  Line(7, "Number of mail days ......................");
  PutText(kValueColumn, 7, kBlack, kLightGrey, RealText(t.mailDays, 0));
  if (settings.reducedDay <= 6) {
    Line(8, "Number of calls on  " + settings.reducedDayName.Str() + "................");
    PutText(kValueColumn, 8, kBlack, kLightGrey, IntText(results.reducedDayCalls));
  }
  Line(9, "Average number of calls per day ..........");
  PutText(kValueColumn, 9, kBlack, kLightGrey, RealText(r.callsPerMailDay, 1));
  Line(10, "Average received per day .................");
  PutText(kValueColumn, 10, kBlack, kLightGrey, RealText(r.receivedKbPerDay, 1) + " Kb");
  Line(11, "Average sent per day .....................");
  PutText(kValueColumn, 11, kBlack, kLightGrey, RealText(r.sentKbPerDay, 1) + " Kb");

  Heading(12, "Conclusions from the FrontDoor log file");
  Line(15, "Recorded times of CONNECTED .............. " + RealText(log.connectedCalls, 0));
  Line(16, "Recorded times of NOT CONNECTED .......... " + RealText(log.failedCalls, 0));
  Line(17, "Procentage of NOT CONNECTED .............. " + RealText(r.busyShare, 1) + "%");
  Line(18, "Average connect speed .................... " + RealText(r.averageSpeed, 0) + " bps");
  Line(19, "Number of session handshake failure ...... " + RealText(log.handshakeFailures, 0));
  Footer();
  PutCentred(21, kWhite, kBlue, "Total charge is " + RealText(r.totalCharge, 2));
}

ResultAction DecodeResultKey(int key, int scanCode) {
  if (key == kKeyEsc) return ResultAction::kLeave;
  if (key != 0) return ResultAction::kNotice;
  switch (scanCode) {
    case scan::kUp:
    case scan::kPgUp:
    case scan::kLeft:
      return ResultAction::kFinalPage;
    case scan::kDown:
    case scan::kPgDn:
    case scan::kRight:
      return ResultAction::kStatisticsPage;
    case scan::kF2:
      return ResultAction::kSaveToFile;
    case scan::kF9:
      return ResultAction::kPrint;
    default:
      return ResultAction::kNotice;
  }
}

ResultPageCalls DefaultResultPageCalls() {
  ResultPageCalls calls;
  calls.report = [] { return TheHandovers().runReport(); };
  calls.printerState = PrinterState;
  return calls;
}

void ShowResults(const PassResults& results, int windowsAtStart, const ResultPageCalls& calls) {
  NoticeUntilKey();
  LingeringNotice lingering;
  for (;;) {
    const int key = NextKey();
    const ResultAction action = DecodeResultKey(key, key == 0 ? NextKey() : 0);
    if (action == ResultAction::kLeave) break;

    // Act: what the key changes or runs.
    switch (action) {
      case ResultAction::kFinalPage:
        TheRunState().menuPick = kMainExit;
        break;
      case ResultAction::kSaveToFile:
        lingering.Close();
        SaveToFile(calls);
        break;
      case ResultAction::kPrint:
        lingering.Close();
        Print(calls);
        break;
      default:
        break;
    }

    // Redraw: what stays on screen until the next key.
    switch (action) {
      case ResultAction::kFinalPage:
        ShowUntilKey(DrawFinalResultPage, results);
        break;
      case ResultAction::kStatisticsPage:
        ShowUntilKey(DrawStatisticsPage, results);
        break;
      case ResultAction::kSaveToFile:
      case ResultAction::kPrint:
        lingering.Show();
        break;
      default:
        NoticeUntilKey();
        break;
    }
  }
  while (OpenWindowCount() > windowsAtStart) CloseWindow();
  if (TheRunState().switchWord == "CALC") ExitProgram();
}
