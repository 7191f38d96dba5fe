// tmux as the terminal of end-to-end tests.
#include "tests/e2e/tmux_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/e2e/e2e_support.h"

namespace {
// Counts sessions within one process; with the process id in the socket name, test binaries
// running side by side never share a tmux server.
std::atomic<int> sessionNumber{0};
}  // namespace

bool HaveTmux() { return HaveProgram("tmux"); }

void RegisterTheDemosMissingSystem(TmuxSession& tmux) {
  std::string pane = tmux.WaitFor("2:236/77.0 was not for in the list");
  EXPECT_NE(pane.find(" Register BBS System "), std::string::npos) << pane;
  // Typing replaces the rate a field offers when it opens.
  tmux.WaitFor("Day Time Cost ");
  tmux.Keys({"-l", "1.20"});
  tmux.Keys({"Enter"});
  tmux.WaitFor("Night Time Cost ");
  tmux.Keys({"-l", "0.40"});
  tmux.Keys({"Enter"});
}

TmuxSession::TmuxSession(std::string folder)
    : folder_(std::move(folder)),
      socket_("dialfee-test-" + std::to_string(getpid()) + "-" + std::to_string(++sessionNumber)) {}

// The server on this socket belongs to this session alone, so killing it also ends the program in
// the pane and the sleep after it.
TmuxSession::~TmuxSession() { Tmux({"kill-server"}); }

std::string TmuxSession::Tmux(const std::vector<std::string>& words) {
  RunOptions options;
  options.folder = folder_;
  // The pane's commands are shell lines for sh, whatever the user's login shell is (tmux
  // takes SHELL); -u: the pane is UTF-8 whatever locale the test runs under.
  options.args = {"SHELL=/bin/sh", "tmux", "-u", "-L", socket_, "-f", "/dev/null"};
  options.args.insert(options.args.end(), words.begin(), words.end());
  return RunProgram("env", options).out;
}

void TmuxSession::Start(const std::string& command) {
  Start(command, "LC_ALL=C.UTF-8 TERM=xterm-256color");
}

void TmuxSession::Start(const std::string& command, const std::string& environment, int columns) {
  // Ctrl-C and Ctrl-\ typed in the pane reach its shell too: it waits on for the program's
  // status (a shell such as dash would end at once, taking the EXITED line with it).
  const std::string line = "trap : INT QUIT; env -u LANG -u LC_ALL -u LC_CTYPE " + environment +
                           " " + command + "; echo \"EXITED:$?\"; sleep 600";
  Tmux({"new-session", "-d", "-s", "main", "-x", std::to_string(columns), "-y", "25", line});
}

void TmuxSession::Keys(const std::vector<std::string>& keys) {
  std::vector<std::string> words = {"send-keys", "-t", "main"};
  words.insert(words.end(), keys.begin(), keys.end());
  Tmux(words);
}

void TmuxSession::Bytes(const std::string& bytes) {
  std::vector<std::string> words = {"send-keys", "-t", "main", "-H"};
  static const char kHex[] = "0123456789abcdef";
  // Byte 0x1b becomes the word "1b". The unsigned type keeps the shift from giving a negative
  // index for bytes from 0x80 up.
  for (unsigned char b : bytes) words.push_back({kHex[b >> 4], kHex[b & 15]});
  Tmux(words);
}

std::string TmuxSession::Pane() { return Tmux({"capture-pane", "-p", "-t", "main"}); }

std::string TmuxSession::ColouredPane() { return Tmux({"capture-pane", "-p", "-e", "-t", "main"}); }

