// The interactive program in a real terminal: tmux runs dialfee, the test reads the pane.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/tmux_support.h"

namespace {

std::string Repeat(const std::string& s, int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += s;
  return text;
}

/// dialfee on the demo data in a tmux pane.
class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    folder_.CopyDemo();
  }
  /// Starts dialfee (again, in a new pane), with the harness's environment or the one given,
  /// and the switch given (none by default).
  TmuxSession& StartDialfee(const std::string& environment = "", int columns = 80,
                            const std::string& switchWord = "") {
    tmux_.reset();
    tmux_ = std::make_unique<TmuxSession>(folder_.path());
    const std::string command =
        switchWord.empty() ? std::string(DIALFEE_BIN) : std::string(DIALFEE_BIN) + " " + switchWord;
    if (environment.empty()) {
      tmux_->Start(command);
    } else {
      tmux_->Start(command, environment, columns);
    }
    return *tmux_;
  }
  const E2eFolder& folder() const { return folder_; }

 private:
  E2eFolder folder_;
  std::unique_ptr<TmuxSession> tmux_;
};

TEST_F(TerminalTest, StartsWithTheTitleFrameAndEndsOnEscRestoringTheTerminal) {
  TmuxSession& tmux = StartDialfee();
  std::string pane = tmux.WaitFor("Dialfee, version 1.200 ml");
  EXPECT_NE(TmuxSession::Line(pane, 25).find("Dialfee, version 1.200 ml"), std::string::npos)
      << pane;
  EXPECT_EQ(TmuxSession::Line(pane, 1), Repeat("\u2500", 80)) << pane;
  EXPECT_EQ(TmuxSession::Line(pane, 24), Repeat("\u2500", 80)) << pane;
  EXPECT_EQ(TmuxSession::Line(pane, 2).substr(0, 3 * 4), Repeat("\u2591", 4)) << pane;
  tmux.Keys({"Escape"});
  pane = tmux.WaitFor("EXITED:0");
  // Full-screen mode is left: the title frame is gone and the shell's line follows the
  // program's closing text.
  EXPECT_EQ(pane.find("Dialfee, version 1.200 ml"), std::string::npos) << pane;
  EXPECT_EQ(pane.find("\u2591\u2591\u2591"), std::string::npos) << pane;
}

