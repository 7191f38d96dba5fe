// DIALFEE.CML: writing and reading the 44 lines, and the defaults.
#include "multiline/multiline_config.h"

#include <string_view>

#include "core/convert.h"
#include "core/dospath.h"
#include "core/file_errors.h"
#include "core/files.h"
#include "core/line_reader.h"
#include "core/new_files.h"
#include "core/process.h"
#include "core/program_messages.h"

namespace {

/// Every line from the third starts with a label of this many characters.
constexpr std::size_t kLabelLength = 20;
/// Longer lines are read as their first 255 characters, as the labels and values need.
constexpr std::size_t kMaxLineLength = 255;

constexpr std::string_view kLineEnd = "\r\n";

std::string LineLabel(std::string_view kind, int n) {
  return std::string(kind) + " for line " + IntText(n) + (n <= 9 ? " :" : ":");
}

std::string_view ValueOf(std::string_view line) {
  return line.size() > kLabelLength ? line.substr(kLabelLength) : std::string_view();
}

}  // namespace

MultilineConfig& TheMultilineConfig() {
  static MultilineConfig config;
  return config;
}

void ResetMultilineConfig() {
  MultilineConfig& c = TheMultilineConfig();
  c.fakeDir = "n/a";
  for (MultilinePath& path : c.logFiles) path = "n/a";
  for (MultilinePath& path : c.historyFiles) path = "n/a";
  c.lineCount = 1;
}

std::string MultilineConfigText(const MultilineConfig& c) {
  std::string text = "DIALFEE multiline utility, version: ";
  text.append(kMultilineVersionText).append(kLineEnd);
  text.append(49, '-').append(kLineEnd);
  for (int n = 1; n <= kMaxLines; ++n) {
    text.append(LineLabel("Logfile", n)).append(c.LogFile(n).View()).append(kLineEnd);
  }
  for (int n = 1; n <= kMaxLines; ++n) {
    text.append(LineLabel("Hisfile", n)).append(c.HistoryFile(n).View()).append(kLineEnd);
  }
  text.append("Number of lines    :").append(IntText(c.lineCount)).append(kLineEnd);
  text.append("Fake paths         :").append(c.fakeDir.View()).append(kLineEnd);
  return text;
}

void SaveMultilineConfig() {
  const std::string path = ResolvePath(kMultilineConfigFileName);
  const int code = ReplaceFileAtomically(path, MultilineConfigText(TheMultilineConfig()));
  if (code != 0) UnexpectedFileError(code, path, "cannot be written: " + ErrnoText(errno));
}

bool MultilineConfigExists() { return FileExists(kMultilineConfigFileName); }

void LoadMultilineConfig() {
  ResetMultilineConfig();
  LineReader file;
  const std::string path = ResolvePath(kMultilineConfigFileName);
  if (const int code = file.Open(path); code != 0) {
    UnexpectedFileError(code, path, OpenFailureReason(path, code));
  }
  // The heading and the rule are skipped unread: there is no version check.
  file.ReadLine(kMaxLineLength);
  file.ReadLine(kMaxLineLength);
  MultilineConfig& c = TheMultilineConfig();
  // A line missing at the end of a short file reads as empty.
  for (MultilinePath& path : c.logFiles) path = ValueOf(file.ReadLine(kMaxLineLength));
  for (MultilinePath& path : c.historyFiles) path = ValueOf(file.ReadLine(kMaxLineLength));
  const int lines = TextInt(ValueOf(file.ReadLine(kMaxLineLength)).substr(0, 3)) & 0xFF;
  if (lines > kMaxLines) {
    AddClosingMessage(std::string(kMultilineConfigFileName) + " gives " + IntText(lines) +
                      " lines; only lines 1 to " + IntText(kMaxLines) + " are used");
  }
  c.lineCount = static_cast<std::uint8_t>(lines > kMaxLines ? kMaxLines : lines);
  c.fakeDir = ValueOf(file.ReadLine(kMaxLineLength));
  file.Close();
}
