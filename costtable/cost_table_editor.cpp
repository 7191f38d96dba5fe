// The cost table viewer and editor. The key loop decodes a key into a command, acts on it
// and redraws the record; records are read one at a time where they lie in the file.
#include "costtable/cost_table_editor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/convert.h"
#include "core/dospath.h"
#include "core/file_errors.h"
#include "core/files.h"
#include "costtable/cost_table_lock.h"
#include "run/run_state.h"
#include "screen/fields.h"
#include "screen/record_browsing.h"
#include "screen/screen.h"
#include "screen/title_frame.h"

namespace {

// Upper limit passed to AskReal for both rates, with 0 as the lower one; its six digits just fill
// the field width of 6 given in the same calls.
constexpr double kHighestRate = 999999;

constexpr int kViewColour = kCyan;       // the view window, its rules and the counter
constexpr int kEditColour = kLightCyan;  // the edit window and its counter
constexpr int kKeyColour = kYellow;
constexpr int kViewLineColour = kLightGrey;
constexpr int kEditLineColour = kWhite;

void ReportMissingTable() {
  MissingFileWindow(" Unable to run Cost Editor ", kCostTableFileName);
  TheRunState().menuPick = kMainConfigure;
}

void OpenViewWindow() {
  OpenWindow(5, 5, 76, 20, kViewColour, kBlack, kDoubleFrame);
  PutCentred(5, kViewColour, kBlack, "  View  ");
}

void DrawViewerScreen() {
  // The fill covers the whole screen and so comes first. The key hint in row 22 lies below the
  // window, whose bottom edge is row 20.
  FillArea(1, 1, kScreenColumns, kScreenRows, kLightGrey, kBlack, cp437::kLightShade);
  const std::string rule = CharRun(kScreenColumns, cp437::kHorizontalSingle);
  PutText(1, 1, kViewColour, kBlack, rule);
  PutText(1, kScreenRows, kViewColour, kBlack, rule);
  PutCentred(3, kBlack, kLightGrey, "Cost file editor");
  OpenViewWindow();
  PutCentred(22, kBlack, kLightGrey, "Press Arrow Up and Down - Esc to Exit");
}

/// The record inside the window; lineColour for the name and rates, counterColour for the
/// rule and the counter on the bottom edge.
void ShowRecord(const CostTableView& view, std::int32_t count, int lineColour, int counterColour) {
  const CostRecord& r = view.record;
  // Clears the inside but not the frame. Without this the help, or the tail of a longer name,
  // would show behind the new record.
  BlankArea(6, 6, 75, 19, kBlack, kBlack);
  PutText(18, 8, kKeyColour, kBlack, std::string("Nodenumber: ").append(r.nodeKey.View()));
  PutText(12, 12, lineColour, kBlack,
          std::string("System name       : ").append(r.systemName.View()));
  PutText(12, 13, lineColour, kBlack, "Day time charge   : " + RealText(r.dayRate, 2));
  PutText(12, 14, lineColour, kBlack, "Night time charge : " + RealText(r.nightRate, 2));
  // The bottom edge lies outside the area blanked above, so the rule is drawn again under the
  // counter. Going from " 10/15 " to " 9/15 " would otherwise leave a blank in column 14.
  PutText(7, 20, counterColour, kBlack, CharRun(20, cp437::kHorizontalDouble));
  PutText(8, 20, counterColour, kBlack,
          " " + IntText(static_cast<long long>(view.position) + 1) + "/" + IntText(count) + " ");
  PutCentred(18, kViewColour, kBlack, "Press \"F4\" key to edit");
}

/// What a key does to the view: F4 edits the record shown; the position stays inside the
/// file, where record 0, the header, is reached by stepping back from the first system.
void Act(CostTableView& view, const BrowseKey& key) {
  if (key.command == BrowseKey::kEdit) EditCostEntry(view);
  const std::int64_t count = view.Count();
  std::int64_t position = MovedTo(key, view.position, count);
  if (position >= count) position = count - 1;
  if (position < 0) position = 0;
  view.position = static_cast<std::int32_t>(position);
}

}  // namespace

CostTableView::~CostTableView() { Close(); }

void CostTableView::Open() {
  Close();
  const std::string path = ResolvePath(kCostTableFileName);
  struct stat info {};
  fd_ = OpenCostTableFile(path, &info);
  path_ = path;
}

