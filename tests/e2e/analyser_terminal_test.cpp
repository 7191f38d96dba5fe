// The analyser in a real terminal: the main menu's F5, the analyser menu over the demo data,
// the hourly chart in its glyphs and colours, back to the analyser menu with a key and to
// the main menu with Esc.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "mailer/history.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/tmux_support.h"

namespace {

/// SGR colour numbers as the pane reports them.
constexpr int kSgrRed = 31;
constexpr int kSgrGreen = 32;
constexpr int kSgrBrightGreen = 92;
constexpr int kSgrRedBackground = 41;

/// The cell at column x, row y (from 1) of a coloured pane; a default cell outside it.
ColouredCell At(const std::string& colouredPane, int x, int y) {
  const std::vector<ColouredCell> row = ColouredCellsOfRow(colouredPane, y);
  return x >= 1 && x <= static_cast<int>(row.size()) ? row[static_cast<std::size_t>(x - 1)]
                                                     : ColouredCell{};
}

bool Shows(const std::string& pane, const std::string& text) {
  return pane.find(text) != std::string::npos;
}

/// Calls per hour counter (1 to 24, hour 0 in 24) of a history file, read independently.
std::array<int, 25> HourCounts(const std::string& file, int* records) {
  std::array<int, 25> counts{};
  *records = static_cast<int>(file.size() / kHistoryRecordSize);
  for (int i = 0; i < *records; ++i) {
    HistoryRecord r;
    DecodeHistoryRecord(reinterpret_cast<const std::uint8_t*>(file.data()) + i * kHistoryRecordSize,
                        &r);
    ++counts[static_cast<std::size_t>(r.hour == 0 ? 24 : r.hour)];
  }
  return counts;
}

TEST(AnalyserTerminalTest, HourlyChartOfTheDemoDataAndBack) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  E2eFolder folder;
  folder.CopyDemo();
  int records = 0;
  const std::array<int, 25> counts = HourCounts(folder.Read("OUTBOUND.HIS"), &records);
  int peakHour = 1;
  for (int h = 1; h <= 24; ++h) {
    if (counts[static_cast<std::size_t>(h)] > counts[static_cast<std::size_t>(peakHour)]) {
      peakHour = h;
    }
  }
  ASSERT_GE(records, 10);

  TmuxSession tmux(folder.path());
  tmux.Start(DIALFEE_BIN);
  tmux.WaitFor("M a i n   M e n u");
  tmux.Keys({"F5"});
  std::string pane = tmux.WaitFor("Analyser Tools");
  EXPECT_TRUE(Shows(pane,
                    "\u25ba"
                    "F1   Hourly Use"))
      << pane;  // the pointer before pick 1
  EXPECT_TRUE(Shows(pane, "F6   Busy Call")) << pane;
  EXPECT_TRUE(Shows(pane, "F7   EXIT Analyser Tool")) << pane;
  EXPECT_TRUE(Shows(TmuxSession::Line(pane, 2), "\u2592\u2592\u2592")) << pane;  // medium shade

  tmux.Keys({"F1"});
  // The title shows while the history is being counted; the chart is whole once its last
  // row does.
  tmux.WaitFor(" A n a l y s e r ");
  pane = tmux.WaitFor(" Percentage of the hourly use ");
  EXPECT_FALSE(Shows(pane, "Analyser Tools")) << pane;
  EXPECT_TRUE(
      Shows(TmuxSession::Line(pane, 21), "Based on " + std::to_string(records - 1) + " calls"))
      << pane;
  EXPECT_TRUE(
      Shows(TmuxSession::Line(pane, 22),
            "Peak is " + std::to_string(counts[static_cast<std::size_t>(peakHour)]) + " calls"))
      << pane;
  EXPECT_TRUE(Shows(TmuxSession::Line(pane, 24), " Percentage of the hourly use ")) << pane;

  const std::string cells = tmux.ColouredPane();
  // The busiest hour's bar reaches row 3 in light shade, red on red; the frame is green and
  // the title bright green.
  const int x = 3 * peakHour + 3;
  for (int y : {3, 10, 19}) {
    for (int column : {x, x + 1}) {
      const ColouredCell cell = At(cells, column, y);
      EXPECT_EQ(cell.text, "\u2591") << column << "," << y;
      EXPECT_EQ(cell.fore, kSgrRed) << column << "," << y;
      EXPECT_EQ(cell.back, kSgrRedBackground) << column << "," << y;
    }
  }
  EXPECT_EQ(At(cells, x, 2).text, " ");
  EXPECT_EQ(At(cells, 1, 1).text, "\u250c");
  EXPECT_EQ(At(cells, 1, 1).fore, kSgrGreen);
  EXPECT_EQ(At(cells, 40, 1).fore, kSgrBrightGreen);

  tmux.Keys({"x"});
  pane = tmux.WaitFor("Analyser Tools");
  EXPECT_FALSE(Shows(pane, " A n a l y s e r ")) << pane;
  EXPECT_TRUE(Shows(pane,
                    "\u25ba"
                    "F1   Hourly Use"))
      << pane;

  tmux.Keys({"Escape"});
  pane = tmux.WaitFor("M a i n   M e n u");
  EXPECT_FALSE(Shows(pane, "Analyser Tools")) << pane;
  EXPECT_TRUE(Shows(pane,
                    "\u25ba"
                    "F6  Exit DIALFEE"))
      << pane;  // the main menu's last pick

  tmux.Keys({"F6"});
  tmux.WaitFor("EXITED:0");
}

}  // namespace
