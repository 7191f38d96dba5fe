// The combining run.
#include "multiline/combine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/convert.h"
#include "core/dospath.h"
#include "core/file_errors.h"
#include "core/files.h"
#include "core/line_reader.h"
#include "core/open_shared.h"
#include "core/process.h"
#include "core/program_messages.h"
#include "core/temporary_files.h"
#include "history/history_file.h"
#include "multiline/history_merge.h"
#include "multiline/multiline_config.h"
#include "multiline/output_file.h"

namespace {

const TemporaryFileSlot kCombinedHistoryTemporary = TakeTemporaryFileSlot();
const TemporaryFileSlot kCombinedLogTemporary = TakeTemporaryFileSlot();

constexpr int kEmptyLogWaitMs = 1000;
constexpr std::string_view kLineEnd = "\r\n";

/// Console lines are few, so each is flushed: they stay in order with an error message on
/// standard error.
void ConsoleLine(std::FILE* console, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), console);
  std::fputc('\n', console);
  std::fflush(console);
}

/// Copies the log of one line; 0, or the DOS code of an open that failed. A log that is not
/// a regular file fails as access denied, so a run never waits on a FIFO nor reads a device.
int CopyLog(const std::string& dosName, CombinedFileWriter* combined) {
  LineReader log;
  if (const int code = OpenShared(&log, dosName, kReadDenyNone, NotAFile::kIsRefused); code != 0) {
    return code;
  }
  if (log.AtEnd()) {
    Delay(kEmptyLogWaitMs);
  } else {
    do {
      combined->Write(log.ReadLine(kCombinedLogLineLength));
      combined->Write(kLineEnd);
    } while (!log.AtEnd());
  }
  log.Close();
  return 0;
}

/// The line on standard error for line n's log, which could not be opened with code: the
/// console has only "Dos error !!!", which a cron job discards.
void SayLogLeftOut(const std::string& dosName, int n, int code) {
  const std::string path = ResolvePath(dosName);
  const std::string shown = AbsolutePath(path);
  const std::string why =
      code == kFileNotFound ? "no such file"
      : code == kPathNotFound
          ? "no such file; no folder " + std::filesystem::path(shown).parent_path().string()
          : OpenFailureReason(path, code);
  AddClosingMessage(
      ProgramMessage(shown + ": " + why + "; line " + IntText(n) + "'s log left out"));
}

/// True when both POSIX paths name one file that exists (the same device and inode, so a
/// link or a name in another letter case counts too).
bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

/// A line's own file that is also a combined file would be emptied before it is read, so
/// the mailer's history or log would be lost: nothing is combined then.
void RefuseLineFilesInTheFakeDirectory(const MultilineConfig& c, int lines,
                                       const std::string& historyPath, const std::string& logPath) {
  for (int n = 1; n <= lines; ++n) {
    for (const std::string& name : {c.HistoryFile(n).Str(), c.LogFile(n).Str()}) {
      const std::string path = ResolvePath(name);
      if (SameFile(path, historyPath) || SameFile(path, logPath)) {
        EndWithMessage(ProgramMessage(name + " of line " + IntText(n) +
                                      " is a combined file of the fake directory; nothing "
                                      "was combined"),
                       1);
      }
    }
  }
}

}  // namespace

void CombineLines(std::FILE* console) {
  const MultilineConfig& c = TheMultilineConfig();
  ConsoleLine(console, std::string("DIALFEE Multiline Utility, version ") + kMultilineVersionText);
  ConsoleLine(console, std::string(65, '-'));
  const std::string fakeDir = c.fakeDir.Str();
  const std::string historyPath = ResolvePath(fakeDir + "outbound.his");
  const std::string logPath = ResolvePath(fakeDir + "fd.log");
  const int lines = std::min<int>(c.lineCount, kMaxLines);
  RefuseLineFilesInTheFakeDirectory(c, lines, historyPath, logPath);
  // Both files are built beside the pair in place and replace it only once every line has
  // been combined, so a run that ends early leaves the former pair whole. Without lines the
  // log is not touched.
  CombinedFileWriter history;
  history.Open(historyPath, kCombinedHistoryTemporary);
  CombinedFileWriter log;
  if (lines > 0) log.Open(logPath, kCombinedLogTemporary);
  // Each line's history is opened at its console line, and all are joined in time order
  // once every line has been named; the logs are appended line after line.
  HistoryMerge histories;
  for (int n = 1; n <= lines; ++n) {
    const std::string number = IntText(n);
    ConsoleLine(console, "Combining line " + number + " -> " + c.HistoryFile(n).Str() + " ");
    histories.Add(ResolvePath(c.HistoryFile(n).Str()));
    ConsoleLine(console, "Combining line " + number + " -> " + c.LogFile(n).Str());
    if (const int code = CopyLog(c.LogFile(n).Str(), &log); code != 0) {
      ConsoleLine(console, "Dos error !!!");
      SayLogLeftOut(c.LogFile(n).Str(), n, code);
    }
  }
  histories.WriteTo(&history);
  history.Finish();
  if (lines > 0) log.Finish();
  InstallCombinedFiles(&history, lines > 0 ? &log : nullptr);
}

void ShowReady(std::FILE* console) {
  ConsoleLine(console, "");
  ConsoleLine(console, "Ready to run DIALFEE");
  ConsoleLine(console, "");
}
