// The ncurses backend. The only file that calls curses: everything above it sees cells,
// DOS keys and mouse events.
#include "screen/terminal_backend.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <thread>

#include "screen/cp437_map.h"
#include "screen/curses_include.h"
#include "screen/key_decoder.h"
#include "screen/terminal_type.h"

namespace {

volatile std::sig_atomic_t resized = 0;

/// Ctrl-L, which redraws the screen and is no key of the program.
constexpr wint_t kRedrawKey = 12;
/// Blocking waits wake this often to see whether the terminal was resized.
constexpr int kResizeCheckMs = 100;
/// How long a terminal asked for a larger window has to answer with its new size, and how
/// often the size is looked at meanwhile.
constexpr int kResizeAnswerMs = 300;
constexpr int kResizeAnswerCheckMs = 10;

/// The rows and columns of the terminal on standard output; false when it cannot tell.
bool TerminalSize(int* rows, int* columns) {
  struct winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
    return false;
  }
  *rows = size.ws_row;
  *columns = size.ws_col;
  return true;
}

/// The xterm window operation that asks for a text area of rows x columns.
std::string WindowSizeRequest(int rows, int columns) {
  return "\033[8;" + std::to_string(rows) + ";" + std::to_string(columns) + "t";
}

// Curses numbers its colours in the ANSI order.
static_assert(AnsiColourOf(kBlue) == COLOR_BLUE && AnsiColourOf(kRed) == COLOR_RED &&
              AnsiColourOf(kCyan) == COLOR_CYAN && AnsiColourOf(kBrown) == COLOR_YELLOW);

short CursesColourOf(int colour) { return static_cast<short>(AnsiColourOf(colour)); }

/// How a CP437 byte is drawn: a character of the terminal's line-drawing set (acs, when not
/// 0) or a wide character.
struct Glyph {
  chtype acs = 0;
  wchar_t wide = L' ';
};

class TerminalBackend : public Backend {
 public:
  /// False, with *problem a line naming TERM, when the terminal cannot show the screen.
  bool Open(std::string* problem);
  ~TerminalBackend() override { Leave(); }

  void Show(const Cell* cells, int cursorColumn, int cursorRow, bool cursorVisible) override;
  bool Poll(int timeoutMs, std::vector<std::uint8_t>* keys, std::vector<MouseEvent>* mice) override;
  void Sound(int, int) override {
    if (active_) beep();
  }
  void DropTypeAhead() override {
    if (active_) flushinp();
  }
  void Leave() override;
  bool HasMouse() const override { return mouse_; }

 private:
  void SetUpColours();
  void SetUpGlyphs();
  short PairOf(const Cell& cell);
  attr_t AttributesOf(const Cell& cell);
  void Draw(int index);
  void Redraw();
  void Relayout();
  /// A terminal smaller than the screen is asked once to grow to it, and given a moment.
  void AskForTheScreenSize();
  /// Reads what the terminal has sent within waitMs, and whatever follows at once.
  void Read(int waitMs, std::vector<std::uint8_t>* keys, std::vector<MouseEvent>* mice);
  void Decode(int status, wint_t ch, std::vector<std::uint8_t>* keys,
              std::vector<MouseEvent>* mice);

  SCREEN* screen_ = nullptr;
  bool active_ = false;
  bool mouse_ = false;
  bool sixteenColours_ = false;
  bool fits_ = true;
  int top_ = 0;
  int left_ = 0;
  std::array<Cell, kScreenColumns * kScreenRows> cells_{};  ///< what the program shows
  std::array<Cell, kScreenColumns * kScreenRows> shown_{};  ///< what the terminal holds
  bool shownValid_ = false;
  int cursorColumn_ = 1;
  int cursorRow_ = 1;
  bool cursorVisible_ = true;
  std::array<Glyph, 256> glyphs_{};
  KeyDecoder decoder_{KeyDecoder::Nul::kNoKey};
  int escapeDelayMs_ = kDefaultEscapeDelayMs;
  // The size asked for at start (0 when none was asked), and the request that gives the
  // terminal its old size back, made beforehand so that Leave() only writes it.
  int askedRows_ = 0;
  int askedColumns_ = 0;
  std::string restoreRequest_;
};

