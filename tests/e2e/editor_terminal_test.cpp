// The cost table editor in a real terminal: one rate changed over the demo data, and the
// change priced by the next Calculate of the same run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "costtable/cost_table.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/tmux_support.h"

namespace {

bool Shows(const std::string& pane, const std::string& text) {
  return pane.find(text) != std::string::npos;
}

CostRecord RecordAt(const std::string& table, std::size_t n) {
  CostRecord r;
  DecodeCostRecord(reinterpret_cast<const std::uint8_t*>(table.data()) + n * kCostRecordSize, &r);
  return r;
}

/// Calculate from the main menu, the total charge of its Statistics page, back to the menu.
/// The first Calculate over the demo data registers the system its table lacks.
double TotalChargeOfACalculation(TmuxSession& tmux, bool first) {
  tmux.Keys({"F3"});
  if (first) RegisterTheDemosMissingSystem(tmux);
  tmux.WaitFor("Press Arrow Up or Down to study results");
  tmux.Keys({"Down"});
  const std::string pane = tmux.WaitFor(" Statistics ");
  const std::string line = TmuxSession::Line(pane, 21);
  const std::string label = "Total charge is ";
  const std::size_t at = line.find(label);
  EXPECT_NE(at, std::string::npos) << pane;
  tmux.Keys({"Escape"});
  tmux.WaitFor("M a i n   M e n u");
  return at == std::string::npos ? 0 : std::strtod(line.c_str() + at + label.size(), nullptr);
}

TEST(EditorTerminalTest, ChangedRateIsPricedByTheNextCalculate) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  E2eFolder folder;
  folder.CopyDemo();
  const std::string before = folder.Read("DIALFEE.SET");
  ASSERT_GT(before.size(), 2 * kCostRecordSize);
  const CostRecord hub = RecordAt(before, 1);
  ASSERT_EQ(hub.nodeKey, "2:236/100.0");
  ASSERT_LT(hub.dayRate, 9);
  ASSERT_LT(hub.nightRate, 9);

  TmuxSession tmux(folder.path());
  tmux.Start(DIALFEE_BIN);
  tmux.WaitFor("M a i n   M e n u");
  const double chargeBefore = TotalChargeOfACalculation(tmux, true);
  EXPECT_GT(chargeBefore, 0);
  // The table as the editor finds it: Calculate may have registered systems it lacked.
  const std::string edited = folder.Read("DIALFEE.SET");
  ASSERT_EQ(edited.substr(0, before.size()), before);
  ASSERT_EQ(edited.size(), before.size() + kCostRecordSize) << "the system the demo lacks";
  const CostRecord registered = RecordAt(edited, before.size() / kCostRecordSize);
  EXPECT_EQ(registered.nodeKey, "2:236/77.0");
  EXPECT_NEAR(registered.dayRate, 1.20, 1e-9);
  EXPECT_NEAR(registered.nightRate, 0.40, 1e-9);

  tmux.Keys({"F4"});
  std::string pane = tmux.WaitFor("H E L P");
  EXPECT_TRUE(Shows(TmuxSession::Line(pane, 3), "Cost file editor")) << pane;
  EXPECT_TRUE(Shows(TmuxSession::Line(pane, 15), "Edit an entry")) << pane;
  tmux.Keys({"Up"});
  pane = tmux.WaitFor("Nodenumber: 2:236/100.0");
  EXPECT_TRUE(Shows(TmuxSession::Line(pane, 20), " 2/" + std::to_string(edited.size() / 74) + " "))
      << pane;

  tmux.Keys({"F4"});
  tmux.WaitFor("E d i t");
  tmux.Keys({"Enter"});  // the name as it is
  for (int field = 0; field < 2; ++field) {
    // Backspaces from the end of the shown rate empty the field; then the new rate.
    tmux.Keys({"BSpace", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace", "9", "Enter"});
  }
  tmux.WaitFor("Save result in DIALFEE.SET?");
  tmux.Keys({"y"});
  pane = tmux.WaitFor("Night time charge : 9.00");
  EXPECT_TRUE(Shows(TmuxSession::Line(pane, 13), "Day time charge   : 9.00")) << pane;
  EXPECT_TRUE(Shows(TmuxSession::Line(pane, 12), "System name       : " + hub.systemName.Str()))
      << pane;

  tmux.Keys({"Escape"});
  tmux.WaitFor("M a i n   M e n u");
  const std::string after = folder.Read("DIALFEE.SET");
  ASSERT_EQ(after.size(), edited.size());
  EXPECT_EQ(RecordAt(after, 1).dayRate, 9);
  EXPECT_EQ(RecordAt(after, 1).nightRate, 9);
  EXPECT_EQ(after.substr(2 * kCostRecordSize), edited.substr(2 * kCostRecordSize));
  EXPECT_FALSE(folder.Exists("dialfee.$$$"));

  const double chargeAfter = TotalChargeOfACalculation(tmux, false);
  EXPECT_GT(chargeAfter, chargeBefore);

  tmux.Keys({"F6"});
  tmux.WaitFor("EXITED:0");
}

}  // namespace
