// The ways the process ends: closing messages, standard descriptors, temporary files and
// fatal signals. Whatever really ends a process runs in a child.
#include "core/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "core/file_errors.h"
#include "core/program_messages.h"
#include "core/temporary_files.h"
#include "tests/support/test_support.h"

namespace {

/// A slot of the tests' own, as each owner of a temporary file takes one.
const TemporaryFileSlot kTestTemporary = TakeTemporaryFileSlot();

TEST(ProcessTest, ClosingMessagesNeverCarryControlBytes) {
  struct Case {
    std::string line;
    std::string printed;
  };
  const Case cases[] = {
      {"Netmail could not be written to C:\\FD\\NETMAIL\\",
       "Netmail could not be written to C:\\FD\\NETMAIL\\"},
      {"to \x1b[2J\x1b[31mred", "to \\x1b[2J\\x1b[31mred"},
      {std::string("a\0b\r\n\x7f\x07", 7), "a\\x00b\\x0d\\x0a\\x7f\\x07"},
      {"\xc2\x9b"
       "2J",
       "\\xc2\\x9b2J"},                                              // CSI in its UTF-8 form
      {"M\xc3\xbcller \xc2\xa0\x9a", "M\xc3\xbcller \xc2\xa0\x9a"},  // other bytes as they are
      {"end \xc2", "end \xc2"},
  };
  for (const Case& c : cases) EXPECT_EQ(PrintableLine(c.line), c.printed) << c.line;
}

class ProcessEndTest : public ScreenTest {};

TEST_F(ProcessEndTest, TheEndPrintsMessagesEscapedAndRemovesTemporaryFiles) {
  dir->Write(".FDRESULT.TXT.abc123", "half");
  NoteTemporaryFile(kTestTemporary, dir->path() + "/.FDRESULT.TXT.abc123");
  AddClosingMessage("Netmail could not be written to \x1b[2J");
  testing::internal::CaptureStderr();
  const int status = ExitStatusOf([] { EndProcess(0); });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Netmail could not be written to \\x1b[2J\n");
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(dir->Exists(".FDRESULT.TXT.abc123"));

  testing::internal::CaptureStderr();
  EXPECT_EQ(ExitStatusOf([] { EndWithMessage("input \x1b]0;x\x07 ended", 1); }), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "input \\x1b]0;x\\x07 ended\n");
}

TEST(ProcessTest, TheTestResetForgetsClosingMessages) {
  AddClosingMessage("left by an earlier test");
  ResetProcessStateForTest();
  testing::internal::CaptureStderr();
  EXPECT_EQ(ExitStatusOf([] { EndProcess(0); }), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ResetProcessStateForTest();
}

TEST_F(ProcessEndTest, AnUnexpectedFileErrorNamesTheFileAndTheReasonFirst) {
  AddClosingMessage("a closing line");
  testing::internal::CaptureStderr();
  EXPECT_EQ(ExitStatusOf([] {
              UnexpectedFileError(kReadError, "DIALFEE.SET",
                                  "961 bytes is not a whole number of 74-byte records");
            }),
            kReadError);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "a closing line\n"
            "dialfee: " +
                dir->path() +
                "/DIALFEE.SET: 961 bytes is not a whole number of 74-byte records\n"
                "Runtime error 100\n");
  // A name from a configuration file reaches the terminal escaped; the program's own name.
  SetProgramName("linejoin");
  testing::internal::CaptureStderr();
  EXPECT_EQ(
      ExitStatusOf([] { UnexpectedFileError(kFileNotFound, "\x1b[2JX.HIS", "does not exist"); }),
      kFileNotFound);
  SetProgramName("dialfee");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "linejoin: " + dir->path() + "/\\x1b[2JX.HIS: does not exist\nRuntime error 2\n");
}

TEST(ProcessTest, ClosedStandardDescriptorsOpenOnDevNull) {
  TempDir dir;
  struct stat null {};
  ASSERT_EQ(stat("/dev/null", &null), 0);
  const std::string path = dir.path() + "/file";
  for (const int closed : {0, 1, 2}) {
    const int status = InChild([&] {
      close(closed);
      if (closed == 0) close(2);  // two closed at once
      OpenStandardDescriptors();
      for (int fd = 0; fd <= 2; ++fd) {
        struct stat info {};
        if (fstat(fd, &info) != 0) return 10 + fd;
        if ((fd == closed || (closed == 0 && fd == 2)) && info.st_rdev != null.st_rdev) {
          return 20 + fd;
        }
      }
      // A file opened now gets a descriptor of its own.
      const int file = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
      return file > 2 ? 0 : 30;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "closed " << closed;
  }
}

// Under a file-size limit a write past it raised SIGXFSZ, which ended the process without a
// word; ignored, the write fails with EFBIG and the usual error path follows.
TEST(ProcessTest, AWritePastTheFileSizeLimitFailsInsteadOfKilling) {
  TempDir dir;
  const std::string path = dir.path() + "/big";
  const int status = InChild([&] {
    signal(SIGXFSZ, SIG_DFL);
    IgnoreFileSizeSignal();
    const struct rlimit limit = {100, 100};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string bytes(200, 'x');
    if (write(fd, bytes.data(), 100) != 100) return 11;
    if (write(fd, bytes.data(), 100) != -1) return 12;
    return errno == EFBIG ? 0 : 13;
  });
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

int restorePipe = -1;
void RestoreForTest() {
  const char mark = 'R';
  if (write(restorePipe, &mark, 1) != 1) _exit(99);
}

// For each signal, a child notes a half-written temporary file in every slot and receives the
// signal: the terminal hook runs, the files go, and the process ends as the signal asks.
TEST(ProcessTest, FatalSignalsRestoreTheTerminalAndRemoveTemporaryFiles) {
  TempDir dir;
  struct Case {
    int sig;
    bool chained;  // the former handler takes the signal afterwards
  };
  const Case cases[] = {{SIGINT, false},  {SIGTERM, false}, {SIGHUP, false},
                        {SIGQUIT, false}, {SIGSEGV, true},  {SIGBUS, true},
                        {SIGFPE, true},   {SIGILL, true},   {SIGABRT, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.sig));
    std::string names[kTemporaryFileSlots] = {".dialfee-AbCdEf.tmp", ".DIALFEE.CFG.AbCdEf",
                                              "dialfee.$$$", ".outbound.his.AbCdEf",
                                              ".fd.log.AbCdEf"};
    for (int slot = 5; slot < kTemporaryFileSlots; ++slot) {
      names[slot] = ".slot" + std::to_string(slot) + ".AbCdEf";
    }
    for (const std::string& name : names) dir.Write(name, "half a file");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const int status = InChild([&] {
      close(fds[0]);
      restorePipe = fds[1];
      if (c.chained) {
        // The former handler: a sanitizer's or a debugger's in real runs.
        struct sigaction former {};
        former.sa_handler = [](int) { _exit(77); };
        sigemptyset(&former.sa_mask);
        sigaction(c.sig, &former, nullptr);
      }
      InstallFatalSignalHandlers(RestoreForTest);
      for (int slot = 0; slot < kTemporaryFileSlots; ++slot) {
        NoteTemporaryFile(static_cast<TemporaryFileSlot>(slot), dir.path() + "/" + names[slot]);
      }
      raise(c.sig);
      return 50;  // the signal did not end the process
    });
    close(fds[1]);
    char mark = 0;
    EXPECT_EQ(read(fds[0], &mark, 1), 1);
    close(fds[0]);
    EXPECT_EQ(mark, 'R');
    for (const std::string& name : names) EXPECT_FALSE(dir.Exists(name)) << name;
    if (c.chained) {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 77);
    } else if (c.sig == SIGABRT) {
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), SIGABRT);
    } else {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 128 + c.sig);
    }
  }
}

