// Running the two programs as a sysop's cron job would: in a folder of their own, at a
// fixed date, with keys (or nothing) on standard input and the output captured.
#pragma once

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string folder;             ///< current directory of the run
  std::vector<std::string> args;  ///< parameters after the program name
  std::string fakeTime;           ///< "YYYY-MM-DD hh:mm:ss" for faketime, empty for now
  std::string input;              ///< bytes on standard input
  int timeoutSeconds = 60;
};

/// Runs program (a path) with the options; standard output and error are captured.
RunResult RunProgram(const std::string& program, const RunOptions& options);
RunResult RunDialfee(const RunOptions& options);
/// Runs program once for each options, every run started before the first is waited for
/// (each captures its output in files of its own); the results in the same order.
std::vector<RunResult> RunAtOnce(const std::string& program, const std::vector<RunOptions>& runs);
RunResult RunLinejoin(const RunOptions& options);

/// A fresh temporary folder for one run, removed afterwards; the test's own current
/// directory stays.
class E2eFolder : public TempDir {
 public:
  E2eFolder() : TempDir(false) {}
  /// Copies the demo data of examples/demo into the folder.
  void CopyDemo() const;
};

bool HaveProgram(const std::string& name);

/// dialfee with the switch word in folder at the faked time when.
RunResult RunDialfeeAt(const E2eFolder& folder, const std::string& word, const std::string& when);
/// The names in the folder's NETMAIL folder, sorted; none when it is missing.
std::vector<std::string> NetmailNames(const E2eFolder& folder);
/// The body of message name in NETMAIL: what follows its PID control line, the closing NUL
/// included; empty without a PID line.
std::string MessageBody(const E2eFolder& folder, const std::string& name);
