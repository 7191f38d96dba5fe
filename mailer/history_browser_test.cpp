// The history browser: the missing-file notice, the help panel, the keys and the record panel.
#include "mailer/history_browser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/file_errors.h"
#include "mailer/history.h"
#include "run/run_state.h"
#include "screen/screen.h"
#include "tests/support/record_fixtures.h"
#include "tests/support/test_support.h"

namespace {

/// Record i of the test files: its index shows in the seconds and the system name.
HistoryRecord Numbered(int i) {
  // The date and time come from the fixture; the record panel test relies on them being 5/3/1998
  // and 9:05.
  HistoryRecord r = fixtures::Call(2, 236, static_cast<std::uint16_t>(i), 0);
  r.systemName = "System " + std::to_string(i);
  r.taskNumber = 1;
  r.secondsOnline = static_cast<std::uint16_t>(i);
  r.receivedBytes = 250000;
  r.sentBytes = 7;
  return r;
}

// Records run from index 0 to n - 1, so the browser's counter shows record i as i + 1.
std::string NumberedFile(int n) {
  std::vector<HistoryRecord> records;
  for (int i = 0; i < n; ++i) records.push_back(Numbered(i));
  return fixtures::HistoryBytes(records);
}

std::string Repeat(int n, const std::string& key) {
  std::string keys;
  for (int i = 0; i < n; ++i) keys += key;
  return keys;
}

class HistoryBrowserTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    TheSettings().historyDir = "";
  }
  /// Runs the browser over the keys until it waits for one more.
  int Browse(const std::string& keys) {
    // The status tells how the run ended: 1 when the keys ran out and the browser wanted another,
    // -1 when BrowseHistory returned by itself, otherwise the code of the file error that stopped
    // it.
    Keys(keys);
    return ExitStatusOf(BrowseHistory);
  }
  /// The counter on the bottom frame, e.g. " 2/100 ".
  std::string Counter() const {
    // The counter is drawn over a double line that ends at column 26. Cutting at the first line
    // character leaves the counter with its blanks, however many digits it has.
    const std::string row = Text(8, 20, 19);
    return row.substr(0, row.find(static_cast<char>(cp437::kHorizontalDouble)));
  }
  std::string Cut(int x, int y, int length) const {
    // For an all-blank stretch find_last_not_of gives npos, and npos + 1 wraps to 0, so the result
    // is an empty string.
    std::string text = Text(x, y, length);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
};

TEST_F(HistoryBrowserTest, MissingFileShowsTheNoticeAndReturnsAfterAKey) {
  // The directory ends in a backslash because HistoryFileName adds the file name without a
  // separator.
  TheSettings().historyDir = "C:\\FD\\";
  // Starts at a value other than the expected 2, so the check below proves that the browser set
  // it.
  TheRunState().menuPick = 6;
  ASSERT_EQ(ExitStatusOf(BrowseHistory), 1);
  EXPECT_EQ(TheRunState().analyserPick, 5);
  EXPECT_EQ(TheRunState().menuPick, 2);
  EXPECT_EQ(CellAt(17, 10).ch, 218);
  EXPECT_EQ(Back(30, 11), 4);
  EXPECT_EQ(Text(29, 10, 23), " Unable to run Browser ");
  EXPECT_EQ(Fore(29, 10), 0);
  // The notice shows the DOS-style name from the settings, not the resolved POSIX path.
  EXPECT_EQ(Text(31, 12, 18), "C:\\FD\\OUTBOUND.HIS");
  EXPECT_EQ(Text(33, 13, 14), "does not exist");
  EXPECT_EQ(Text(29, 14, 22), "Returning to main menu");
  EXPECT_EQ(Fore(29, 14), 14);

  // The same run with one key to answer the notice: BrowseHistory now returns, leaving no window
  // open.
  ResetScreenForTest();
  ASSERT_EQ(Browse("x"), -1);
  EXPECT_EQ(OpenWindowCount(), 0);
}

