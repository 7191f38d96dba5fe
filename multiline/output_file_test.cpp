// The renames of the two combined files: a signal that arrives between them waits until both
// are in place, and the files replaced are still held while the second is renamed.
#include "multiline/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/process.h"
#include "core/temporary_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_support.h"

namespace {

/// Slots of the tests' own, as LINEJOIN takes two.
const TemporaryFileSlot kHistoryTemporary = TakeTemporaryFileSlot();
const TemporaryFileSlot kLogTemporary = TakeTemporaryFileSlot();

/// Whether the process holds open the file that had the device and inode of former, which no
/// name has any more.
bool HoldsUnlinked(const struct stat& former) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    struct stat held {};
    if (::stat(entry.path().c_str(), &held) != 0) continue;
    if (held.st_dev == former.st_dev && held.st_ino == former.st_ino && held.st_nlink == 0) {
      return true;
    }
  }
  return false;
}

// A signal between the two renames ended the run at once: a new history beside the former
// log. Now it acts once the log is in place too, and the run still ends as the signal asks.
TEST(CombinedFilesTest, ASignalBetweenTheRenamesActsOnceBothAreInPlace) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir dir;
    const std::string historyPath = dir.path() + "/outbound.his";
    const std::string logPath = dir.path() + "/fd.log";
    dir.Write("outbound.his", std::string(102 * 3, 'o'));
    dir.Write("fd.log", "former\r\n");
    struct stat formerHistory {};
    ASSERT_EQ(::stat(historyPath.c_str(), &formerHistory), 0);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const int status = InChild([&] {
      close(fds[0]);
      ResetProcessStateForTest();
      InstallFatalSignalHandlers(nullptr);
      CombinedFileWriter history;
      history.Open(historyPath, kHistoryTemporary);
      history.Write(std::string(102 * 5, 'n'));
      CombinedFileWriter log;
      log.Open(logPath, kLogTemporary);
      log.Write("combined\r\n");
      history.Finish();
      log.Finish();
      // Between the two renames: the former history has lost its name and is still held,
      // so its blocks wait.
      int renames = 0;
      TestOs().files.rename = [&](const char* from, const char* to) {
        const int renamed = ::rename(from, to);
        if (++renames == 1) {
          const char mark = HoldsUnlinked(formerHistory) ? 'H' : 'F';
          if (write(fds[1], &mark, 1) != 1) _exit(98);
          raise(sig);
        }
        return renamed;
      };
      InstallCombinedFiles(&history, &log);
      return 50;  // the signal did not end the process
    });
    close(fds[1]);
    char mark = 0;
    EXPECT_EQ(read(fds[0], &mark, 1), 1);
    close(fds[0]);
    EXPECT_EQ(mark, 'H');
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
    EXPECT_EQ(dir.Read("outbound.his"), std::string(102 * 5, 'n'));
    EXPECT_EQ(dir.Read("fd.log"), "combined\r\n");
    EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"fd.log", "outbound.his"}));
  }
}

}  // namespace