bool TerminalBackend::Open(std::string* problem) {
  constexpr std::string_view kAdvice = "; set TERM to your terminal's type, e.g. xterm";
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    *problem = "TERM is not set" + std::string(kAdvice);
    return false;
  }
  switch (CheckTerminalType(term)) {
    case TerminalType::kUnknown:
      *problem = "unknown terminal type TERM=" + std::string(term) + std::string(kAdvice);
      return false;
    case TerminalType::kNoCursorMotion:
      *problem = "TERM=" + std::string(term) + " cannot show a full screen" + std::string(kAdvice);
      return false;
    case TerminalType::kUsable:
      break;
  }
  std::setlocale(LC_CTYPE, "");
  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) {
    *problem =
        "the terminal TERM=" + std::string(term) + " cannot be opened" + std::string(kAdvice);
    return false;
  }
  active_ = true;
  escapeDelayMs_ = EscapeDelayOf(std::getenv("ESCDELAY"));
  set_escdelay(escapeDelayMs_);
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  leaveok(stdscr, FALSE);
  SetUpColours();
  SetUpGlyphs();
  mouseinterval(0);
  mouse_ = mousemask(BUTTON1_PRESSED | BUTTON1_CLICKED | BUTTON3_PRESSED | BUTTON3_CLICKED |
                         BUTTON4_PRESSED | BUTTON5_PRESSED | REPORT_MOUSE_POSITION,
                     nullptr) != 0;
  // ncurses asks xterm-like terminals only for button events; pointer moves without a button
  // held come with "any motion" tracking, which is switched off again in Leave().
  if (mouse_) {
    std::fputs("\033[?1003h", stdout);
    std::fflush(stdout);
  }
  AskForTheScreenSize();
  Relayout();
  return true;
}

void TerminalBackend::AskForTheScreenSize() {
  int rows = 0;
  int columns = 0;
  if (!TerminalSize(&rows, &columns)) return;
  if (rows >= kScreenRows && columns >= kScreenColumns) return;
  // Terminal emulators open with 24 rows, one short. xterm obeys the request when window
  // operations are allowed (and others that know it do); tmux, the console and the rest
  // ignore it. A larger side stays as it is.
  askedRows_ = std::max(rows, kScreenRows);
  askedColumns_ = std::max(columns, kScreenColumns);
  restoreRequest_ = WindowSizeRequest(rows, columns);
  std::fputs(WindowSizeRequest(askedRows_, askedColumns_).c_str(), stdout);
  std::fflush(stdout);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kResizeAnswerMs);
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kResizeAnswerCheckMs));
    int nowRows = 0;
    int nowColumns = 0;
    if (TerminalSize(&nowRows, &nowColumns) && (nowRows != rows || nowColumns != columns)) break;
  }
  // A terminal that answers later still gets the screen: its SIGWINCH lays it out again.
}

void TerminalBackend::SetUpColours() {
  if (!has_colors()) return;
  start_color();
  sixteenColours_ = COLORS >= 16 && COLOR_PAIRS >= 16 * 8 + 1;
  const int fores = sixteenColours_ ? 16 : 8;
  for (int fore = 0; fore < fores; ++fore) {
    for (int back = 0; back < 8; ++back) {
      const int pair = fore * 8 + back + 1;
      if (pair >= COLOR_PAIRS) continue;
      const short curses = static_cast<short>(CursesColourOf(fore) + (fore >= 8 ? 8 : 0));
      init_pair(static_cast<short>(pair), curses, CursesColourOf(back));
    }
  }
}