TEST_F(HistoryBrowserTest, HelpPanelBeforeTheFirstKey) {
  dir->Write("OUTBOUND.HIS", NumberedFile(100));
  // The reverse of the missing-file test: menuPick starts at 2 and must become 6 once the file is
  // found.
  TheRunState().menuPick = 2;
  ASSERT_EQ(Browse("ab\r"), 1);  // ordinary keys are ignored
  EXPECT_EQ(TheRunState().analyserPick, 5);
  EXPECT_EQ(TheRunState().menuPick, 6);

  EXPECT_EQ(CellAt(1, 2).ch, cp437::kLightShade);
  EXPECT_EQ(CellAt(80, 24).ch, cp437::kLightShade);
  EXPECT_EQ(Text(1, 25, 80), CharRun(80, cp437::kHorizontalSingle));
  EXPECT_EQ(Fore(1, 25), 14);
  EXPECT_EQ(Text(27, 1, 26), "  \"OUTBOUND.HIS\" BROWSER  ");
  EXPECT_EQ(CellAt(5, 5).ch, 201);
  EXPECT_EQ(Fore(5, 5), 14);
  EXPECT_EQ(Text(22, 22, 37), "Press Arrow Up and Down - Esc to Exit");
  EXPECT_EQ(Back(22, 22), 7);
  EXPECT_EQ(Text(37, 6, 7), "H E L P");
  EXPECT_EQ(Fore(37, 6), 15);
  EXPECT_EQ(Text(6, 7, 70), CharRun(70, cp437::kHorizontalSingle));
  EXPECT_EQ(Cut(8, 11, 68), "Jump 10 forward or backward      press   the PgUp or PgUp key");
  EXPECT_EQ(Cut(8, 15, 68), "Break browsing                   press   the ESC key");
  EXPECT_EQ(Fore(8, 15), 7);
  // The bottom frame is still unbroken: the counter is drawn with a record, and no record has been
  // read yet.
  EXPECT_EQ(Text(8, 20, 10), CharRun(10, cp437::kHorizontalDouble));
}

