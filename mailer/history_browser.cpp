// The history browser. The loop reads a key, moves the position, and reads and draws the
// one record at the position; the file is never read further than that record.
#include "mailer/history_browser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "core/convert.h"
#include "core/dospath.h"
#include "core/file_errors.h"
#include "core/files.h"
#include "core/program_messages.h"
#include "mailer/history.h"
#include "run/run_state.h"
#include "screen/record_browsing.h"
#include "screen/screen.h"
#include "screen/title_frame.h"

namespace {

/// The open history file; closed however the browser ends.
class OpenHistory {
 public:
  explicit OpenHistory(const std::string& path) : path_(path) {
    // Only a regular file is read: a directory, a FIFO or a device is access denied.
    if (const int code = OpenRegularFile(path, O_RDONLY, &fd_); code != 0) {
      UnexpectedFileError(code, path, OpenFailureReason(path, code));
    }
  }
  ~OpenHistory() { ::close(fd_); }
  // The object owns its descriptor; a copy would close the same one a second time.
  OpenHistory(const OpenHistory&) = delete;
  OpenHistory& operator=(const OpenHistory&) = delete;

  /// Whole records in the file now.
  std::int64_t RecordCount() const {
    struct stat info {};
    if (fstat(fd_, &info) != 0) {
      UnexpectedFileError(kReadError, path_, "cannot be read: " + ErrnoText(errno));
    }
    // The division drops an incomplete record at the end: 250 bytes count as 2 records.
    return static_cast<std::int64_t>(info.st_size) / static_cast<std::int64_t>(kHistoryRecordSize);
  }
  void Read(std::int64_t index, HistoryRecord* record) const {
    // An empty file leaves no position to read.
    if (index < 0) UnexpectedFileError(kReadError, path_, RecordCountReason(0, kHistoryRecordSize));
    if (const int code = ReadHistoryRecord(fd_, index, record); code != 0) {
      UnexpectedFileError(code, path_,
                          code == kReadError ? "ends in a partial record" : "cannot be read");
    }
  }

 private:
  std::string path_;
  int fd_ = -1;
};

void DrawBrowser() {
  FillArea(1, 1, kScreenColumns, kScreenRows, kLightGrey, kBlack, cp437::kLightShade);
  PutText(1, 1, kYellow, kBlack, CharRun(kScreenColumns, cp437::kHorizontalSingle));
  PutText(1, 25, kYellow, kBlack, CharRun(kScreenColumns, cp437::kHorizontalSingle));
  PutCentred(1, kYellow, kBlack, "  \"OUTBOUND.HIS\" BROWSER  ");
  OpenWindow(5, 5, 76, 20, kYellow, kBlack, kDoubleFrame);
  PutCentred(22, kBlack, kLightGrey, "Press Arrow Up and Down - Esc to Exit");
  DrawBrowseHelp(kYellow, false);
}

/// Record 0 stays hidden unless it is the file's only record; an empty file gives -1.
std::int64_t Clamped(std::int64_t position, std::int64_t recordCount) {
  // The lower bound must come first, so that the upper one has the last word. With one record, 0
  // becomes 1 and then 0; with none, 1 becomes -1, which Read reports. In the other order a
  // single-record file would give 1, past its end.
  if (position <= 0) position = 1;
  if (position >= recordCount) position = recordCount - 1;
  return position;
}

void Label(int x, int y, std::string_view text) { PutText(x, y, kBrown, kBlack, text); }
void Value(int x, int y, std::string_view text) { PutText(x, y, kLightGrey, kBlack, text); }

void DrawRecord(const HistoryRecord& r, std::int64_t position, std::int64_t recordCount) {
  // Clears the inside of the window but not its frame, so neither the help nor a longer text of
  // the previous record shows through.
  BlankArea(6, 6, 75, 19, kBlack, kBlack);
  PutCentred(6, kWhite, kBlack, "S t a t i s t i c");
  PutText(6, 7, kYellow, kBlack, CharRun(70, cp437::kHorizontalSingle));
  Label(7, 9, "Name of system ...... ");
  Value(29, 9, r.systemName);
  Label(7, 10, "Location ............ ");
  Value(29, 10, r.location);
  Label(7, 11, "Node number ......... ");
  Value(29, 11, NodeKey(r));
  Label(10, 14, "Seconds spent online . ");
  Value(33, 14, IntText(r.secondsOnline));
  Label(54, 14, "Date: ");
  Value(60, 14, ShortDateText(r));
  Label(10, 15, "Received bytes ....... ");
  Value(33, 15, IntText(r.receivedBytes));
  Label(54, 15, "Time: ");
  // Neither number is padded: five past nine shows as 9:5.
  Value(60, 15, IntText(r.hour) + ":" + IntText(r.minute));
  Label(10, 16, "Sent bytes ........... ");
  Value(33, 16, IntText(r.sentBytes));
  Label(10, 18, "Task number .......... ");
  Value(33, 18, IntText(r.taskNumber));
  // The frame line is restored first because the counter can get shorter: going from " 10/100 " to
  // " 9/100 " would otherwise leave a stray blank.
  PutText(7, 20, kYellow, kBlack, CharRun(20, cp437::kHorizontalDouble));
  PutText(8, 20, kYellow, kBlack, " " + IntText(position + 1) + "/" + IntText(recordCount) + " ");
}

}  // namespace

void BrowseHistory() {
  RunState& state = TheRunState();
  state.analyserPick = kAnalyserBrowser;
  const std::string name = HistoryFileName();
  if (!FileExists(name)) {
    state.menuPick = kMainConfigure;
    MissingFileWindow(" Unable to run Browser ", name);
    return;
  }
  state.menuPick = kMainExit;
  const OpenHistory file(HistoryFilePath());
  DrawBrowser();

  std::int64_t position = 0;
  HistoryRecord record;
  for (;;) {
    const BrowseKey key = ReadBrowseKey();
    if (key.command == BrowseKey::kLeave) break;
    if (key.command == BrowseKey::kIgnore) continue;
    // F4 edits nothing here: the record is shown again, as after any other extended key.
    const std::int64_t recordCount = file.RecordCount();
    position = Clamped(MovedTo(key, position, recordCount), recordCount);
    file.Read(position, &record);
    DrawRecord(record, position, recordCount);
  }
  CloseWindow();
}