void TerminalBackend::SetUpGlyphs() {
  for (std::size_t i = 0; i < glyphs_.size(); ++i) glyphs_[i] = {0, kCp437ToUnicode[i]};
  const char* codeset = nl_langinfo(CODESET);
  if (codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0) return;
  // Outside UTF-8: lines, shades, blocks, arrows and dots from the terminal's line-drawing
  // set (curses puts ASCII in where the terminal has none), other characters as the
  // locale writes them, or as ASCII stand-ins.
  const struct {
    std::uint8_t ch;
    chtype acs;
  } kLineDrawing[] = {
      {179, ACS_VLINE},    {186, ACS_VLINE},    {196, ACS_HLINE},    {205, ACS_HLINE},
      {218, ACS_ULCORNER}, {201, ACS_ULCORNER}, {213, ACS_ULCORNER}, {214, ACS_ULCORNER},
      {191, ACS_URCORNER}, {187, ACS_URCORNER}, {184, ACS_URCORNER}, {183, ACS_URCORNER},
      {192, ACS_LLCORNER}, {200, ACS_LLCORNER}, {212, ACS_LLCORNER}, {211, ACS_LLCORNER},
      {217, ACS_LRCORNER}, {188, ACS_LRCORNER}, {190, ACS_LRCORNER}, {189, ACS_LRCORNER},
      {195, ACS_LTEE},     {204, ACS_LTEE},     {198, ACS_LTEE},     {199, ACS_LTEE},
      {180, ACS_RTEE},     {185, ACS_RTEE},     {181, ACS_RTEE},     {182, ACS_RTEE},
      {194, ACS_TTEE},     {203, ACS_TTEE},     {209, ACS_TTEE},     {210, ACS_TTEE},
      {193, ACS_BTEE},     {202, ACS_BTEE},     {207, ACS_BTEE},     {208, ACS_BTEE},
      {197, ACS_PLUS},     {206, ACS_PLUS},     {215, ACS_PLUS},     {216, ACS_PLUS},
      {176, ACS_CKBOARD},  {177, ACS_CKBOARD},  {178, ACS_CKBOARD},  {219, ACS_BLOCK},
      {221, ACS_BLOCK},    {222, ACS_BLOCK},    {220, ACS_S9},       {223, ACS_S1},
      {16, ACS_RARROW},    {26, ACS_RARROW},    {17, ACS_LARROW},    {27, ACS_LARROW},
      {30, ACS_UARROW},    {24, ACS_UARROW},    {31, ACS_DARROW},    {25, ACS_DARROW},
      {7, ACS_BULLET},     {249, ACS_BULLET},   {250, ACS_BULLET},   {254, ACS_BULLET},
      {4, ACS_DIAMOND},    {248, ACS_DEGREE},   {241, ACS_PLMINUS},  {242, ACS_GEQUAL},
      {243, ACS_LEQUAL},   {227, ACS_PI},       {156, ACS_STERLING},
  };
  for (const auto& entry : kLineDrawing) glyphs_[entry.ch].acs = entry.acs;
  for (std::size_t i = 0; i < glyphs_.size(); ++i) {
    if (glyphs_[i].acs != 0 || glyphs_[i].wide < 0x80) continue;
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    if (std::wcrtomb(bytes, glyphs_[i].wide, &state) == static_cast<std::size_t>(-1)) {
      glyphs_[i].wide = static_cast<wchar_t>(kCp437ToAscii[i]);
    }
  }
}

short TerminalBackend::PairOf(const Cell& cell) {
  if (!has_colors()) return 0;
  const int fore = sixteenColours_ ? cell.fore & 15 : cell.fore & 7;
  const int pair = fore * 8 + (cell.back & 7) + 1;
  return pair < COLOR_PAIRS ? static_cast<short>(pair) : 0;
}

attr_t TerminalBackend::AttributesOf(const Cell& cell) {
  attr_t attributes = A_NORMAL;
  if (cell.blink) attributes |= A_BLINK;
  if (!has_colors()) {
    if (cell.back != 0) attributes |= A_REVERSE;
    if (cell.fore >= 8) attributes |= A_BOLD;
  } else if (!sixteenColours_ && cell.fore >= 8) {
    attributes |= A_BOLD;
  }
  return attributes;
}