void CostTableView::Close() {
  if (fd_ >= 0) ::close(fd_);
  // The -1 makes a second Close do nothing, as when the destructor follows an explicit one.
  fd_ = -1;
}

std::int32_t CostTableView::Count() const {
  struct stat info {};
  if (fstat(fd_, &info) != 0) CostTableFileError(errno, kFileNotOpen, path_, "cannot be read");
  return static_cast<std::int32_t>(info.st_size / static_cast<off_t>(kCostRecordSize));
}

void CostTableView::ReadRecord() {
  std::uint8_t bytes[kCostRecordSize];
  const off_t at = static_cast<off_t>(position) * static_cast<off_t>(kCostRecordSize);
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::pread(fd_, bytes + got, sizeof bytes - got, at + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) CostTableFileError(errno, kReadError, path_, "cannot be read");
    if (n == 0) UnexpectedFileError(kReadError, path_, "ends before the record shown");
    got += static_cast<std::size_t>(n);
  }
  DecodeCostRecord(bytes, &record);
}

void CostTableViewer() {
  if (!FileExists(kCostTableFileName)) {
    ReportMissingTable();
    return;
  }
  CursorOn();
  CostTableView view;
  view.Open();
  view.position = 0;
  // F4 before any record is shown edits the record the counter then shows, record 0.
  if (view.Count() > 0) view.ReadRecord();
  DrawViewerScreen();
  DrawBrowseHelp(kViewColour, true);
  for (;;) {
    const BrowseKey key = ReadBrowseKey();
    if (key.command == BrowseKey::kLeave) break;
    if (key.command == BrowseKey::kIgnore) continue;
    // A table without records has nothing to show or edit.
    if (view.Count() == 0) continue;
    Act(view, key);
    view.ReadRecord();
    ShowRecord(view, view.Count(), kViewLineColour, kViewColour);
    WaitForKey();
  }
  CloseWindow();
}

void EditCostEntry(CostTableView& view) {
  CloseWindow();
  OpenWindow(5, 5, 76, 20, kEditColour, kBlack, kDoubleFrame);
  PutCentred(5, kEditColour, kBlack, "  E d i t  ");
  BlankArea(6, 6, 75, 19, kBlack, kBlack);
  ShowRecord(view, view.Count(), kEditLineColour, kEditColour);

  CostRecord edited = view.record;
  std::string name = edited.systemName.Str();
  AskText(32, 12, 30, "", &name);
  edited.systemName = name;
  BlankArea(32, 12, 72, 12, kEditLineColour, kBlack);
  PutText(32, 12, kEditLineColour, kBlack, edited.systemName.View());
  AskReal(32, 13, 6, "", 0, kHighestRate, &edited.dayRate);
  BlankArea(32, 13, 40, 13, kEditLineColour, kBlack);
  PutText(32, 13, kEditLineColour, kBlack, RealText(edited.dayRate, 2));
  AskReal(32, 14, 6, "", 0, kHighestRate, &edited.nightRate);
  BlankArea(32, 14, 40, 14, kEditLineColour, kBlack);
  PutText(32, 14, kEditLineColour, kBlack, RealText(edited.nightRate, 2));

  bool save = false;
  AskYesNo(22, 18, "Save result in DIALFEE.SET?       ", &save);
  while (save) {
    view.Close();
    const bool saved = RewriteCostTable(edited);
    view.Open();
    if (saved) break;
    // Another run kept the table all the time waited: the values typed stay on screen and
    // the save can be asked for again.
    PutCentred(16, kYellow, kBlack, "DIALFEE.SET is in use by another run; not saved yet");
    save = false;
    AskYesNo(22, 18, "Save result in DIALFEE.SET?       ", &save);
  }
  CloseWindow();
  OpenViewWindow();
}

bool RewriteCostTable(const CostRecord& edited, const std::function<void()>& beforeReplace) {
  const auto change = [&](CostRecord* record) {
    if (record->nodeKey != edited.nodeKey) return false;
    CostRecord changed = edited;
    changed.nodeKey = record->nodeKey;
    *record = changed;
    return true;
  };
  const CostTableLock lock(kCostTableSaveWaitMs);
  if (!lock.mayChange()) return false;
  return ReplaceCostTable(change, {}, false, beforeReplace);  // shares the lock held
}
