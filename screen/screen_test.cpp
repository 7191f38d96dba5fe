// The toolkit operations on the cell buffer: text, runs, areas, frames, windows, notice
// boxes, console output and the key queue.
#include "screen/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "screen/backend.h"
#include "screen/headless.h"
#include "tests/support/test_support.h"

namespace {

// The tests call the toolkit operations on the one shared screen buffer and read the cells, the
// cursor and the key queue back, with columns and rows counted from 1. State stays in that buffer
// between calls, so tests that loop over cases reset it for each case. Operations that wait for
// input are given scripted keys, or run through ExitStatusOf with no input left, where status 1
// shows that the wait was reached. The last test puts in a backend of its own to see when the
// buffer is shown.
class ScreenOpsTest : public ScreenTest {
 protected:
  int Code(int x, int y) const { return CellAt(x, y).ch; }
};

TEST_F(ScreenOpsTest, PutTextColoursCutAtColumn80AndLeavesTheCursor) {
  MoveCursor(5, 7);
  // Columns 75 to 80 hold six characters, so "abcdef" is kept and "ghij" is dropped.
  PutText(75, 3, 14, 1, "abcdefghij");
  EXPECT_EQ(Text(75, 3, 6), "abcdef");
  EXPECT_EQ(Row(4), std::string(80, ' ')) << "nothing wraps to the next row";
  EXPECT_EQ(Fore(75, 3), 14);
  EXPECT_EQ(Back(75, 3), 1);
  EXPECT_FALSE(Blink(75, 3));
  EXPECT_EQ(Fore(74, 3), 7) << "cells before the text untouched";
  EXPECT_EQ(CursorColumn(), 5);
  EXPECT_EQ(CursorRow(), 7);
}

TEST_F(ScreenOpsTest, BlinkingForegroundAndHighBackground) {
  // 140 is 128 + 12, which means colour 12 blinking; background 12 modulo 8 gives 4.
  PutText(1, 1, 140, 12, "X");
  EXPECT_EQ(Fore(1, 1), 12);
  EXPECT_TRUE(Blink(1, 1));
  EXPECT_EQ(Back(1, 1), 4) << "a background above 7 is taken modulo 8";
}

TEST_F(ScreenOpsTest, PutCentredStartsAtColumn40MinusHalfTheLength) {
  struct Case {
    std::string text;
    // The division drops the remainder: lengths 4 and 5 both start at 40 - 2 = 38, length 1 at 40
    // - 0 = 40, and length 79 at 40 - 39 = 1.
    int column;
  } cases[] = {{"abcd", 38}, {"abcde", 38}, {"a", 40}, {std::string(79, 'z'), 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    ResetScreenForTest();
    PutCentred(9, 15, 0, c.text);
    EXPECT_EQ(Text(c.column, 9, static_cast<int>(c.text.size())), c.text);
    // For the 79-character text this reads column 0, so the check also needs CellAt to give a
    // blank just off the screen.
    EXPECT_EQ(Code(c.column - 1, 9), ' ');
    EXPECT_EQ(Code(c.column + static_cast<int>(c.text.size()), 9), ' ');
  }
  ResetScreenForTest();
  // Length 80 starts at 40 - 40 = 0: the "A" is lost, the 79 b's fill columns 1 to 79 and column
  // 80 stays blank.
  PutCentred(2, 7, 0, "A" + std::string(79, 'b'));
  EXPECT_EQ(Row(2), std::string(79, 'b') + " ") << "column 0 is off the screen";
}

TEST_F(ScreenOpsTest, CharRun) {
  EXPECT_EQ(CharRun(0, 'x'), "");
  EXPECT_EQ(CharRun(-3, 'x'), "");
  EXPECT_EQ(CharRun(3, 196), "\xC4\xC4\xC4");
  EXPECT_EQ(CharRun(80, '-'), std::string(80, '-'));
  // Above 80 the result falls to a single character; it is not cut to 80.
  EXPECT_EQ(CharRun(81, '-'), "-");
}

TEST_F(ScreenOpsTest, FillAndBlankAreas) {
  FillArea(3, 2, 5, 4, 10, 2, 176);
  for (int y = 2; y <= 4; ++y) {
    // Reads columns 2 to 6, one more on each side than the filled 3 to 5, so a fill that is too
    // wide shows up.
    EXPECT_EQ(Text(2, y, 5), " \xB0\xB0\xB0 ") << y;
    EXPECT_EQ(Fore(3, y), 10);
    EXPECT_EQ(Back(5, y), 2);
  }
  EXPECT_EQ(Code(3, 5), ' ');
  BlankArea(4, 3, 200, 3, 0, 3);
  EXPECT_EQ(Text(3, 3, 3), "\xB0  ");
  EXPECT_EQ(Back(80, 3), 3) << "x2 is taken as at most 80";
  EXPECT_EQ(Back(1, 4), 0) << "nothing runs onto the next row";
}

TEST_F(ScreenOpsTest, FrameStyles) {
  struct Case {
    int style;
    std::uint8_t topLeft, top, topRight, side, bottomLeft, bottomRight;
  } cases[] = {
      {0, ' ', ' ', ' ', ' ', ' ', ' '},
      {1, 218, 196, 191, 179, 192, 217},
      {2, 201, 205, 187, 186, 200, 188},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    ResetScreenForTest();
    // The background of x's tells cells blanked by style 0 from cells the frame never touched.
    FillArea(1, 1, 80, 25, 7, 0, 'x');
    FrameArea(10, 5, 20, 9, 14, 1, c.style);
    EXPECT_EQ(Code(10, 5), c.topLeft);
    EXPECT_EQ(Code(15, 5), c.top);
    EXPECT_EQ(Code(15, 9), c.top);
    EXPECT_EQ(Code(20, 5), c.topRight);
    EXPECT_EQ(Code(10, 7), c.side);
    EXPECT_EQ(Code(20, 7), c.side);
    EXPECT_EQ(Code(10, 9), c.bottomLeft);
    EXPECT_EQ(Code(20, 9), c.bottomRight);
    EXPECT_EQ(Text(11, 6, 9), std::string(9, ' ')) << "inside blanked";
    EXPECT_EQ(Back(15, 7), 1);
    EXPECT_EQ(Fore(10, 5), 14);
    EXPECT_EQ(Code(9, 5), 'x');
    EXPECT_EQ(Code(21, 9), 'x');
    EXPECT_EQ(Code(15, 10), 'x');
  }
}

TEST_F(ScreenOpsTest, WindowsRestoreAreaAndCursorInOrderTenDeep) {
  PutText(1, 1, 7, 0, "base");
  MoveCursor(3, 3);
  CursorOff();
  for (int i = 0; i < 10; ++i) {
    // Each window lies one column and one row further on than the last, so the top left corner of
    // the one below stays in view, and the styles alternate between single and double.
    OpenWindow(1 + i, 1 + i, 30 + i, 10 + i, i, i & 7, 1 + i % 2);
    // Moved after the window opens, so this position and the visibility set below are what the
    // next OpenWindow saves.
    MoveCursor(40 + i, 20);
    if (i % 2 == 0)
      CursorOn();
    else
      CursorOff();
  }
  EXPECT_EQ(OpenWindowCount(), 10);
  for (int i = 9; i >= 0; --i) {
    CloseWindow();
    if (i > 0) {
      EXPECT_EQ(CursorColumn(), 40 + i - 1) << i;
      EXPECT_EQ(CursorVisible(), (i - 1) % 2 == 0) << i;
      // Closing window i uncovers window i - 1, whose corner is at i, i. For i = 9 that is window
      // 8 with style 1 + 8 % 2 = 1, so the single corner 218.
      EXPECT_EQ(Code(i, i), i % 2 == 1 ? 218 : 201) << "the window below shows again";
    }
  }
  EXPECT_EQ(OpenWindowCount(), 0);
  EXPECT_EQ(Row(1), "base" + std::string(76, ' '));
  EXPECT_EQ(Fore(1, 1), 7);
  EXPECT_EQ(CursorColumn(), 3);
  EXPECT_EQ(CursorRow(), 3);
  EXPECT_FALSE(CursorVisible());
  CloseWindow();  // nothing open: nothing happens
  EXPECT_EQ(Row(1), "base" + std::string(76, ' '));
}

TEST_F(ScreenOpsTest, NoticeBoxTakesAKeyAndRestores) {
  FillArea(1, 1, 80, 25, 2, 0, '.');
  MoveCursor(7, 8);
  // F1 comes as 0 and then 59. If NoticeBox took only the 0, the next reader would get 59 as the
  // character ';'.
  Keys(Ext(scan::kF1) + "z");
  NoticeBox(10, 5, 15, 4, 2, "Hello");
  EXPECT_EQ(KeysLeft(), 1u) << "the extended key was taken whole";
  for (int y = 5; y <= 7; ++y) EXPECT_EQ(Row(y), std::string(80, '.')) << y;
  EXPECT_EQ(Fore(10, 5), 2);
  EXPECT_EQ(CursorColumn(), 7);
  EXPECT_EQ(CursorRow(), 8);
  EXPECT_EQ(NextKey(), 'z');
}

TEST_F(ScreenOpsTest, NoticeBoxGeometry) {
  FillArea(1, 1, 80, 25, 2, 0, '.');
  // No key comes: the run ends inside the wait, and the box is still drawn.
  EXPECT_EQ(ExitStatusOf([] { NoticeBox(10, 5, 15, 4, 2, "Hello"); }), 1);
  EXPECT_EQ(Text(9, 4, 9), ".........");
  // "Hello" has 5 characters, so the box spans columns 10 to 16; the reads from 9 to 17 take in
  // one untouched dot on each side.
  EXPECT_EQ(Text(9, 5, 9), ".\xC9\xCD\xCD\xCD\xCD\xCD\xBB.") << "x to x + length + 1";
  EXPECT_EQ(Text(9, 6, 9), ".\xBAHello\xBA.");
  EXPECT_EQ(Text(9, 7, 9), ".\xC8\xCD\xCD\xCD\xCD\xCD\xBC.");
  EXPECT_EQ(Text(9, 8, 9), ".........");
  EXPECT_EQ(Fore(11, 6), 15);
  EXPECT_EQ(Back(11, 6), 4);
  EXPECT_EQ(Back(10, 5), 4);
}

TEST_F(ScreenOpsTest, NoticeBoxStyleZeroIsABlankBox) {
  FillArea(1, 1, 80, 25, 2, 0, '.');
  EXPECT_EQ(ExitStatusOf([] { NoticeBox(20, 10, 0, 7, 0, "Hi"); }), 1);
  // Style 0 still takes up the edge cells: for "Hi" the blanks cover columns 20 to 23 on all three
  // rows.
  EXPECT_EQ(Text(19, 10, 6), ".    .");
  EXPECT_EQ(Text(19, 11, 6), ". Hi .");
  EXPECT_EQ(Text(19, 12, 6), ".    .");
  EXPECT_EQ(Back(20, 10), 7);
  EXPECT_EQ(Back(23, 12), 7);
}

TEST_F(ScreenOpsTest, ConsoleWritesAtTheCursorAndScrollsAtRow25) {
  SetConsoleColours(14, 1);
  ClearScreen();
  EXPECT_EQ(Back(80, 25), 1);
  MoveCursor(1, 24);
  // The line end moves from row 24 to row 25 without scrolling; only the later line end, written
  // on row 25, moves the rows up.
  ConsoleWriteLine("first");
  EXPECT_EQ(CursorRow(), 25);
  EXPECT_EQ(CursorColumn(), 1);
  ConsoleWrite("second");
  EXPECT_EQ(CursorColumn(), 7);
  ConsoleWrite("\r\n");
  EXPECT_EQ(CursorRow(), 25) << "stays on the last row";
  EXPECT_EQ(Text(1, 23, 5), "first") << "scrolled up one row";
  EXPECT_EQ(Text(1, 24, 6), "second");
  EXPECT_EQ(Row(25), std::string(80, ' '));
  EXPECT_EQ(Fore(1, 24), 14);
  EXPECT_EQ(Back(40, 25), 1) << "the new row in the console colours";
  // CR goes back to column 1 and erases nothing, so X replaces the a and the b stays.
  ConsoleWrite("ab\rX");
  EXPECT_EQ(Text(1, 25, 2), "Xb");
}

TEST_F(ScreenOpsTest, ConsoleWrapsAtColumn80) {
  MoveCursor(79, 25);
  ConsoleWrite("abc");
  // The wrap from row 25 scrolls the screen, which is why "ab" is found on row 24 while "c" starts
  // the new row 25.
  EXPECT_EQ(Text(79, 24, 2), "ab");
  EXPECT_EQ(Text(1, 25, 1), "c");
  EXPECT_EQ(CursorColumn(), 2);
  EXPECT_EQ(CursorRow(), 25);
}

TEST_F(ScreenOpsTest, RestoreScreenIsTheStartUpMode) {
  // Colours other than the start-up ones, so that the 7 on 0 expected below shows RestoreScreen
  // does not clear in the console colours.
  SetConsoleColours(4, 2);
  PutText(1, 1, 15, 1, "text");
  OpenWindow(5, 5, 10, 10, 1, 1, 1);
  MoveCursor(9, 9);
  // Shown on purpose, so that the hidden cursor at the end can only come from RestoreScreen.
  CursorOn();
  RestoreScreen();
  EXPECT_EQ(Row(1), std::string(80, ' '));
  EXPECT_EQ(Back(1, 1), 0);
  EXPECT_EQ(Fore(1, 1), 7);
  EXPECT_EQ(OpenWindowCount(), 0);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
  EXPECT_FALSE(CursorVisible()) << "no field shows: the cursor stays hidden";
}

TEST_F(ScreenOpsTest, KeysExtendedKeysAndFlush) {
  Keys("a" + Ext(scan::kUp) + "b");
  EXPECT_TRUE(KeyWaiting());
  EXPECT_TRUE(KeyWaiting()) << "the key is kept";
  EXPECT_EQ(NextKey(), 'a');
  EXPECT_EQ(NextKey(), 0);
  EXPECT_EQ(NextKey(), scan::kUp);
  // Brings the "b" into the type-ahead without reading it; FlushKeys drops only keys that have
  // already arrived there.
  WaitForKey();
  FlushKeys();  // drops the waiting "b"
  EXPECT_EQ(KeysLeft(), 0u);
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(ExitStatusOf([] { NextKey(); }), 1) << "input ended while waiting";
}

TEST_F(ScreenOpsTest, FlushKeepsKeysNotYetTyped) {
  Keys("xy");
  // No wait or read has fetched the keys yet, so they count as typed later and survive the flush.
  FlushKeys();
  EXPECT_EQ(KeysLeft(), 2u);
  EXPECT_EQ(NextKey(), 'x');
}

TEST_F(ScreenOpsTest, MouseEventsQueueBesideKeys) {
  auto* headless = dynamic_cast<HeadlessBackend*>(CurrentBackend());
  ASSERT_NE(headless, nullptr);
  headless->EnableMouse(true);
  // Only the kind and the row are given; the column keeps its default 0, which stands for not
  // known.
  headless->PushMouse({MouseEvent::kLeftButton, 12});
  Keys("k");
  WaitForInput();
  EXPECT_EQ(KeysLeft(), 1u) << "the wait ends on the mouse event";
  MouseEvent event;
  ASSERT_TRUE(NextMouseEvent(&event));
  EXPECT_EQ(event.kind, MouseEvent::kLeftButton);
  EXPECT_EQ(event.row, 12);
  EXPECT_EQ(NextKey(), 'k');
  // With no event left this returns false at once, whereas WaitForInput below has nothing to end
  // its wait and the run exits.
  EXPECT_FALSE(NextMouseEvent(&event));
  EXPECT_EQ(ExitStatusOf([] { WaitForInput(); }), 1);
}

TEST_F(ScreenOpsTest, Sounds) {
  AlertSound();
  ErrorTone();
  Sound(1000, 5);
  // The sounds are kept in call order as pairs of hertz and milliseconds; the first two both come
  // from AlertSound.
  EXPECT_EQ(sounds,
            (std::vector<std::pair<int, int>>{{800, 150}, {600, 100}, {500, 50}, {1000, 5}}));
}

/// A backend that counts what it is asked to show.
class CountingBackend : public Backend {
 public:
  explicit CountingBackend(int* shows) : shows_(shows) {}
  void Show(const Cell* cells, int, int, bool) override {
    ++*shows_;
    lastTopLeft = cells[0].ch;
  }
  bool Poll(int, std::vector<std::uint8_t>* keys, std::vector<MouseEvent>*) override {
    // False tells the caller that the input has ended; true would mean that more may still come.
    if (keysLeft == 0) return false;
    --keysLeft;
    keys->push_back('k');
    return true;
  }
  void Sound(int, int) override {}
  void Leave() override {}
  int keysLeft = 1;
  std::uint8_t lastTopLeft = 0;

 private:
  // The counter belongs to the test, which can go on reading it after handing the backend over.
  int* shows_;
};

TEST_F(ScreenOpsTest, BufferIsShownBeforeEveryWaitAndAtMostEvery30Ms) {
  int shows = 0;
  auto backend = std::make_unique<CountingBackend>(&shows);
  // Taken before the move, since backend is empty afterwards; it can be used as long as
  // SetBackend's owner keeps the object.
  CountingBackend* counting = backend.get();
  SetBackend(std::move(backend));
  RefreshNow();
  EXPECT_EQ(shows, 1);
  for (int i = 0; i < 1000; ++i) RefreshSoon();
  // One show is RefreshNow's; the second allows for 30 ms running out during the loop.
  EXPECT_LE(shows, 2) << "a burst of refresh requests shows at most once per 30 ms";
  PutText(1, 1, 7, 0, "Q");
  EXPECT_EQ(NextKey(), 'k');
  // Holds 'Q' only if a Show came after PutText, and NextKey is the only call in between that can
  // have caused it.
  EXPECT_EQ(counting->lastTopLeft, 'Q') << "shown before the wait";
}

}  // namespace
