// The record browsers' keys, their moves and the help panel.
#include "screen/record_browsing.h"

#include <gtest/gtest.h>

#include "screen/colours.h"
#include "tests/support/test_support.h"

namespace {

// Checks the browse keys end to end, from queued key bytes through ReadBrowseKey to the position
// MovedTo returns, and then the text and colours of the help panel. Both tests run on the shared
// screen and key queue, so each pass depends on what the one before it left there.
class RecordBrowsingTest : public ScreenTest {};

TEST_F(RecordBrowsingTest, KeysAndWhereTheyMove) {
  const struct {
    std::string keys;
    BrowseKey::Command command;
    std::int64_t movedTo;  // from position 5 of 20 records
  } cases[] = {
      {"\x1b", BrowseKey::kLeave, 5},
      {"a", BrowseKey::kIgnore, 5},
      {"\r", BrowseKey::kIgnore, 5},
      {Ext(scan::kF4), BrowseKey::kEdit, 5},
      {Ext(scan::kUp), BrowseKey::kStep, 6},
      {Ext(scan::kRight), BrowseKey::kStep, 6},
      {Ext(scan::kPgUp), BrowseKey::kStep, 15},
      {Ext(scan::kDown), BrowseKey::kStep, 4},
      {Ext(scan::kLeft), BrowseKey::kStep, 4},
      {Ext(scan::kPgDn), BrowseKey::kStep, -5},  // the caller keeps it inside the file
      {Ext(scan::kHome), BrowseKey::kFirst, 1},
      {Ext(scan::kEnd), BrowseKey::kLast, 19},
      {Ext(scan::kF1), BrowseKey::kRedraw, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    Keys(c.keys);
    const BrowseKey key = ReadBrowseKey();
    // The command and the move are checked apart, because Esc, an ordinary key and F4 all leave
    // the position at 5 and only the command tells them apart.
    EXPECT_EQ(key.command, c.command);
    EXPECT_EQ(MovedTo(key, 5, 20), c.movedTo);
    // Nothing may stay queued: a scan code left behind would be read as the next case's key.
    EXPECT_EQ(KeysLeft(), 0u);
  }
}

TEST_F(RecordBrowsingTest, TheHelpPanelWithAndWithoutTheEditLine) {
  for (const bool withEdit : {true, false}) {
    SCOPED_TRACE(withEdit ? "with F4" : "without F4");
    // The first pass writes the break line on row 16. Without a reset it would still be there in
    // the second pass, which expects that row to be blank.
    ResetScreenForTest();
    DrawBrowseHelp(kCyan, withEdit);
    EXPECT_EQ(Text(37, 6, 7), "H E L P");
    EXPECT_EQ(Fore(6, 7), kCyan);
    EXPECT_EQ(Text(8, 9, 60), "Moving forward                   press   the UP or RIGHT key");
    EXPECT_EQ(Text(8, 13, 53), "Go to beginning                  press   the HOME key");
    EXPECT_EQ(Text(8, 15, 14), withEdit ? "Edit an entry " : "Break browsing");
    EXPECT_EQ(Text(8, 16, 14), withEdit ? "Break browsing" : std::string(14, ' '));
    EXPECT_EQ(Fore(8, 15), kLightGrey);
  }
}

}  // namespace
