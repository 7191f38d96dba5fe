// The line before "Runtime error N": it names the file and says what is wrong with it, and
// "Runtime error N" and the status stay as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "tests/e2e/reliability_support.h"
#include "tests/support/record_fixtures.h"

namespace {

using fixtures::Call;
using fixtures::ConfigText;
using fixtures::CostTableBytes;
using fixtures::HistoryBytes;
using fixtures::LogLine;
using fixtures::System;

// Runs NOSCREEN over a sound set of files in which one thing is spoiled, and compares the whole of
// standard error and the exit status. Each case gets a fresh folder, where the good files are
// written first, then spoil damages one of them, and only then the run starts. The expected text
// is put together from the folder, the case's own message and its status, as the same number
// stands in "Runtime error N" and in the exit status.
TEST(ErrorLinesTest, TheFileAndTheReasonComeBeforeTheRuntimeError) {
  const std::string history = HistoryBytes(
      {Call(5, 3, 1998, 12, 0, 2, 236, 100, 50), Call(5, 3, 1998, 13, 0, 2, 236, 100, 50)});
  const std::string table = CostTableBytes({System("2:236/100.0", 2.00, 1.00)});
  struct Case {
    const char* what;
    std::function<void(const E2eFolder&)> spoil;
    rlim_t fileSizeLimit;
    std::string err;  ///< after "dialfee: " and the folder
    int status;
  };
  // The sizes miss a record boundary: 961 is one byte short of 13 * 74 = 962, and 150 is one
  // 102-byte record and 48 bytes of the next.
  const Case cases[] = {
      {"a cut table", [&](const E2eFolder& f) { f.Write("DIALFEE.SET", std::string(961, '\0')); },
       RLIM_INFINITY, "/DIALFEE.SET: 961 bytes is not a whole number of 74-byte records\n", 100},
      {"a cut history",
       [&](const E2eFolder& f) { f.Write("OUTBOUND.HIS", history.substr(0, 150)); }, RLIM_INFINITY,
       "/OUTBOUND.HIS: 150 bytes is not a whole number of 102-byte records\n", 100},
      {"an empty history", [](const E2eFolder& f) { f.Write("OUTBOUND.HIS", ""); }, RLIM_INFINITY,
       "/OUTBOUND.HIS: is empty\n", 100},
      {"a FIFO for the log",
       [](const E2eFolder& f) {
         // mkfifo fails if the name exists, so the good log has to go first.
         unlink((f.path() + "/FD.LOG").c_str());
         mkfifo((f.path() + "/FD.LOG").c_str(), 0600);
       },
       RLIM_INFINITY, "/FD.LOG: is a FIFO, not a file\n", 5},
      {"a folder for the history",
       [](const E2eFolder& f) {
         // mkdir needs the name to be free as well.
         unlink((f.path() + "/OUTBOUND.HIS").c_str());
         mkdir((f.path() + "/OUTBOUND.HIS").c_str(), 0755);
       },
       RLIM_INFINITY, "/OUTBOUND.HIS: is a folder, not a file\n", 5},
      {"a full disk for the results", [](const E2eFolder&) {}, 512,
       "/FDRESULT.TXT: cannot be written: File too large\n", 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    E2eFolder folder;
    folder.Write("DIALFEE.CFG", ConfigText());
    folder.Write("DIALFEE.SET", table);
    folder.Write("OUTBOUND.HIS", history);
    folder.Write("FD.LOG", LogLine("CONNECT 28800/ARQ") + LogLine("BUSY"));
    c.spoil(folder);
    reliability::Launch launch;
    launch.folder = folder.path();
    launch.args = {"NOSCREEN"};
    // Limits only the launched run; the files above were written by the test itself. With 512
    // bytes the results no longer fit, while reading is not affected.
    launch.fileSizeLimit = c.fileSizeLimit;
    const RunResult r = reliability::RunToEnd(launch);
    EXPECT_EQ(r.status, c.status);
    // The file as an absolute path, whatever the folder the run was started in.
    EXPECT_EQ(r.err, "dialfee: " + folder.path() + c.err + "Runtime error " +
                         std::to_string(c.status) + "\n");
  }
}

}  // namespace
