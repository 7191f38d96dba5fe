// The combining run.
#include "multiline/combine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/convert.h"
#include "core/dospath.h"
#include "core/line_reader.h"
#include "core/open_shared.h"
#include "core/process.h"
#include "history/history_file.h"
#include "multiline/multiline_config.h"
#include "multiline/output_file.h"

namespace {

constexpr int kEmptyLogWaitMs = 1000;
constexpr std::string_view kLineEnd = "\r\n";

/// Console lines are few, so each is flushed: they stay in order with an error message on
/// standard error.
void ConsoleLine(std::FILE* console, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), console);
  std::fputc('\n', console);
  std::fflush(console);
}

void CopyHistory(const std::string& dosName, CombinedFileWriter* combined) {
  HistoryReader reader;
  reader.OpenForPass(ResolvePath(dosName));
  HistoryRecord record;
  std::uint8_t bytes[kHistoryRecordSize];
  while (reader.Next(&record)) {
    EncodeHistoryRecord(record, bytes);
    combined->Write(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
  }
  reader.Close();
}

/// Copies the log of one line; false when it cannot be opened.
bool CopyLog(const std::string& dosName, CombinedFileWriter* combined) {
  LineReader log;
  if (OpenShared(&log, dosName, kReadDenyNone) != 0) return false;
  if (log.AtEnd()) {
    Delay(kEmptyLogWaitMs);
  } else {
    do {
      combined->Write(log.ReadLine(kCombinedLogLineLength));
      combined->Write(kLineEnd);
    } while (!log.AtEnd());
  }
  log.Close();
  return true;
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
  CombinedFileWriter history;
  history.Open(historyPath, CombinedFileWriter::Mode::kCreate);
  for (int n = 1; n <= lines; ++n) {
    const std::string number = IntText(n);
    ConsoleLine(console, "Combining line " + number + " -> " + c.HistoryFile(n).Str() + " ");
    // What the lines before gave is on disk should this line's file end the run.
    history.Flush();
    CopyHistory(c.HistoryFile(n).Str(), &history);
    CombinedFileWriter log;
    log.Open(logPath,
             n == 1 ? CombinedFileWriter::Mode::kCreate : CombinedFileWriter::Mode::kAppend);
    ConsoleLine(console, "Combining line " + number + " -> " + c.LogFile(n).Str());
    if (!CopyLog(c.LogFile(n).Str(), &log)) ConsoleLine(console, "Dos error !!!");
    log.Close();
  }
  history.Close();
}

void ShowReady(std::FILE* console) {
  ConsoleLine(console, "");
  ConsoleLine(console, "Ready to run DIALFEE");
  ConsoleLine(console, "");
}
