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

/// ANSI colour numbers as the pane reports them (not the text-mode numbers).
constexpr int kAnsiRed = 1;
constexpr int kAnsiGreen = 2;
constexpr int kAnsiBrightGreen = 10;

struct PaneCell {
  std::string glyph;  ///< one UTF-8 character
  int fore = -1;      ///< ANSI 0-15, -1 the default
  int back = -1;
};

/// The pane's cells by row (from 1) and column (from 1), read from capture-pane -e output:
/// SGR sequences set the colours, which carry on across line ends.
std::vector<std::vector<PaneCell>> Cells(const std::string& coloured) {
  std::vector<std::vector<PaneCell>> rows(1);
  int fore = -1, back = -1;
  for (std::size_t i = 0; i < coloured.size();) {
    const unsigned char c = static_cast<unsigned char>(coloured[i]);
    if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else if (c == 0x1b && i + 1 < coloured.size() && coloured[i + 1] == '[') {
      const std::size_t end = coloured.find_first_of("ABCDEFGHJKSTfmnsu", i + 2);
      if (end == std::string::npos) break;
      if (coloured[end] == 'm') {
        std::string params = coloured.substr(i + 2, end - i - 2);
        if (params.empty()) params = "0";
        std::size_t start = 0;
        while (start <= params.size()) {
          const std::size_t semi = std::min(params.find(';', start), params.size());
          const int code = std::atoi(params.substr(start, semi - start).c_str());
          if (code == 0) fore = back = -1;
          if (code >= 30 && code <= 37) fore = code - 30;
          if (code >= 90 && code <= 97) fore = code - 90 + 8;
          if (code == 39) fore = -1;
          if (code >= 40 && code <= 47) back = code - 40;
          if (code >= 100 && code <= 107) back = code - 100 + 8;
          if (code == 49) back = -1;
          start = semi + 1;
        }
      }
      i = end + 1;
    } else {
      std::size_t length = 1;
      if (c >= 0xf0) {
        length = 4;
      } else if (c >= 0xe0) {
        length = 3;
      } else if (c >= 0xc0) {
        length = 2;
      }
      rows.back().push_back({coloured.substr(i, length), fore, back});
      i += length;
    }
  }
  rows.insert(rows.begin(), std::vector<PaneCell>());          // rows count from 1
  for (auto& row : rows) row.insert(row.begin(), PaneCell{});  // so do columns
  return rows;
}

const PaneCell& At(const std::vector<std::vector<PaneCell>>& cells, int x, int y) {
  static const PaneCell none;
  if (y < 1 || y >= static_cast<int>(cells.size())) return none;
  const auto& row = cells[static_cast<std::size_t>(y)];
  return x >= 1 && x < static_cast<int>(row.size()) ? row[static_cast<std::size_t>(x)] : none;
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
  pane = tmux.WaitFor(" A n a l y s e r ");
  EXPECT_FALSE(Shows(pane, "Analyser Tools")) << pane;
  EXPECT_TRUE(
      Shows(TmuxSession::Line(pane, 21), "Based on " + std::to_string(records - 1) + " calls"))
      << pane;
  EXPECT_TRUE(
      Shows(TmuxSession::Line(pane, 22),
            "Peak is " + std::to_string(counts[static_cast<std::size_t>(peakHour)]) + " calls"))
      << pane;
  EXPECT_TRUE(Shows(TmuxSession::Line(pane, 24), " Percentage of the hourly use ")) << pane;

  const auto cells = Cells(tmux.ColouredPane());
  // The busiest hour's bar reaches row 3 in light shade, red on red; the frame is green and
  // the title bright green.
  const int x = 3 * peakHour + 3;
  for (int y : {3, 10, 19}) {
    for (int column : {x, x + 1}) {
      const PaneCell& cell = At(cells, column, y);
      EXPECT_EQ(cell.glyph, "\u2591") << column << "," << y;
      EXPECT_EQ(cell.fore, kAnsiRed) << column << "," << y;
      EXPECT_EQ(cell.back, kAnsiRed) << column << "," << y;
    }
  }
  EXPECT_EQ(At(cells, x, 2).glyph, " ");
  EXPECT_EQ(At(cells, 1, 1).glyph, "\u250c");
  EXPECT_EQ(At(cells, 1, 1).fore, kAnsiGreen);
  EXPECT_EQ(At(cells, 40, 1).fore, kAnsiBrightGreen);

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
