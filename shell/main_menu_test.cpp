// The main menu, the Information window and the start-up prompt.
#include "shell/main_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/version.h"
#include "run/run_state.h"
#include "screen/screen.h"
#include "tests/support/test_support.h"

namespace {

/// What the fake hand-overs saw when they were called.
struct Call {
  std::string name;
  // Tells whether the key that led to the call was still queued.
  bool keyWaiting;
  std::string promptRow;  ///< row 11 from column 22, as the prompt would show it
};
// Global because the fakes are plain functions without a fixture to write to; it outlives a test,
// so it has to be cleared between runs.
std::vector<Call> calls;

// Reads the queue and the screen at the moment of the call, since both have changed by the time
// the test can look. The 36 columns are the length of the prompt's text.
void Record(const char* name) { calls.push_back({name, KeyWaiting(), ScreenText(22, 11, 36)}); }
void FakeConfiguration() { Record("configuration"); }
void FakeCalculate() { Record("calculate"); }
void FakeCostTableEditor() { Record("costTableEditor"); }
void FakeAnalyserMenu() { Record("analyserMenu"); }

std::vector<std::string> CallNames() {
  std::vector<std::string> names;
  for (const Call& call : calls) names.push_back(call.name);
  return names;
}

class MainMenuTest : public ScreenTest {
 protected:
  // The screen fixture is set up first, then the fakes replace every function that would leave the
  // shell.
  void SetUp() override {
    ScreenTest::SetUp();
    fakes.configurationDialog = FakeConfiguration;
    fakes.calculate = FakeCalculate;
    fakes.costTableEditor = FakeCostTableEditor;
    fakes.analyserMenu = FakeAnalyserMenu;
    calls.clear();
  }

  // Sets the pick to highlight, then gives how the run ended: 1 when it waits for a key and none
  // is left, 0 when the program ended itself, -1 when MainMenu returned.
  int RunMainMenu(int menuPick) {
    TheRunState().menuPick = static_cast<std::uint8_t>(menuPick);
    return ExitStatusOf([this] { MainMenu(fakes); });
  }
  int RunStartupPrompt() {
    return ExitStatusOf([this] { StartupPrompt(fakes); });
  }
  // The cast matters where char is signed: code 196 would otherwise come back as -60 and match no
  // expected value.
  int Code(int x, int y) const { return static_cast<unsigned char>(Text(x, y, 1)[0]); }
  /// Row of the pointer in the menu box (columns 29, rows 11-16), 0 when none shows.
  int PointerRow() const {
    // A second pointer turns the result into -1, so a pointer left behind on its old row fails the
    // test instead of hiding behind the first one found.
    int found = 0;
    for (int y = 11; y <= 16; ++y) {
      if (Code(29, y) == cp437::kRightTriangle) found = found == 0 ? y : -1;
    }
    return found;
  }
  // Compares characters only, not colours.
  bool ScreenIsBlank() const {
    for (int y = 1; y <= kScreenRows; ++y) {
      if (Row(y) != std::string(80, ' ')) return false;
    }
    return true;
  }

