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

  /// Starts command (a shell command line) in an 80 x 25 pane; after it ends the pane shows
  /// "EXITED:<status>".
  void Start(const std::string& command);
  /// tmux send-keys with the given key names ("Escape", "F3", "Down", "a").
  void Keys(const std::vector<std::string>& keys);
  /// The pane's text, rows separated by LF.
  std::string Pane();
  /// The same with the colour and attribute sequences (SGR) of the cells.
  std::string ColouredPane();
  /// Waits up to 10 s for text to show; returns the pane (test failure when it never shows).
  std::string WaitFor(const std::string& text);
  /// Row (1-25) of a pane text.
  static std::string Line(const std::string& pane, int row);

 private:
  std::string Tmux(const std::vector<std::string>& words);
  std::string folder_;
  std::string socket_;
};

bool HaveTmux();