TEST(ProcessTest, EveryOwnerTakesASlotOfItsOwn) {
  const TemporaryFileSlot next = TakeTemporaryFileSlot();
  EXPECT_GE(kTestTemporary, 0);
  EXPECT_GT(next, kTestTemporary);
  EXPECT_LT(next, kTemporaryFileSlots);
}

// The handlers, now installed at every start, took over a signal the run was started with
// ignored: nohup's SIGHUP ended the run, and a script's background job ended on SIGINT.
TEST(ProcessTest, AnEndSignalIgnoredFromTheStartStaysIgnored) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    const int status = InChild([&] {
      signal(sig, SIG_IGN);
      InstallFatalSignalHandlers(nullptr);
      InstallFatalSignalHandlers(nullptr);  // again, as the screen's start does
      raise(sig);
      return 50;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 50);
  }
}

TEST(ProcessTest, AForgottenTemporaryFileStays) {
  TempDir dir;
  dir.Write("DIALFEE.CFG", "moved into place");
  NoteTemporaryFile(kTestTemporary, dir.path() + "/DIALFEE.CFG");
  ForgetTemporaryFile(kTestTemporary);
  RemoveTemporaryFiles();
  EXPECT_EQ(dir.Read("DIALFEE.CFG"), "moved into place");
}

}  // namespace