  MainMenuCalls fakes;  ///< record their calls
};

// The box: columns 21-60 (8 margin, pointer, "Fn ", 20 characters, 8 margin), row 7 the top
// edge, 8 and 9 the headings, 10 blank, 11-16 the picks, 17 the bottom rule; the shadow in
// column 20 from row 8 to 18 and on row 18 from column 20 to 59.
TEST_F(MainMenuTest, FirstScreenWithCalculateHighlighted) {
  ASSERT_EQ(RunMainMenu(3), 1);  // waits for a key that never comes

  // The title frame around the box.
  EXPECT_EQ(Code(1, 1), 196);
  // The colours are written as plain numbers here, so that a changed constant shows up as a
  // failure.
  EXPECT_EQ(Fore(1, 1), 1);
  EXPECT_EQ(Code(5, 5), 176);
  // Beside the box's top edge the shade still shows, because the shadow starts one row lower.
  EXPECT_EQ(Code(20, 7), 176);
  EXPECT_EQ(Code(61, 10), 176);
  // The shadow's bottom row ends at column 59, one short of the box's right edge.
  EXPECT_EQ(Code(60, 18), 176);
  EXPECT_EQ(Text(28, 25, 25), "Dialfee, version 1.200 ml");

  EXPECT_EQ(Text(21, 7, 40), CharRun(40, 223));
  EXPECT_EQ(Fore(21, 7), 1);
  EXPECT_EQ(Back(60, 7), 7);
  EXPECT_EQ(Text(21, 17, 40), CharRun(40, 196));
  EXPECT_EQ(Fore(40, 17), 1);
  EXPECT_EQ(Back(40, 17), 7);

  // The 40 columns split into 16 + 7 + 17, which puts the title's first letter in column 21 + 16 =
  // 37.
  EXPECT_EQ(Text(21, 8, 40), std::string(16, ' ') + "Dialfee" + std::string(17, ' '));
  EXPECT_EQ(Fore(37, 8), 15);
  EXPECT_EQ(Back(37, 8), 7);
  // Here 11 + 17 + 12 = 40, so the subtitle starts in column 32.
  EXPECT_EQ(Text(21, 9, 40), std::string(11, ' ') + "M a i n   M e n u" + std::string(12, ' '));
  EXPECT_EQ(Fore(32, 9), 15);
  EXPECT_EQ(Text(21, 10, 40), std::string(40, ' '));
  EXPECT_EQ(Back(21, 10), 7);

  // Pick 3 stands on row 10 + 3 = 13.
  EXPECT_EQ(Code(29, 13), cp437::kRightTriangle);
  // The pointer has the highlight's blue as both foreground and background, so it can be found by
  // its character code but not by its colour.
  EXPECT_EQ(Fore(29, 13), 1);
  EXPECT_EQ(Back(29, 13), 1);
  EXPECT_EQ(Text(30, 13, 23), "F3  Calculate          ");
  EXPECT_EQ(Fore(30, 13), 15);
  EXPECT_EQ(Back(30, 13), 1);
  // The highlight runs from the pointer in column 29 through 23 characters of text to column 52;
  // columns 28 and 53 keep the menu's grey.
  EXPECT_EQ(Back(52, 13), 1);
  EXPECT_EQ(Back(53, 13), 7);
  EXPECT_EQ(Back(28, 13), 7);

  // The null entry is the highlighted third pick, whose colours differ and are checked above.
  const char* rows[] = {
      "F1  Information        ", "F2  Configure          ", nullptr,
      "F4  Edit cost file     ", "F5  Analyser ...       ", "F6  Exit DIALFEE       ",
  };
  for (int i = 0; i < 6; ++i) {
    if (rows[i] == nullptr) continue;
    int y = 11 + i;
    // Nine blanks lead the row: the margin of 8 and the empty pointer cell. With 23 characters of
    // text and 8 of margin they make 40.
    EXPECT_EQ(Text(21, y, 40), std::string(9, ' ') + rows[i] + std::string(8, ' ')) << y;
    EXPECT_EQ(Fore(30, y), 0) << y;
    EXPECT_EQ(Back(29, y), 7) << y;
    EXPECT_EQ(Back(40, y), 7) << y;
  }

  for (int y = 8; y <= 18; ++y) {
    EXPECT_EQ(Code(20, y), cp437::kFullBlock) << y;
    EXPECT_EQ(Fore(20, y), 8) << y;
  }
  EXPECT_EQ(Text(20, 18, 40), CharRun(40, cp437::kFullBlock));
  EXPECT_EQ(Fore(59, 18), 8);
  // Showing the menu must not call any of the functions behind it.
  EXPECT_TRUE(calls.empty());
}

TEST_F(MainMenuTest, FirstScreenWithInformationHighlighted) {
  ASSERT_EQ(RunMainMenu(1), 1);
  EXPECT_EQ(PointerRow(), 11);
  EXPECT_EQ(Fore(29, 11), 1);
  EXPECT_EQ(Back(29, 11), 1);
  EXPECT_EQ(Text(30, 11, 15), "F1  Information");
  EXPECT_EQ(Fore(30, 11), 15);
  EXPECT_EQ(Back(34, 11), 1);
  // The row that the previous test highlights has a blank pointer cell here, which shows that the
  // highlight follows menuPick and is not fixed to one row.
  EXPECT_EQ(Code(29, 13), ' ');
  EXPECT_EQ(Fore(30, 13), 0);
  EXPECT_EQ(Back(30, 13), 7);
}

TEST_F(MainMenuTest, UpFromInformationWrapsToExitAndDownWrapsBack) {
  Keys(Ext(scan::kUp));
  ASSERT_EQ(RunMainMenu(1), 1);
  // Row 16 holds the sixth pick, the last one.
  EXPECT_EQ(PointerRow(), 16);
  EXPECT_EQ(Fore(34, 16), 15);
  EXPECT_EQ(Back(34, 16), 1);
  EXPECT_EQ(Back(34, 11), 7);

  // The first run stopped in the middle of the menu, so the screen is reset before the second.
  ResetScreenForTest();
  Keys(Ext(scan::kUp) + Ext(scan::kDown));
  ASSERT_EQ(RunMainMenu(1), 1);
  EXPECT_EQ(PointerRow(), 11);
  EXPECT_EQ(TheRunState().menuPick, 1);
}

TEST_F(MainMenuTest, ExitEscapeAndTheirKeysEndTheProgram) {
  // F6, the digit and Esc act at once. End and Up only move from the first pick to the last, so
  // they need Enter to choose it.
  const std::string endings[] = {Ext(scan::kF6), "6", "\x1b", Ext(scan::kEnd) + "\r",
                                 Ext(scan::kUp) + "\r"};
  for (const std::string& keys : endings) {
    SCOPED_TRACE(testing::PrintToString(keys));
    ResetScreenForTest();
    Keys(keys);
    // Status 0 means the program ended itself; a menu still waiting would give 1.
    EXPECT_EQ(RunMainMenu(1), 0);
    EXPECT_TRUE(ScreenIsBlank());
    EXPECT_TRUE(calls.empty());
  }
}

TEST_F(MainMenuTest, KeysWithoutAPickDoNothing) {
  // The menu has six picks, so 7, 0, F7 and F10 name none of them, and neither does the letter.
  Keys(Ext(scan::kF7) + "7" + "0" + Ext(scan::kF10) + "x");
  // Status 1 shows that the menu used up all five keys and was still waiting for another.
  EXPECT_EQ(RunMainMenu(3), 1);
  EXPECT_EQ(PointerRow(), 13);
  EXPECT_TRUE(calls.empty());
}

TEST_F(MainMenuTest, PicksCallTheirPartsAndClearTheScreen) {
  // Each case starts on pick 3: Enter alone takes Calculate, and two steps down reach pick 5, the
  // analyser. Function keys and digits choose directly, wherever the highlight is.
  struct Case {
    std::string keys;
    const char* call;
  } cases[] = {
      {Ext(scan::kF2), "configuration"},
      {"2", "configuration"},
      {"\r", "calculate"},
      {Ext(scan::kF4), "costTableEditor"},
      {Ext(scan::kDown) + Ext(scan::kDown) + "\r", "analyserMenu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    ResetScreenForTest();
    calls.clear();
    Keys(c.keys);
    // MainMenu must return to its caller here, unlike after Exit or Esc.
    EXPECT_EQ(RunMainMenu(3), -1);
    EXPECT_EQ(CallNames(), std::vector<std::string>{c.call});
    EXPECT_TRUE(ScreenIsBlank());
    // The cursor's state and place are checked because the next pass of the menu starts from them.
    EXPECT_FALSE(CursorVisible()) << "the next menu shows no cursor";
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorRow(), 1);
    EXPECT_EQ(TheRunState().menuPick, 3);  // only the functions behind the picks change it
  }
}

TEST_F(MainMenuTest, InformationPickShowsTheWindowThenReturns) {
  // With the file present the pick ends after the Information window; without it the prompt would
  // wait for one more key and the status would be 1.
  dir->Write("DIALFEE.CFG", "c:\\fd\\\r\n");
  Keys("1");
  // Closes the Information window.
  Keys("x");
  EXPECT_EQ(RunMainMenu(3), -1);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(ScreenIsBlank());
}

TEST_F(MainMenuTest, InformationPickWithoutConfigurationRunsThePrompt) {
  // Three keys for three steps: F1 chooses the pick, "x" closes the Information window and "y"
  // answers the prompt. "y" comes from a call of its own and is expected to outlast the flush that
  // drops "x".
  Keys(Ext(scan::kF1));
  Keys("x");
  Keys("y");
  EXPECT_EQ(RunMainMenu(1), -1);
  EXPECT_EQ(CallNames(), std::vector<std::string>{"configuration"});
  EXPECT_TRUE(ScreenIsBlank());
}

TEST_F(MainMenuTest, InformationWindow) {
  // With no key to close it, the window stays on the screen for the checks below.
  ASSERT_EQ(ExitStatusOf([] { InformationScreen(); }), 1);  // waiting for a key

  EXPECT_EQ(Code(1, 1), 218);
  EXPECT_EQ(Fore(1, 1), 4);
  EXPECT_EQ(Code(80, 12), 179);
  EXPECT_EQ(Fore(80, 12), 4);
  EXPECT_EQ(Code(1, 25), 192);
  EXPECT_EQ(Code(80, 25), 217);
  std::string title = CharRun(12, 205) + "  Information  " + CharRun(12, 205);
  EXPECT_EQ(Text(21, 1, 39), title);
  EXPECT_EQ(Fore(21, 1), 4);
  EXPECT_EQ(Fore(35, 1), 4);
  // Columns 20 and 60 lie just outside the 39 characters of the title and still show the frame's
  // edge.
  EXPECT_EQ(Code(20, 1), 196);
  EXPECT_EQ(Code(60, 1), 196);

  // Repeats the expected texts instead of using the program's own table, so a slip in that table
  // cannot pass unseen.
  struct Line {
    int x, y, fore;
    const char* text;
  } lines[] = {
      {4, 4, 7, "If you use this software you do"},
      {4, 7, 7, "anything. It is: "},
      {4, 9, 14, "Let me know what you miss"},
      {4, 10, 7, "Development of this software is  "},
      {4, 11, 7, "dependent of your good ideas. Let "},
      {4, 12, 7, "me know if you have a great idea "},
      {4, 13, 7, "to implement in this software."},
      {4, 16, 7, "Hey man, You got this software"},
      {4, 19, 7, "Read the documentation in the "},
      {4, 20, 7, "file DIALFEE.DOC before you use"},
      {4, 21, 7, "this program. "},
      {40, 3, 14, "How it works"},
      {40, 4, 7, "The cost is calculated on basis of the"},
      {40, 5, 7, "OUTBOUND.HIS file. In order to get a"},
      {40, 6, 7, "good result you MUST set the settings"},
      {40, 7, 7, "of your OUTBOUND.HIS in FDSETUP high."},
      {40, 8, 7, "Fire up your FDSETUP, and choose: "},
      {40, 9, 15, "  Mailer -> Miscellaneous ->"},
      {40, 10, 15, "   Days to keep mail history"},
      {40, 11, 7, "Now set the number of days you want"},
      {40, 12, 7, "to track for future calculations"},
      {40, 14, 14, "Contact"},
      {40, 15, 7, "Name: "},
      {46, 15, 15, "the DIALFEE maintainers"},
      {40, 16, 7, "Mail: "},
      {46, 16, 15, "see DIALFEE.DOC"},
      {40, 17, 7, "Net:  "},
      {46, 17, 15, "FidoNet netmail"},
      {40, 19, 14, "Thank you for using the software"},
      {40, 20, 7, "This is version:"},
      {57, 20, 15, "1.200 ml"},
      {40, 21, 7, "Release date: "},
      {54, 21, 15, "Marts 10, 1998"},
      {64, 25, 14, " Press any key "},
  };
  for (const Line& line : lines) {
    int length = static_cast<int>(std::string(line.text).size());
    EXPECT_EQ(Text(line.x, line.y, length), line.text) << line.text;
    // Goes column by column, blanks included, so that a wrong colour in part of a line is caught.
    for (int x = line.x; x < line.x + length; ++x) {
      EXPECT_EQ(Fore(x, line.y), line.fore) << line.text << " column " << x;
      EXPECT_EQ(Back(x, line.y), 0) << line.text << " column " << x;
    }
  }
  // Rows left empty stay blank inside the frame.
  for (int y : {3, 5, 6, 15, 17, 18}) EXPECT_EQ(Text(2, y, 37), std::string(37, ' ')) << y;

  // One colour per letter, in the order of the word.
  const int freeware[] = {13, 14, 9, 2, 15, 11, 12, 6};
  EXPECT_EQ(Text(21, 7, 8), "FREEWARE");
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Fore(21 + i, 7), freeware[i]) << i;