TEST_F(TerminalTest, ATerminalThatCannotShowTheScreenEndsAtOnceNamingTerm) {
  struct Case {
    const char* environment;
    const char* line;
  } cases[] = {
      {"TERM=no-such-terminal-here",
       "dialfee: unknown terminal type TERM=no-such-terminal-here; set TERM to your terminal's "
       "type, e.g. xterm"},
      {"TERM=dumb",
       "dialfee: TERM=dumb cannot show a full screen; set TERM to your terminal's type, e.g. "
       "xterm"},
      {"TERM=", "dialfee: TERM is not set; set TERM to your terminal's type, e.g. xterm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment);
    // Wide enough that the line is not wrapped.
    TmuxSession& tmux = StartDialfee(std::string("LC_ALL=C.UTF-8 ") + c.environment, 120);
    const std::string pane = tmux.WaitFor("EXITED:");
    EXPECT_EQ(TmuxSession::Line(pane, 1), c.line) << pane;
    EXPECT_EQ(TmuxSession::Line(pane, 2), "EXITED:1") << pane;
  }
}

TEST_F(TerminalTest, AnUnattendedRunNeedsNoUsableTerminal) {
  // Started from a terminal whose type cannot show the screen (an editor's shell buffer, a
  // mis-set TERM), an unattended run still does its work and ends with its closing lines.
  for (const char* environment : {"TERM=dumb", "TERM=no-such-terminal-here", "TERM="}) {
    SCOPED_TRACE(environment);
    TmuxSession& tmux = StartDialfee(std::string("LC_ALL=C.UTF-8 ") + environment, 120, "NOSCREEN");
    const std::string pane = tmux.WaitFor("EXITED:");
    EXPECT_NE(pane.find("EXITED:0"), std::string::npos) << pane;
    EXPECT_NE(pane.find("Results have been produced. Read your mail or look in FDRESULT.TXT"),
              std::string::npos)
        << pane;
    EXPECT_EQ(pane.find("set TERM"), std::string::npos) << pane;
    EXPECT_NE(folder().Read("FDRESULT.TXT").find("Total charge is"), std::string::npos);
    folder().Write("FDRESULT.TXT", "");
  }
}

TEST_F(TerminalTest, ALargerTerminalCentresTheScreenASmallerOneShowsItsSizeAndTakesNoKeys) {
  TmuxSession& tmux = StartDialfee();
  tmux.WaitFor("M a i n   M e n u");

  tmux.Resize(100, 30);
  std::string pane = tmux.WaitFor(std::string(10, ' ') + Repeat("\u2500", 80));
  // 100 x 30: rows 3 to 27, columns 11 to 90.
  EXPECT_EQ(TmuxSession::Line(pane, 3), std::string(10, ' ') + Repeat("\u2500", 80)) << pane;
  EXPECT_EQ(TmuxSession::Line(pane, 2), "") << pane;
  EXPECT_EQ(TmuxSession::Line(pane, 27).find("Dialfee, version 1.200 ml"), 10u + 27u) << pane;
  EXPECT_EQ(TmuxSession::Line(pane, 28), "") << pane;

  tmux.Resize(80, 24);
  pane = tmux.WaitFor("Please make the terminal at least 80 x 25 (now 80 x 24)");
  EXPECT_EQ(TmuxSession::Line(pane, 1), "Please make the terminal at least 80 x 25 (now 80 x 24)");
  EXPECT_EQ(TmuxSession::Line(pane, 2), "Ctrl-C ends the program") << pane;
  // A terminal that shrinks later is not asked to grow: the notice names the ways to 25 rows.
  EXPECT_EQ(TmuxSession::Line(pane, 4),
            "To get 25 rows: in xterm, tick Allow Window Ops (Ctrl + right button) and start")
      << pane;
  EXPECT_EQ(TmuxSession::Line(pane, 5),
            "again, or open it with xterm -geometry 80x25; elsewhere, the terminal's setting")
      << pane;
  EXPECT_EQ(pane.find("M a i n"), std::string::npos) << pane;
  // F6 would end the program from the menu: here it does nothing.
  tmux.Keys({"F6"});
  tmux.Keys({"Down"});

  tmux.Resize(80, 25);
  pane = tmux.WaitFor("M a i n   M e n u");
  EXPECT_EQ(pane.find("EXITED"), std::string::npos) << pane;
  EXPECT_NE(TmuxSession::Line(pane, 13).find("\u25BAF3  Calculate"), std::string::npos)
      << "the highlight did not move:\n"
      << pane;
  tmux.Keys({"F6"});
  tmux.WaitFor("EXITED:0");
}

// Keys do nothing while the notice shows, so it says how to leave, on a row of its own that
// a narrow terminal does not cut; Ctrl-C then ends the program and gives the terminal back.
TEST_F(TerminalTest, TheSmallTerminalNoticeSaysHowToLeave) {
  TmuxSession& tmux = StartDialfee();
  tmux.WaitFor("M a i n   M e n u");
  tmux.Resize(40, 25);
  const std::string pane = tmux.WaitFor("Ctrl-C ends the program");
  EXPECT_EQ(TmuxSession::Line(pane, 1), "Please make the terminal at least 80 x 2") << pane;
  EXPECT_EQ(TmuxSession::Line(pane, 2), "Ctrl-C ends the program") << pane;
  tmux.Keys({"C-c"});
  const std::string after = tmux.WaitFor("EXITED:");
  EXPECT_NE(after.find("EXITED:130"), std::string::npos) << after;
  EXPECT_EQ(after.find("Please make the terminal"), std::string::npos) << after;
}

TEST_F(TerminalTest, CtrlLWipesWhatOtherProgramsWroteIntoTheTerminal) {
  TmuxSession& tmux = StartDialfee();
  const std::string menu = tmux.WaitFor("M a i n   M e n u");
  {
    // Another program (wall, a background job) writes over the screen.
    std::ofstream tty(tmux.Display("#{pane_tty}"));
    tty << "\x1b[12;30HMESSAGE FROM ELSEWHERE\x1b[2;1HMORE" << std::flush;
  }
  tmux.WaitFor("MESSAGE FROM ELSEWHERE");
  tmux.Keys({"C-l"});
  for (int i = 0; i < 100 && tmux.Pane() != menu; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(tmux.Pane(), menu);
  tmux.Keys({"Down"});
  tmux.WaitFor("\u25BAF4  Edit cost file");  // Ctrl-L was no key of the menu
  tmux.Keys({"Escape"});
  tmux.WaitFor("EXITED:0");
}

/// A press and release of a mouse button at a pane position (1-based), as xterm reports it.
std::string Click(int button, int column, int row) {
  const std::string at =
      std::to_string(button) + ";" + std::to_string(column) + ";" + std::to_string(row);
  return "\x1b[<" + at + "M\x1b[<" + at + "m";
}
std::string WheelDown(int column, int row) {
  return "\x1b[<65;" + std::to_string(column) + ";" + std::to_string(row) + "M";
}

TEST_F(TerminalTest, TheMouseInTheMainMenuAndTheHighlightsColours) {
  TmuxSession& tmux = StartDialfee();
  tmux.WaitFor("M a i n   M e n u");
  // The highlighted pick: the pointer blue on blue, the text bright white on blue, the
  // other picks black on light grey.
  const std::vector<ColouredCell> row13 = ColouredCellsOfRow(tmux.ColouredPane(), 13);
  ASSERT_GE(row13.size(), 60u);
  EXPECT_EQ(row13[28].text, "\u25BA");
  EXPECT_EQ(row13[28].fore, 34);
  EXPECT_EQ(row13[28].back, 44);
  EXPECT_EQ(row13[29].text, "F");
  EXPECT_EQ(row13[29].fore, 97);
  EXPECT_EQ(row13[29].back, 44);
  const std::vector<ColouredCell> row12 = ColouredCellsOfRow(tmux.ColouredPane(), 12);
  ASSERT_GE(row12.size(), 60u);
  EXPECT_EQ(row12[29].text, "F");
  EXPECT_EQ(row12[29].fore, 30);
  EXPECT_EQ(row12[29].back, 47);
  EXPECT_EQ(tmux.Display("#{cursor_flag}"), "0") << "no field: no cursor";

  // A click on the Information row picks it; a key takes the window away again.
  tmux.Bytes(Click(0, 50, 11));
  tmux.WaitFor("Information");
  tmux.WaitFor(" Press any key ");
  tmux.Keys({"x"});
  std::string pane = tmux.WaitFor("M a i n   M e n u");
  EXPECT_NE(TmuxSession::Line(pane, 13).find("\u25BAF3  Calculate"), std::string::npos) << pane;
  EXPECT_EQ(tmux.Display("#{cursor_flag}"), "0") << "the second visit shows no cursor either";

  // The wheel moves one row; a click outside the list acts as Enter on the highlighted pick.
  tmux.Bytes(WheelDown(40, 20));
  tmux.WaitFor("\u25BAF4  Edit cost file");
  tmux.Keys({"Up"});
  tmux.WaitFor("\u25BAF3  Calculate");
  tmux.Bytes(Click(0, 5, 3));
  RegisterTheDemosMissingSystem(tmux);
  tmux.WaitFor("Press Arrow Up or Down to study results");
  tmux.Keys({"Escape"});
  tmux.WaitFor("M a i n   M e n u");
  // The right button is Esc: in the main menu it ends the program.
  tmux.Bytes(Click(2, 40, 12));
  tmux.WaitFor("EXITED:0");
}

bool AllAscii(const std::string& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

TEST_F(TerminalTest, OutsideAUtf8LocaleTheTerminalsLineDrawingAndAsciiStandIns) {
  TmuxSession& tmux = StartDialfee("LANG=C TERM=xterm-256color");
  tmux.WaitFor("M a i n   M e n u");
  const std::string attributed = tmux.ColouredPane();
  EXPECT_TRUE(AllAscii(attributed)) << "no raw high bytes:\n" << attributed;
  // The rules of rows 1 and 24 and the shade between them in the line-drawing set (SO, then
  // the set's letters for a horizontal line and a stipple), never blanks.
  EXPECT_NE(TmuxSession::Line(attributed, 1).find("\x0e" + std::string(80, 'q')), std::string::npos)
      << attributed;
  EXPECT_NE(TmuxSession::Line(attributed, 2).find(std::string(80, 'a')), std::string::npos)
      << attributed;
  EXPECT_NE(TmuxSession::Line(attributed, 24).find(std::string(80, 'q')), std::string::npos);
  const std::string pane = tmux.Pane();
  EXPECT_NE(TmuxSession::Line(pane, 13).find(">F3  Calculate"), std::string::npos) << pane;
  EXPECT_EQ(TmuxSession::Line(pane, 25), std::string(27, ' ') + "Dialfee, version 1.200 ml");

  // The closing lines after the run: the small squares as ASCII too.
  tmux.Keys({"Escape"});
  const std::string closing = tmux.WaitFor("EXITED:0");
  EXPECT_TRUE(AllAscii(closing)) << closing;
  EXPECT_NE(closing.find("* Your version of DIALFEE is getting older."), std::string::npos)
      << closing;
}

}  // namespace
