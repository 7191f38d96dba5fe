// A real terminal for end-to-end tests: tmux runs a program in an 80 x 25 pane and the test
// types keys and reads the pane's text.
#pragma once

#include <string>
#include <vector>

class TmuxSession {
 public:
  /// A private tmux server; folder is the current directory of the program.
  explicit TmuxSession(std::string folder);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  /// Starts command (a shell command line) in an 80 x 25 pane, in a UTF-8 locale with
  /// TERM=xterm-256color; after it ends the pane shows "EXITED:<status>".
  void Start(const std::string& command);
  /// Starts command with environment (words such as "TERM=linux LC_ALL=C") instead, in a
  /// pane of the given width.
  void Start(const std::string& command, const std::string& environment, int columns = 80);
  /// tmux send-keys with the given key names ("Escape", "F3", "Down", "a").
  void Keys(const std::vector<std::string>& keys);
  /// Sends bytes to the program as the terminal would, unchanged (escape sequences too).
  void Bytes(const std::string& bytes);
  /// The pane's text, rows separated by LF.
  std::string Pane();
  /// The same with the colour and attribute sequences (SGR) of the cells.
  std::string ColouredPane();
  /// A tmux format of the pane ("#{cursor_flag}", "#{pane_tty}").
  std::string Display(const std::string& format);
  /// Gives the pane a new size.
  void Resize(int columns, int rows);
  /// Waits up to 30 s for text to show, and for the pane to stop changing; returns the pane
  /// (test failure when the text never shows).
  std::string WaitFor(const std::string& text);
  /// Row (1-25) of a pane text.
  static std::string Line(const std::string& pane, int row);

 private:
  std::string Tmux(const std::vector<std::string>& words);
  std::string folder_;
  std::string socket_;
};

/// One cell of a pane as capture-pane -e shows it: the character (UTF-8) and the SGR colour
/// numbers in effect ("97" bright white, "44" blue background; "39" and "49" the defaults).
struct ColouredCell {
  std::string text;
  int fore = 39;
  int back = 49;
  bool blink = false;
};

/// The cells of row (1-25) of a pane captured with ColouredPane().
std::vector<ColouredCell> ColouredCellsOfRow(const std::string& colouredPane, int row);

bool HaveTmux();

/// Answers the Register prompt that the first Calculate over the demo data shows for the
/// system the demo's table lacks (2:236/77.0) with the rates the README suggests: 1.20 by
/// day, 0.40 by night.
void RegisterTheDemosMissingSystem(TmuxSession& tmux);
