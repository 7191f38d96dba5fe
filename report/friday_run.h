// The Friday run: scheduled every day, it reports only on the first run of each Friday,
// remembering in DIALFEE.DTO the date of the last Friday that was reported.
#pragma once

#include <cstddef>
#include <string>

#include "core/calendar.h"

/// The longest line read from DIALFEE.DTO.
inline constexpr std::size_t kFridayLineLength = 8;

/// The date text of DIALFEE.DTO: day, month and year in decimal, one after the other without
/// separators (5 March 1999 gives 531999).
std::string FridayDateText(const Date& date);

/// The FRIDAY switch. On a Friday, under the run lock: when DIALFEE.DTO holds today's date
/// text already it is rewritten with it and a line on standard output says that no report
/// was made; otherwise mailNow is set and the report runs, which ends the program. The file
/// is saved only once the report has reached the sysop (the results mailed or written, or
/// CostWatch's table warning mailed instead): a run that halts or ends on a file error
/// before that leaves it as it was, so the next run that Friday reports. When another run
/// holds the lock longer than the wait, no report is made and standard error says so. Every
/// other run ends at once through ExitProgram, whose closing lines tell a Friday already
/// reported from any other day.
[[noreturn]] void RunFriday();
