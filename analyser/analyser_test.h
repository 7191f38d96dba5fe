// What the analyser tests share: a fixture whose history and log lie in the temporary
// current directory, record builders, and readers of bars and labels on the screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run/run_state.h"
#include "screen/screen.h"
#include "tests/support/record_fixtures.h"
#include "tests/support/test_support.h"

class AnalyserTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    TheSettings().historyDir = "";
    TheSettings().logFile = "FD.LOG";
  }

  void WriteHistory(const std::vector<HistoryRecord>& records) {
    dir->Write("OUTBOUND.HIS", fixtures::HistoryBytes(records));
  }

  /// Records at the given hours, all on 5 March 1998.
  static std::vector<HistoryRecord> AtHours(const std::vector<int>& hours) {
    std::vector<HistoryRecord> records;
    for (int hour : hours) records.push_back(fixtures::Call(5, 3, 1998, hour, 5, 2, 236, 100, 60));
    return records;
  }
  /// n times the same value.
  static std::vector<int> Times(int n, int value) {
    return std::vector<int>(static_cast<std::size_t>(n), value);
  }
  static std::vector<int> Joined(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

  /// Runs a tool until it waits for a key that never comes; the screen keeps what it drew.
  static int UntilKeyWait(void (*tool)()) { return ExitStatusOf(tool); }

  int Code(int x, int y) const { return CellAt(x, y).ch; }
  /// Cells of the bar at column x (rows 3 to 19) drawn as two light shades in colour on
  /// colour; -1 when a cell of the bar's rows is anything else but blank.
  int BarCells(int x, int colour) const {
    int cells = 0;
    for (int y = 3; y <= 19; ++y) {
      const bool shaded = Code(x, y) == cp437::kLightShade &&
                          Code(x + 1, y) == cp437::kLightShade && Fore(x, y) == colour &&
                          Back(x, y) == colour && Fore(x + 1, y) == colour &&
                          Back(x + 1, y) == colour;
      if (shaded) {
        ++cells;
      } else if (Code(x, y) == cp437::kLightShade || Code(x + 1, y) == cp437::kLightShade) {
        return -1;
      }
    }
    return cells;
  }
  /// True when the lower-half mark is on row 19 at column x in colour on black.
  bool HalfMark(int x, int colour) const {
    return Code(x, 19) == cp437::kLowerHalf && Code(x + 1, 19) == cp437::kLowerHalf &&
           Fore(x, 19) == colour && Back(x, 19) == 0;
  }
  /// The text of row y centred as PutCentred centres it.
  std::string Centred(int y, const std::string& text) const {
    return Text(40 - static_cast<int>(text.size()) / 2, y, static_cast<int>(text.size()));
  }
};
