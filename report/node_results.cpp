// The node results window of Ask node.
#include "report/node_results.h"

#include <string>
#include <string_view>

#include "core/convert.h"
#include "run/run_state.h"
#include "screen/screen.h"
#include "screen/title_frame.h"

namespace {

/// Fewer calls than this give the notice instead of the figures.
constexpr double kFewestCallsShown = 5;
constexpr int kLabelColumn = 12;

// Every figure comes from the totals and derived values handed in; only the share, the averages
// per day and week, and the closing sum are worked out here. With 12 calls among 300 records the
// share is 12 * 100 / 300 = 4.0%.
void ShowFigures(const PassResults& results) {
  const CalcTotals& t = results.totals;
  const DerivedResults& d = results.derived;
  const double records = static_cast<double>(results.historyRecords);
  // An empty history gives a share of 0 instead of a division by zero.
  const double share = records > 0 ? t.callCount * 100 / records : 0;
  const struct {
    int row;
    std::string text;
  } lines[] = {
      {6, "Number of Calls ................... " + RealText(t.callCount, 0)},
      {7, "Procentage of calls to node ....... " + RealText(share, 1) + "%"},
      {8, "Total online time ................. " + RealText(d.onlineMinutes, 2) + " min"},
      {9, "Total sent bytes .................. " + RealText(d.sentMb, 2) + " Mb"},
      {10, "Total received bytes .............. " + RealText(d.receivedMb, 2) + " Mb"},
      {12, "Charge    - DAY ................... " + RealText(t.dayCharge, 2)},
      {13, "Charge    - NIGHT ................. " + RealText(t.nightCharge, 2)},
      {14, "Charge of Start Units when CONNECT  " + RealText(d.connectStartCost, 2)},
      {16, "Calls per day ..................... " + RealText(t.callCount / d.days, 1)},
      {17, "Calls per week .................... " + RealText(7 * t.callCount / d.days, 1)},
  };
  for (const auto& line : lines) PutText(kLabelColumn, line.row, kBlack, kLightGrey, line.text);
  // The log is not read in node mode, so the node's charge has no term for failed dials.
  const double charge = d.connectStartCost + t.dayCharge + t.nightCharge;
  // The bar runs from column 11 to 69, just inside the frame's sides at 10 and 70, so the frame
  // stays whole.
  BlankArea(11, 19, 69, 19, kBlue, kBlue);
  PutCentred(19, kWhite, kBlue, "Total charge is " + RealText(charge, 2) + " ");
}

// Paints over figures already drawn. Blanking starts at row 7, so the number of calls on row 6
// stays readable above the notice, and it reaches row 19 so that the blue total bar goes too.
void ShowTooFewNotice(const PassResults& results, std::string_view node) {
  BlankArea(11, 7, 69, 19, kLightGrey, kLightGrey);
  PutCentred(10, kRed, kLightGrey, node);
  PutCentred(11, kRed, kLightGrey, "was found " + RealText(results.totals.callCount, 0) + " times");
  PutCentred(12, kRed, kLightGrey, "in OUTBOUND.HIS");
  PutCentred(14, kRed, kLightGrey, std::string(node) + " must exist minimum 5 times");
}

}  // namespace

void ShowNodeResults(const PassResults& results) {
  // The heading and the notice show the text as the run state holds it, so a short entry appears
  // here as the full address it was turned into.
  const std::string node = TheRunState().nodeText.Str();
  CloseWindow();  // the input window, over a screen the pass has cleared
  DrawTitleFrame();
  OpenWindow(10, 4, 70, 20, kBlue, kLightGrey, kSingleFrame);
  PutCentred(4, kBlue, kLightGrey, " Results for node " + node + " ");
  ShowFigures(results);
  // The figures must be drawn first, because the notice covers them. Four calls give the notice,
  // five leave the figures.
  if (results.totals.callCount < kFewestCallsShown) ShowTooFewNotice(results, node);
  FlushKeys();
  WaitForKey();
  CloseWindow();
}
