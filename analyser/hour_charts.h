// The hour and weekday charts of the history file, and the 24-bar hour chart that the
// busy-call chart draws too.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

/// Counters 1 to 24 of the hour chart, counter h at index h - 1: hours 1 to 23 count in
/// their own counter, hour 0 in counter 24.
using HourCounters = std::array<std::int32_t, 24>;

/// Index into HourCounters for an hour of the day: 0 (and 24) go to counter 24. An hour
/// above 24 (or below 0) has no counter and gives -1: such a record is not counted.
int HourCounterIndex(int hour);

/// Draws the hour chart into the open chart window: scale lines, hour labels and bars in
/// barColour, "Midnight" and "Noon", bottomTitle on the bottom frame in titleColour, the
/// peak's share of base and half of it, and the "Based on" and "Peak is" lines (total and
/// peak followed by countText).
void DrawHourChart(const HourCounters& counters, double total, double base, double peak,
                   int barColour, std::string_view bottomTitle, int titleColour,
                   std::string_view countText);

/// The hourly chart of OUTBOUND.HIS (analyser pick 1).
void ShowHourlyUse();
/// The weekday chart of OUTBOUND.HIS (analyser pick 2).
void ShowWeekdayUse();
