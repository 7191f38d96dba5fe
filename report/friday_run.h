// The Friday run: scheduled every day, it reports only on the first run of each Friday,
// remembering in DIALFEE.DTO the date of the last Friday run.
#pragma once

#include <cstddef>
#include <string>

#include "core/calendar.h"

/// The longest line read from DIALFEE.DTO.
inline constexpr std::size_t kFridayLineLength = 8;

/// The date text of DIALFEE.DTO: day, month and year in decimal, one after the other without
/// separators (5 March 1999 gives 531999).
std::string FridayDateText(const Date& date);

/// The FRIDAY switch. On a Friday it rewrites DIALFEE.DTO with today's date text and, when
/// the text saved there differed (or there was none), sets mailNow and runs the report,
/// which ends the program. Every other run ends at once through ExitProgram, whose closing
/// lines tell a Friday already reported from any other day.
[[noreturn]] void RunFriday();