void TerminalBackend::Draw(int index) {
  const Cell& cell = cells_[static_cast<std::size_t>(index)];
  const Glyph& glyph = glyphs_[cell.ch];
  const int y = top_ + index / kScreenColumns;
  const int x = left_ + index % kScreenColumns;
  if (glyph.acs != 0) {
    mvaddch(y, x, glyph.acs | AttributesOf(cell) | COLOR_PAIR(PairOf(cell)));
  } else {
    const wchar_t text[2] = {glyph.wide, L'\0'};
    cchar_t wide;
    setcchar(&wide, text, AttributesOf(cell), PairOf(cell), nullptr);
    mvadd_wch(y, x, &wide);
  }
  shown_[static_cast<std::size_t>(index)] = cell;
}

void TerminalBackend::Redraw() {
  if (!fits_) return;
  for (int i = 0; i < kScreenColumns * kScreenRows; ++i) {
    if (!shownValid_ ||
        !(cells_[static_cast<std::size_t>(i)] == shown_[static_cast<std::size_t>(i)])) {
      Draw(i);
    }
  }
  shownValid_ = true;
  if (cursorVisible_) {
    move(top_ + cursorRow_ - 1, left_ + cursorColumn_ - 1);
    curs_set(1);
  } else {
    curs_set(0);
  }
  refresh();
}

void TerminalBackend::Relayout() {
  int rows = 0;
  int columns = 0;
  // resizeterm flickers, so resize_term and one full redraw.
  if (TerminalSize(&rows, &columns)) resize_term(rows, columns);
  fits_ = LINES >= kScreenRows && COLS >= kScreenColumns;
  top_ = fits_ ? (LINES - kScreenRows) / 2 : 0;
  left_ = fits_ ? (COLS - kScreenColumns) / 2 : 0;
  shownValid_ = false;
  attrset(A_NORMAL);
  clear();
  if (!fits_) {
    const std::string notice = "Please make the terminal at least 80 x 25 (now " +
                               std::to_string(COLS) + " x " + std::to_string(LINES) + ")";
    mvaddnstr(0, 0, notice.c_str(), COLS);
    // Keys do nothing here, so the notice says how to leave; its own row is cut when narrow.
    mvaddnstr(1, 0, "Ctrl-C ends the program", COLS);
    // The program's own request for the size has not been obeyed (or the terminal shrank
    // later): the ways that work. xterm's resize -s sends the same request, refused alike.
    mvaddnstr(3, 0,
              "To get 25 rows: in xterm, tick Allow Window Ops (Ctrl + right button) and start",
              COLS);
    mvaddnstr(4, 0,
              "again, or open it with xterm -geometry 80x25; elsewhere, the terminal's setting",
              COLS);
    curs_set(0);
    refresh();
    return;
  }
  Redraw();
}

void TerminalBackend::Show(const Cell* cells, int cursorColumn, int cursorRow, bool cursorVisible) {
  if (!active_) return;
  std::copy(cells, cells + kScreenColumns * kScreenRows, cells_.begin());
  cursorColumn_ = cursorColumn;
  cursorRow_ = cursorRow;
  cursorVisible_ = cursorVisible;
  Redraw();
}

bool TerminalBackend::Poll(int timeoutMs, std::vector<std::uint8_t>* keys,
                           std::vector<MouseEvent>* mice) {
  if (!active_) return false;
  const std::size_t keysBefore = keys->size();
  const std::size_t miceBefore = mice->size();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (resized) {
      resized = 0;
      Relayout();
    }
    int wait = kResizeCheckMs;
    if (timeoutMs >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      wait = std::max(0, std::min(kResizeCheckMs, static_cast<int>(left.count())));
    }
    Read(wait, keys, mice);
    // curses hands on the bytes of a sequence its terminal entry does not list; the rest of
    // one cut short may still be on its way over a slow link.
    if (decoder_.HoldingSequence()) Read(escapeDelayMs_, keys, mice);
    // curses has already waited for more after a lone ESC: it is the Esc key.
    decoder_.Flush(keys);
    // Keys do nothing while the notice of a small terminal shows instead of the screen.
    if (!fits_) {
      keys->resize(keysBefore);
      mice->resize(miceBefore);
    }
    if (keys->size() > keysBefore || mice->size() > miceBefore) return true;
    if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline) return true;
  }
}

