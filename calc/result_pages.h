// The result pages of Calculate: the notice box, the Final result and Statistics pages and
// the keys that save or print the results through the report engine.
#pragma once

#include <functional>
#include <string_view>

#include "calc/billing.h"

/// What the result pages call outside themselves; tests pass their own.
struct ResultPageCalls {
  /// The report engine, run after endAfterReport and reportToPrinter are set; false when
  /// the printer refused the results.
  std::function<bool()> report;
  /// 0 ready, 1 out of paper, 2 off line, 3 busy, 4 I/O error.
  std::function<int()> printerState;
};
/// The report hand-over and the printer's state.
ResultPageCalls DefaultResultPageCalls();

/// Shows the pages for the results of Calculate's pass until ESC, then closes every window
/// above windowsAtStart (the window count when the run began). Under the CALC switch the
/// program then ends; otherwise it returns. Reports made from the pages do not change what
/// they show.
void ShowResults(const PassResults& results, int windowsAtStart,
                 const ResultPageCalls& calls = DefaultResultPageCalls());
/// Draws the notice box and leaves it open.
void ShowNotice();

/// Draws the Final result page (a window, left open) for the results.
void DrawFinalResultPage(const PassResults& results);
/// Draws the Statistics page (a window, left open) for the results.
void DrawStatisticsPage(const PassResults& results);

/// The word on the Statistics page for a day share in per cent, and its colour.
struct RatingWord {
  std::string_view word;
  int fore = 0;  ///< 128 + c blinks
};
RatingWord RatingOf(double dayShare);

/// What a key of the result pages asks for.
enum class ResultAction {
  kLeave,           ///< ESC
  kNotice,          ///< any other key: the notice box until a key
  kFinalPage,       ///< Up, PgUp, Left
  kStatisticsPage,  ///< Down, PgDn, Right
  kSaveToFile,      ///< F2
  kPrint,           ///< F9
};
/// key is the first value of NextKey; scanCode the second one of an extended key (key 0).
ResultAction DecodeResultKey(int key, int scanCode);
