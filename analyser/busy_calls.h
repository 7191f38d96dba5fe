// The busy-call chart: at which hours the mailer's dial attempts met a busy line.
#pragma once

#include <string_view>

#include "analyser/hour_charts.h"

/// Log lines are examined on their first this many characters.
constexpr std::size_t kBusyLineLength = 40;

/// Counts one log line: a line whose columns 13-16 are "BUSY" counts by the hour in its
/// columns 3-4 (not a number: hour 0, in counter 24). True when it was counted; a busy line
/// whose hour has no counter (above 24) is not counted.
bool CountBusyLine(std::string_view line, HourCounters* counters);

/// The busy-call chart of the log (analyser pick 6).
void ShowBusyCalls();
