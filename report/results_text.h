// The results text of the report engine: the lines of FDRESULT.TXT (or the printer) built
// from a pass's results, and writing them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "calc/billing.h"
#include "core/calendar.h"
#include "run/run_state.h"

/// The maker's notice that follows the title on the first line of each report.
inline constexpr std::string_view kReportNotice = "cost of the mail calls of this system";

/// Slots of unregisteredCalls the warning lists: from slot 1 up to and including the first
/// empty one, at most 49.
int ListedSlotCount(const RunState& state);

/// The lines of the results text without their line ends; the warning block follows when
/// costTableComplete is false. made is the date on line 2.
std::vector<std::string> ResultsTextLines(const PassResults& results, const RunState& state,
                                          const Date& made);
/// The lines joined, each ended by CR LF.
std::string ResultsText(const PassResults& results, const RunState& state, const Date& made);

/// Writes the results text for today's date to the printer when reportToPrinter is set (in
/// UTF-8, CR LF kept), else to FDRESULT.TXT in the current directory, replaced as a whole (an old
/// file is kept intact until the new one is complete). False when the printer refused the job: its
/// message is then a closing message. A failure of the file is an unexpected file error.
bool WriteResultsText(const PassResults& results);