TEST_F(HistoryBrowserTest, KeysMoveThroughAHundredRecords) {
  dir->Write("OUTBOUND.HIS", NumberedFile(100));
  const std::string up = Ext(scan::kUp), down = Ext(scan::kDown);
  // Up moves forward and Down back, and Clamped then keeps the position within 1 to 99. Three PgUp
  // and a PgDn go 10, 20, 30, 20. From End, five Down reach 94, and PgUp aims at 104 but stops at
  // 99. Ten PgDn from 99 would reach -1 and stop at 1.
  struct Case {
    const char* name;
    std::string keys;
    int shown;  ///< record index shown
  } cases[] = {
      {"Home shows the second record", Ext(scan::kHome), 1},
      {"Up from the start", up, 1},
      {"Right moves forward", up + Ext(scan::kRight), 2},
      {"Left moves back", up + up + up + Ext(scan::kLeft), 2},
      {"Down at 2/100 stays", Ext(scan::kHome) + down, 1},
      {"PgDn below the start", Ext(scan::kEnd) + Repeat(10, Ext(scan::kPgDn)), 1},
      {"End shows the last", Ext(scan::kEnd), 99},
      {"PgUp from 95/100", Ext(scan::kEnd) + Repeat(5, down) + Ext(scan::kPgUp), 99},
      {"PgUp and PgDn", Repeat(3, Ext(scan::kPgUp)) + Ext(scan::kPgDn), 20},
      {"Up past the end", Ext(scan::kEnd) + up, 99},
      {"other extended keys keep the place", Repeat(4, up) + Ext(scan::kF1), 4},
      {"ordinary keys are ignored", Repeat(4, up) + "abc", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case begins again at position 0, which is local to BrowseHistory, and on a fresh
    // screen, so nothing drawn by the case before can satisfy the checks.
    ResetScreenForTest();
    ASSERT_EQ(Browse(c.keys), 1);
    // The counter comes from the position and the name from the record read, so together they show
    // that the right record was fetched.
    EXPECT_EQ(Counter(), " " + std::to_string(c.shown + 1) + "/100 ");
    EXPECT_EQ(Cut(29, 9, 40), "System " + std::to_string(c.shown));
  }
}

TEST_F(HistoryBrowserTest, RecordPanelShowsEveryFieldWithoutLeadingZeros) {
  HistoryRecord r = Numbered(0);
  r.systemName = "Region Gate";
  r.location = "Copenhagen";
  r.zone = 2;
  r.net = 238;
  r.node = 1;
  r.point = 7;
  r.secondsOnline = 465;
  r.receivedBytes = 284793;
  // Byte counts are signed 32-bit values: -1 must survive encoding and decoding and appear with
  // its sign.
  r.sentBytes = -1;
  r.taskNumber = 3;
  // The record under test goes second because the first stays hidden in a file of two; one Up
  // moves from 0 to 1. Numbered(9) would give itself away by its name if it were shown.
  dir->Write("OUTBOUND.HIS", fixtures::HistoryBytes({Numbered(9), r}));
  ASSERT_EQ(Browse(Ext(scan::kUp)), 1);

  EXPECT_EQ(Text(32, 6, 17), "S t a t i s t i c");
  EXPECT_EQ(Fore(32, 6), 15);
  EXPECT_EQ(Text(6, 7, 70), CharRun(70, cp437::kHorizontalSingle));
  EXPECT_EQ(Cut(6, 8, 70), "");  // the help panel is gone
  EXPECT_EQ(Cut(6, 12, 70), "");
  // Each value starts right after its label: the 22 characters from column 7 end before 29, the 23
  // from column 10 before 33.
  struct Field {
    int x, y;
    const char* label;
    int valueX;
    const char* value;
  } fields[] = {
      {7, 9, "Name of system ...... ", 29, "Region Gate"},
      {7, 10, "Location ............ ", 29, "Copenhagen"},
      {7, 11, "Node number ......... ", 29, "2:238/1.7"},
      {10, 14, "Seconds spent online . ", 33, "465"},
      {54, 14, "Date: ", 60, "5/3/1998"},
      {10, 15, "Received bytes ....... ", 33, "284793"},
      {54, 15, "Time: ", 60, "9:5"},
      {10, 16, "Sent bytes ........... ", 33, "-1"},
      {10, 18, "Task number .......... ", 33, "3"},
  };
  for (const Field& f : fields) {
    const std::string label = f.label;
    EXPECT_EQ(Text(f.x, f.y, static_cast<int>(label.size())), label) << label;
    EXPECT_EQ(Fore(f.x, f.y), 6) << label;
    // The width stops short of whatever stands to the right: 20 cells from column 33 end at 52,
    // before the labels at 54, and 15 cells from column 60 end at 74, inside the frame.
    EXPECT_EQ(Cut(f.valueX, f.y, f.valueX < 54 ? 20 : 15), f.value) << label;
    EXPECT_EQ(Fore(f.valueX, f.y), 7) << label;
  }
  EXPECT_EQ(Text(7, 20, 20),
            CharRun(1, cp437::kHorizontalDouble) + " 2/2 " + CharRun(14, cp437::kHorizontalDouble));
  EXPECT_EQ(Fore(9, 20), 14);
}

// With one record Clamped first raises position 0 to 1, then lowers it to recordCount - 1 = 0, so
// every key lands on the record that longer files hide.
TEST_F(HistoryBrowserTest, ASingleRecordIsShownAtAnyKey) {
  dir->Write("OUTBOUND.HIS", NumberedFile(1));
  for (int key : {scan::kUp, scan::kDown, scan::kHome, scan::kEnd, scan::kPgUp}) {
    SCOPED_TRACE(key);
    ResetScreenForTest();
    ASSERT_EQ(Browse(Ext(key)), 1);
    EXPECT_EQ(Counter(), " 1/1 ");
    EXPECT_EQ(Cut(29, 9, 40), "System 0");
  }
}

TEST_F(HistoryBrowserTest, EscClosesTheWindow) {
  dir->Write("OUTBOUND.HIS", NumberedFile(3));
  ASSERT_EQ(Browse(Ext(scan::kUp) + "\x1b"), -1);
  EXPECT_EQ(OpenWindowCount(), 0);
  // Where the frame's corner stood, the shaded background is back.
  EXPECT_EQ(CellAt(5, 5).ch, cp437::kLightShade);
  EXPECT_EQ(KeysLeft(), 0u);
}

TEST_F(HistoryBrowserTest, ADirectoryOfThatNameIsRefused) {
  // Writing a file below that name makes OUTBOUND.HIS a directory. It passes the existence check
  // and is refused when OpenHistory opens it, before a key is read.
  dir->Write("OUTBOUND.HIS/x", "");
  EXPECT_EQ(Browse(Ext(scan::kUp)), kAccessDenied);
}

TEST_F(HistoryBrowserTest, EmptyFileEndsTheRunAtTheFirstKey) {
  dir->Write("OUTBOUND.HIS", "");
  EXPECT_EQ(Browse("x"), 1);  // an ordinary key reads nothing
  ResetScreenForTest();
  testing::internal::CaptureStderr();
  // A moving key makes the browser read: with no records Clamped gives -1, which Read reports as a
  // read error.
  EXPECT_EQ(Browse(Ext(scan::kUp)), kReadError);
  const std::string err = testing::internal::GetCapturedStderr();
  // The search starts at the slash before the name, so the test does not depend on the directory
  // it runs in.
  EXPECT_NE(err.find("/OUTBOUND.HIS: is empty\nRuntime error 100\n"), std::string::npos) << err;
}

}  // namespace
