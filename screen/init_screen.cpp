// The choice of backend at start-up, the end-of-process hook and signal handlers, and the
// closing text printed as the process ends.
#include "screen/init_screen.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "core/process.h"
#include "core/program_messages.h"
#include "screen/backend.h"
#include "screen/cp437_map.h"
#include "screen/screen.h"
#include "screen/stream_backend.h"
#include "screen/terminal_backend.h"

namespace {

extern "C" void OnResizeSignal(int) { NoteTerminalResized(); }

void InstallSignalHandlers() {
  InstallFatalSignalHandlers(LeaveBackendForSignal);
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnResizeSignal;
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, nullptr);
}

void EndOfProcess() {
  Backend* backend = CurrentBackend();
  if (backend == nullptr) return;
  backend->Leave();
  if (!backend->PrintsClosingText()) return;
  const std::string text = ClosingText(isatty(1) != 0, LocaleIsUtf8());
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

bool IsBlank(std::uint8_t ch) { return ch == ' ' || ch == 0 || ch == 255; }

/// Index of the last non-blank cell of row y (0-based columns), -1 for a blank row.
int LastNonBlank(int y) {
  for (int x = kScreenColumns; x >= 1; --x) {
    if (!IsBlank(CellAt(x, y).ch)) return x - 1;
  }
  return -1;
}

void AppendSgr(const Cell& cell, std::string* out) {
  const int fore = cell.fore & 15;
  out->append("\x1b[0;");
  out->append(std::to_string((fore >= 8 ? 90 : 30) + AnsiColourOf(fore)));
  out->push_back(';');
  out->append(std::to_string(40 + AnsiColourOf(cell.back)));
  if (cell.blink) out->append(";5");
  out->push_back('m');
}

}  // namespace

void InitScreen(ScreenNeed need) {
  // A backend already installed (the tests' headless one) stays.
  if (CurrentBackend() == nullptr) {
    std::unique_ptr<Backend> backend;
    if (isatty(0) && isatty(1)) {
      std::string problem;
      backend = MakeTerminalBackend(&problem);
      // A screen nobody can see would wait for keys for ever: say why, and end. A run that
      // needs no screen goes on without one, as it would from cron.
      if (!backend && need == ScreenNeed::kRequired) {
        EndWithMessage(ProgramMessage(problem), 1);
      }
    }
    if (!backend) backend = MakeStreamBackend();
    SetBackend(std::move(backend));
  }
  SetEndHook(EndOfProcess);
  InstallSignalHandlers();
}

std::string ClosingText(bool colours, bool utf8) {
  int lastRow = 0;
  for (int y = 1; y <= kScreenRows; ++y) {
    if (LastNonBlank(y) >= 0) lastRow = y;
  }
  std::string text;
  for (int y = 1; y <= lastRow; ++y) {
    const int last = LastNonBlank(y);
    const Cell* shown = nullptr;
    for (int x = 1; x <= last + 1; ++x) {
      const Cell& cell = CellAt(x, y);
      if (colours && (shown == nullptr || cell.fore != shown->fore || cell.back != shown->back ||
                      cell.blink != shown->blink)) {
        AppendSgr(cell, &text);
      }
      shown = &cell;
      AppendCp437(cell.ch, utf8, &text);
    }
    // Reset before the line end, so no colour runs on into the next line.
    if (colours && shown != nullptr) text.append("\x1b[0m");
    text.push_back('\n');
  }
  return text;
}
