// The chart window, the wait window, bars and the too-few message of the analyser tools.
#include "analyser/chart_frame.h"

#include <sys/stat.h>

#include "core/convert.h"
#include "screen/screen.h"
#include "screen/title_frame.h"

namespace {

// Draws the windows, bars and messages of the tools and opens the history file for them. A tool
// opens the chart window first and lays the wait window over it while it reads. It closes that one
// again before it draws bars, which are scaled so that the peak has height 18.
constexpr int kBarBottomRow = 19;
constexpr int kBarTopRow = 3;
constexpr double kFullBar = 18;

}  // namespace

void OpenChartWindow(int frameColour, std::string_view title, int titleColour) {
  CursorOff();
  ClearScreen();
  OpenWindow(1, 1, kScreenColumns, 24, frameColour, kBlack, kSingleFrame);
  BlankArea(1, 25, kScreenColumns, 25, kLightGrey, kLightGrey);
  PutVersionLine();
  PutCentred(1, titleColour, kBlack, title);
}

void OpenWaitWindow(std::string_view what, std::string_view fileName) {
  OpenWindow(25, 10, 55, 15, kBlack, kGreen, kSingleFrame);
  PutCentred(10, Blinking(kBlack), kLightGrey, " Wait ");
  PutCentred(12, kBlack, kGreen, what);
  PutCentred(13, kBlack, kGreen, fileName);
  // The caller goes on to read a file without waiting for a key, so the window has to be brought
  // to the screen now.
  RefreshNow();
}

int BarHeight(double count, double peak) {
  if (peak <= 0) return 0;
  return TextInt(RealText(count / peak * kFullBar, 0));
}

void DrawBar(int x, double count, double peak, int colour) {
  const int height = BarHeight(count, peak);
  const std::string cell = CharRun(2, cp437::kLightShade);
  for (int j = 1; j <= height; ++j) {
    const int row = kBarBottomRow + 1 - j;
    // A full bar has height 18: its last step would fall on row 2 and is held at row 3.
    PutText(x, row < kBarTopRow ? kBarTopRow : row, colour, colour, cell);
  }
  if (count > 0 && height == 0) {
    PutText(x, kBarBottomRow, colour, kBlack, CharRun(2, cp437::kLowerHalf));
  }
}

double PeakOf(const std::int32_t* counters, int n) {
  double peak = 0;
  for (int i = 0; i < n; ++i) {
    if (counters[i] > peak) peak = counters[i];
  }
  return peak;
}

void ShowTooFew(std::string_view heading, std::string_view line1, std::string_view line2,
                std::string_view line3) {
  PutCentred(8, kRed, kBlack, heading);
  PutCentred(10, kLightGrey, kBlack, line1);
  PutCentred(11, kLightGrey, kBlack, line2);
  PutCentred(12, kLightGrey, kBlack, line3);
}

std::int64_t OpenHistoryForTool(HistoryReader* reader, const std::string& path) {
  struct stat info {};
  // A missing file fails stat and goes on to OpenForPass, so only an existing empty file returns
  // here.
  if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0) return 0;
  reader->OpenForPass(path);
  return reader->recordCount();
}
