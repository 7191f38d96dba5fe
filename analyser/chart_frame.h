// What the analyser tools share: the chart window and the wait window, the bars, the
// too-few-records message and the open of the history file for a tool.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "mailer/history.h"

/// Tools need at least this many records (or busy lines) to chart anything.
constexpr int kMinimumRecords = 10;

/// CursorOff, a cleared screen, the chart window (columns 1-80, rows 1-24, single frame in
/// frameColour on black), the version band on row 25 and the title centred on row 1.
void OpenChartWindow(int frameColour, std::string_view title, int titleColour);
/// The blinking " Wait " window over rows 10-15 with what is analysed and the file's name.
void OpenWaitWindow(std::string_view what, std::string_view fileName);

/// count / peak * 18 rounded as RealText rounds; 0 when peak is 0.
int BarHeight(double count, double peak);
/// The bar of count against peak at column x: light shade cells bottom up from row 19 in
/// colour on colour (never above row 3), or the lower-half mark on row 19 in colour on black
/// when count is above 0 but its height is 0.
void DrawBar(int x, double count, double peak, int colour);
/// The largest of the n counters, 0 when none is above 0.
double PeakOf(const std::int32_t* counters, int n);

/// The too-few message of the charts: heading centred on row 8 in red, the three lines on
/// rows 10-12 in light grey, all on black.
void ShowTooFew(std::string_view heading, std::string_view line1, std::string_view line2,
                std::string_view line3);

/// Opens path for a whole pass and returns its record count. An empty file is 0 records
/// and leaves the reader closed, so that the tool can say how few it holds; a missing file
/// or one that ends in a partial record is an unexpected file error.
std::int64_t OpenHistoryForTool(HistoryReader* reader, const std::string& path);