  // Centred, and cut where it would reach the frame.
  std::string notice = RightsNotice().substr(0, 77);
  // Centring by halves: a notice cut to 77 characters starts at 40 - 38 = 2, the lowest column
  // allowed.
  int x = 40 - static_cast<int>(notice.size()) / 2;
  EXPECT_GE(x, 2);
  // Both edges on the notice's row must be intact, which fails if the text runs over either one.
  EXPECT_EQ(Code(1, 23), 179);
  EXPECT_EQ(Code(80, 23), 179);
  EXPECT_EQ(Fore(80, 23), 4);
  EXPECT_EQ(Text(x, 23, static_cast<int>(notice.size())), notice);
  EXPECT_EQ(Fore(x, 23), 11);
  EXPECT_EQ(Back(x, 23), 0);

  // The place is set even though the cursor is hidden.
  EXPECT_EQ(CursorColumn(), 78);
  EXPECT_EQ(CursorRow(), 24);
  EXPECT_FALSE(CursorVisible());
}

TEST_F(MainMenuTest, InformationWindowLeavesTheKeyWaiting) {
  // Coloured text under the window, to show that closing it restores both characters and colours.
  PutText(3, 3, 14, 2, "beneath");
  Keys("a");
  EXPECT_EQ(ExitStatusOf([] { InformationScreen(); }), -1);
  EXPECT_EQ(Text(3, 3, 7), "beneath");
  EXPECT_EQ(Back(3, 3), 2);
  EXPECT_EQ(Code(1, 1), ' ');
  EXPECT_EQ(OpenWindowCount(), 0);
  // The key that closed the window must still be there for whoever reads next.
  ASSERT_TRUE(KeyWaiting());
  EXPECT_EQ(NextKey(), 'a');
}