std::string TmuxSession::Display(const std::string& format) {
  std::string text = Tmux({"display-message", "-p", "-t", "main", format});
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

void TmuxSession::Resize(int columns, int rows) {
  Tmux({"resize-window", "-t", "main", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

std::string TmuxSession::WaitFor(const std::string& text) {
  // The pane is taken once it shows the text and has stopped changing: a screen that tmux
  // has only half taken in (a busy machine may stop it halfway) is read again. A pane that
  // keeps changing is taken as it is at the end.
  constexpr auto kPatience = std::chrono::seconds(30);
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  std::string pane = Pane();
  for (;;) {
    const bool shows = pane.find(text) != std::string::npos;
    const bool late = std::chrono::steady_clock::now() > deadline;
    if (late && !shows) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string again = Pane();
    if (shows && (again == pane || late))
      return again.find(text) != std::string::npos ? again : pane;
    pane = std::move(again);
  }
  ADD_FAILURE() << "the pane never showed \"" << text << "\":\n" << pane;
  return pane;
}

std::string TmuxSession::Line(const std::string& pane, int row) {
  std::size_t start = 0;
  for (int r = 1; r < row; ++r) {
    start = pane.find('\n', start);
    if (start == std::string::npos) return {};
    ++start;
  }
  // On a last line without a newline, npos minus start is still at least the remaining length, and
  // substr stops at the end.
  return pane.substr(start, pane.find('\n', start) - start);
}

std::vector<ColouredCell> ColouredCellsOfRow(const std::string& colouredPane, int row) {
  // Colours set on one row carry on into the next, so the pane is read from its start.
  std::vector<ColouredCell> cells;
  ColouredCell pen;
  int y = 1;
  for (std::size_t i = 0; i < colouredPane.size() && y <= row;) {
    const char c = colouredPane[i];
    if (c == '\n') {
      ++y;
      ++i;
      continue;
    }
    if (c == '\x1b' && i + 1 < colouredPane.size() && colouredPane[i + 1] == '[') {
      const std::size_t end = colouredPane.find('m', i);
      if (end == std::string::npos) break;
      std::string parameters = colouredPane.substr(i + 2, end - i - 2);
      if (parameters.empty()) parameters = "0";
      std::vector<int> numbers;
      // "1;34" gives 1 and 34; an empty parameter, as after the semicolon in "1;", counts as 0.
      for (std::size_t start = 0; start <= parameters.size();) {
        const std::size_t semicolon = std::min(parameters.find(';', start), parameters.size());
        numbers.push_back(std::atoi(parameters.substr(start, semicolon - start).c_str()));
        start = semicolon + 1;
      }
      for (std::size_t k = 0; k < numbers.size(); ++k) {
        const int n = numbers[k];
        // The jump stops on the colour's last number and the loop steps past it. Otherwise the 5
        // in 38;5;196 would be taken for blink.
        if (n == 38 || n == 48) {
          // 256 colours (5;N) or true colour (2;r;g;b): not used by the program, skipped.
          k += k + 1 < numbers.size() && numbers[k + 1] == 5 ? 2 : 4;
        } else if (n == 0) {
          pen = ColouredCell{};
        } else if (n == 5) {
          pen.blink = true;
        } else if (n == 25) {
          pen.blink = false;
        } else if ((n >= 30 && n <= 39) || (n >= 90 && n <= 97)) {
          pen.fore = n;
        } else if ((n >= 40 && n <= 49) || (n >= 100 && n <= 107)) {
          pen.back = n;
        }
      }
      i = end + 1;
      continue;
    }
    if (c == '\x0e' || c == '\x0f') {  // line-drawing set on and off
      ++i;
      continue;
    }
    // One character: a UTF-8 lead byte and its continuation bytes.
    std::size_t length = 1;
    // The pointer U+25BA is three bytes but one cell, so a cell's index is its column minus one.
    while (i + length < colouredPane.size() &&
           (static_cast<unsigned char>(colouredPane[i + length]) & 0xC0) == 0x80) {
      ++length;
    }
    if (y == row) {
      ColouredCell cell = pen;
      cell.text = colouredPane.substr(i, length);
      cells.push_back(cell);
    }
    i += length;
  }
  return cells;
}
