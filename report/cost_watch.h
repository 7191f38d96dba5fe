// CostWatch, the watch over the bill between two runs: its memory DIALFEE.CW (the date and
// the total charge of the last check) and the check the report engine makes before the
// results text. The COSTWATCH run is cost_watch_run.h.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/billing.h"
#include "core/calendar.h"
#include "core/clock.h"

/// What DIALFEE.CW remembers of the last check.
struct CostWatchMemory {
  Date last;
  double total = 0;
};

/// The longest line read from DIALFEE.CW; the rest of a longer line is skipped.
inline constexpr std::size_t kCostWatchLineLength = 60;

/// The values of DIALFEE.CW's lines as read: day, month and year from columns 19-20, 19-20
/// and 19-22 of lines 2 to 4, the total from columns 19-28 of line 5. A missing line or a
/// bad value gives 0; line 1 is not read.
CostWatchMemory ParseCostWatchLines(const std::vector<std::string>& lines);
/// DIALFEE.CW as a check at now leaves it with total, each line ended by CR LF. The first
/// line is "CostWatch file" when the file is created, else the identifier made of the second
/// and the hundredth of now.
std::string CostWatchFileText(bool created, const ClockReading& now, double total);

/// The message items of the three CostWatch messages, each with its own line end.
std::vector<std::string> TableWarningItems();
/// The high-cost warning: made is today, days since the check of last, average the daily
/// cost (item 6 follows when the total fell).
std::vector<std::string> HighCostItems(const Date& made, const Date& last, double days,
                                       double limit, double average, bool totalFell);
std::vector<std::string> CostWatchStartItems();

/// The check inside a report run, before the results text. With calls of systems missing
/// from the cost table it mails the table warning and ends the program (DIALFEE.CW stays as
/// it was); otherwise it compares the total charge with the one saved, mails a warning when
/// the daily average since then exceeds the limit, and saves today's date and total. A first
/// check creates DIALFEE.CW and mails that CostWatch is ready. A message that cannot be
/// written is left out; the check goes on and the run's closing lines say so.
/// tableWarningMailed, when given, is called once the table warning has been mailed, before
/// the run ends. The check holds the run lock from reading DIALFEE.CW to its rewrite; when
/// another run holds it longer than the wait, the check is skipped (the report goes on) and
/// standard error says so.
void CostWatchCheck(const PassResults& results,
                    const std::function<void()>& tableWarningMailed = {});