TEST_F(MainMenuTest, StartupPromptWithConfigurationOnlyInforms) {
  dir->Write("DIALFEE.CFG", "c:\\fd\\\r\n");
  Keys("a");
  // One key is enough, because no prompt follows when the file exists.
  EXPECT_EQ(RunStartupPrompt(), -1);
  EXPECT_TRUE(calls.empty());
  // This path returns before the first flush, so "a" is still queued.
  EXPECT_TRUE(KeyWaiting());
}

TEST_F(MainMenuTest, StartupPromptWaitsForAFreshKey) {
  Keys("a");
  // Status 1 shows the prompt waiting: the only key given was dropped and did not answer it as
  // well.
  EXPECT_EQ(RunStartupPrompt(), 1);  // "a" closed the Information window
  EXPECT_TRUE(calls.empty());
  // The prompt over the title frame.
  EXPECT_EQ(Code(1, 1), 196);
  // One column left of the window the title frame's shade shows, so the Information window is
  // gone.
  EXPECT_EQ(Code(19, 9), 176);
  EXPECT_EQ(Code(20, 9), 218);
  EXPECT_EQ(Fore(20, 9), 15);
  EXPECT_EQ(Back(20, 9), 4);
  EXPECT_EQ(Code(60, 13), 217);
  // The heading has 23 characters and starts at 40 - 11 = 29, leaving the edge visible in column
  // 28.
  EXPECT_EQ(Text(29, 9, 23), " Running Configuration ");
  EXPECT_EQ(Code(28, 9), 196);
  EXPECT_EQ(Text(22, 11, 36), " Press any key to run Configuration ");
  EXPECT_EQ(Fore(22, 11), 15);
  EXPECT_EQ(Back(22, 11), 4);
}

TEST_F(MainMenuTest, StartupPromptRunsTheConfigurationAfterASecondKey) {
  // The two keys come from separate calls, one for each wait; the flush between the waits takes
  // "a" and leaves "b".
  Keys("a");
  Keys("b");
  EXPECT_EQ(RunStartupPrompt(), -1);
  ASSERT_EQ(CallNames(), std::vector<std::string>{"configuration"});
  EXPECT_FALSE(calls[0].keyWaiting);  // the prompt's key is dropped
  // The fake saw the prompt's text, so the window is still open while the dialog runs.
  EXPECT_EQ(calls[0].promptRow, " Press any key to run Configuration ");
  // The prompt window is gone; the title frame is back beneath it.
  EXPECT_EQ(Code(30, 11), 176);
  EXPECT_EQ(Code(20, 9), 176);
  // Both windows, Information and prompt, have been closed again.
  EXPECT_EQ(OpenWindowCount(), 0);
}

}  // namespace