void TerminalBackend::Read(int waitMs, std::vector<std::uint8_t>* keys,
                           std::vector<MouseEvent>* mice) {
  timeout(waitMs);
  wint_t ch = 0;
  int status = get_wch(&ch);
  while (status != ERR) {
    Decode(status, ch, keys, mice);
    timeout(0);
    status = get_wch(&ch);
  }
}

void TerminalBackend::Decode(int status, wint_t ch, std::vector<std::uint8_t>* keys,
                             std::vector<MouseEvent>* mice) {
  if (status != KEY_CODE_YES) {
    if (ch != kRedrawKey) return decoder_.FeedCharacter(static_cast<char32_t>(ch), keys);
    // Ctrl-L paints the whole terminal again, wiping what other programs wrote into it.
    decoder_.Flush(keys);
    return Relayout();
  }
  const int key = static_cast<int>(ch);
  if (key == KEY_RESIZE) return Relayout();
  if (key != KEY_MOUSE) {
    const char* name = key > KEY_MAX ? keyname(key) : nullptr;
    return decoder_.FeedKeyCode(key, name != nullptr ? name : "", keys);
  }
  MEVENT event;
  if (getmouse(&event) != OK || !fits_) return;
  MouseEvent mouse;
  // Screen positions; outside the 80 x 25 area of a larger terminal they go beyond 1-80, 1-25.
  mouse.row = event.y - top_ + 1;
  mouse.column = event.x - left_ + 1;
  if ((event.bstate & (BUTTON1_PRESSED | BUTTON1_CLICKED)) != 0) {
    mouse.kind = MouseEvent::kLeftButton;
  } else if ((event.bstate & (BUTTON3_PRESSED | BUTTON3_CLICKED)) != 0) {
    mouse.kind = MouseEvent::kRightButton;
  } else if ((event.bstate & BUTTON4_PRESSED) != 0) {
    mouse.kind = MouseEvent::kWheelUp;
  } else if ((event.bstate & BUTTON5_PRESSED) != 0) {
    mouse.kind = MouseEvent::kWheelDown;
  }
  mice->push_back(mouse);
}

void TerminalBackend::Leave() {
  if (!active_) return;
  active_ = false;
  if (mouse_) {
    std::fputs("\033[?1003l", stdout);
    std::fflush(stdout);
    mousemask(0, nullptr);
  }
  curs_set(1);
  endwin();
  // The old size back, unless the terminal has since been given another one. Only write()
  // and ioctl() here: a fatal signal's handler leaves through this too.
  int rows = 0;
  int columns = 0;
  if (askedRows_ != 0 && TerminalSize(&rows, &columns) && rows == askedRows_ &&
      columns == askedColumns_) {
    const ssize_t written = write(STDOUT_FILENO, restoreRequest_.data(), restoreRequest_.size());
    static_cast<void>(written);
  }
}

}  // namespace

int EscapeDelayOf(const char* value) {
  if (value == nullptr) return kDefaultEscapeDelayMs;
  const char* end = value + std::strlen(value);
  int ms = 0;
  const auto [stop, error] = std::from_chars(value, end, ms);
  if (error != std::errc() || stop != end || stop == value || ms < 0) return kDefaultEscapeDelayMs;
  return ms;
}

std::unique_ptr<Backend> MakeTerminalBackend(std::string* problem) {
  auto backend = std::make_unique<TerminalBackend>();
  if (!backend->Open(problem)) return nullptr;
  return backend;
}

void NoteTerminalResized() { resized = 1; }
