// Atomic replacement and whole creation of files, with unnamed and named temporaries.
#include "core/new_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/dospath.h"
#include "core/process.h"
#include "tests/support/test_support.h"

namespace {

std::vector<std::string> Names(const std::string& dir) { return FolderNames(dir); }

/// Runs body in a child process with the given file-size limit (SIGXFSZ ignored, so a write
/// past it fails as on a full disk); returns the wait status.
int InChildWithFileSizeLimit(const std::function<int()>& body,
                             rlim_t fileSizeLimit = RLIM_INFINITY) {
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit = {fileSizeLimit, fileSizeLimit};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// Both kinds of temporary file: unnamed where the file system has them, named elsewhere.
class ReplaceFileTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ResetProcessStateForTest();
    TestOs().files.unnamedFiles = GetParam();
    if (GetParam()) {
      const int fd = OpenUnnamedFile(std::filesystem::temp_directory_path().string(), 0600);
      if (fd < 0) GTEST_SKIP() << "the temporary folder's file system has no unnamed files";
      close(fd);
    }
  }
  void TearDown() override { ResetProcessStateForTest(); }
};

INSTANTIATE_TEST_SUITE_P(Temporaries, ReplaceFileTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Unnamed" : "Named"; });

TEST_P(ReplaceFileTest, ReplacesContentsAndLeavesNoTemporary) {
  TempDir dir;
  dir.Write("DIALFEE.CFG", "old");
  chmod((dir.path() + "/DIALFEE.CFG").c_str(), 0640);
  EXPECT_EQ(ReplaceFileAtomically(dir.path() + "/DIALFEE.CFG", "new contents"), 0);
  EXPECT_EQ(dir.Read("DIALFEE.CFG"), "new contents");
  struct stat info {};
  stat((dir.path() + "/DIALFEE.CFG").c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  std::vector<FoundFile> files;
  int error = 0;
  ASSERT_TRUE(FindFiles(dir.path(), "*", &files, &error));
  EXPECT_EQ(files.size(), 1u);
  EXPECT_EQ(ReplaceFileAtomically(dir.path() + "/nodir/X", "x"), 3);
  // A new file in the current directory gets the mode of any new file.
  EXPECT_EQ(ReplaceFileAtomically("FDRESULT.TXT", "results"), 0);
  stat("FDRESULT.TXT", &info);
  EXPECT_EQ(info.st_mode & 0777, NewFileMode());
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"DIALFEE.CFG", "FDRESULT.TXT"}));
}

TEST_P(ReplaceFileTest, WhatReplacesADeviceGetsTheUsualModeNotTheDevices) {
  // FDRESULT.TXT linked to /dev/null: the new file must not take the device's mode, which
  // would leave a world-writable file in the folder.
  TempDir dir;
  const std::string toDevice = dir.path() + "/FDRESULT.TXT";
  ASSERT_EQ(symlink("/dev/null", toDevice.c_str()), 0);
  EXPECT_EQ(ReplaceFileAtomically(toDevice, "results"), 0);
  struct stat info {};
  ASSERT_EQ(lstat(toDevice.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, NewFileMode());
  EXPECT_EQ(dir.Read("FDRESULT.TXT"), "results");
}

// A link at one of the program's own files is the sysop's choice (one file kept for several
// folders): the replacement is written beside the link's final target and renamed over it,
// so the link stays, the target keeps its mode, and its leftovers are swept there. A
// dangling link gets its target made; a file with other hard links is replaced with a line.
TEST_P(ReplaceFileTest, ALinkStaysAndItsFinalTargetIsReplaced) {
  TempDir dir;
  TempDir shared;
  SetOwnFileNames({"DIALFEE.CFG"});
  shared.Write("real.CFG", "old");
  chmod((shared.path() + "/real.CFG").c_str(), 0640);
  shared.Write(".real.CFG.ab12CD", "a leftover");
  AgeFile(shared.path() + "/.real.CFG.ab12CD", 11 * 60);
  // A relative link to a relative link: each target is taken from its link's folder.
  ASSERT_EQ(symlink("real.CFG", (shared.path() + "/via").c_str()), 0);
  const std::string relative =
      std::filesystem::relative(shared.path() + "/via", dir.path()).string();
  ASSERT_EQ(symlink(relative.c_str(), (dir.path() + "/DIALFEE.CFG").c_str()), 0);
  const std::string link = dir.path() + "/DIALFEE.CFG";
  EXPECT_TRUE(std::filesystem::equivalent(FinalTarget(link), shared.path() + "/real.CFG"));
  EXPECT_EQ(ReplaceFileAtomically(link, "new"), 0);
  struct stat info {};
  ASSERT_EQ(lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(shared.Read("real.CFG"), "new");
  ASSERT_EQ(stat((shared.path() + "/real.CFG").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(Names(shared.path()), (std::vector<std::string>{"real.CFG", "via"}));
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"DIALFEE.CFG"}));
  EXPECT_TRUE(TakeClosingMessages().empty());

  // Dangling: the file is made at the target, by either writer.
  ASSERT_EQ(symlink((shared.path() + "/made.CW").c_str(), (dir.path() + "/DIALFEE.CW").c_str()), 0);
  EXPECT_EQ(ReplaceFileAtomically(dir.path() + "/DIALFEE.CW", "memory"), 0);
  EXPECT_EQ(shared.Read("made.CW"), "memory");
  ASSERT_EQ(symlink((shared.path() + "/made.SET").c_str(), (dir.path() + "/DIALFEE.SET").c_str()),
            0);
  EXPECT_EQ(CreateFileWhole(dir.path() + "/DIALFEE.SET", "header"), 0);
  EXPECT_EQ(shared.Read("made.SET"), "header");
  ASSERT_EQ(lstat((dir.path() + "/DIALFEE.SET").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));

  // Links that loop are replaced as before.
  ASSERT_EQ(symlink("loop", (dir.path() + "/loop").c_str()), 0);
  EXPECT_EQ(ReplaceFileAtomically(dir.path() + "/loop", "x"), 0);
  EXPECT_EQ(dir.Read("loop"), "x");

  // A second hard link keeps the old content, and one line says so.
  dir.Write("FDRESULT.TXT", "old results");
  ASSERT_EQ(::link((dir.path() + "/FDRESULT.TXT").c_str(), (dir.path() + "/copy.txt").c_str()), 0);
  EXPECT_EQ(ReplaceFileAtomically(dir.path() + "/FDRESULT.TXT", "new results"), 0);
  EXPECT_EQ(dir.Read("FDRESULT.TXT"), "new results");
  EXPECT_EQ(dir.Read("copy.txt"), "old results");
  const std::vector<std::string> lines = TakeClosingMessages();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(dir.path() + "/FDRESULT.TXT has 1 other name (hard links); it keeps "
                                       "the old content"),
            std::string::npos)
      << lines[0];
}

TEST_P(ReplaceFileTest, AFailedWriteKeepsTheOldFileAndLeavesNothingElse) {
  static int failWith = 0;
  for (const int err : {EIO, ENOSPC, EFBIG, EDQUOT}) {
    SCOPED_TRACE(std::strerror(err));
    TempDir dir;
    dir.Write("DIALFEE.CFG", "old");
    failWith = err;
    TestOs().files.write = [](int, const void*, std::size_t) -> ssize_t {
      errno = failWith;
      return -1;
    };
    EXPECT_EQ(ReplaceFileAtomically(dir.path() + "/DIALFEE.CFG", "new contents"), 101);
    TestOs().files.write = nullptr;
    EXPECT_EQ(dir.Read("DIALFEE.CFG"), "old");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"DIALFEE.CFG"});
  }
}

// The real thing: a file-size limit stops the write half-way, as a full disk does.
TEST_P(ReplaceFileTest, AFileSizeLimitKeepsTheOldFile) {
  TempDir dir;
  dir.Write("DIALFEE.CFG", "old");
  const std::string path = dir.path() + "/DIALFEE.CFG";
  const int status = InChildWithFileSizeLimit(
      [&] { return ReplaceFileAtomically(path, std::string(5000, 'x')); }, 1000);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101);
  EXPECT_EQ(dir.Read("DIALFEE.CFG"), "old");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"DIALFEE.CFG"});
}

TEST_P(ReplaceFileTest, ANewFileIsCreatedWholeOrNotAtAll) {
  TempDir dir;
  const std::string path = dir.path() + "/DIALFEE.SET";
  // A file-size limit stops the write half-way: neither the file nor a temporary is left.
  for (const rlim_t room : {rlim_t{0}, rlim_t{30}}) {
    const int status =
        InChildWithFileSizeLimit([&] { return CreateFileWhole(path, std::string(74, 'h')); }, room);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 101);
    EXPECT_TRUE(Names(dir.path()).empty());
  }
  EXPECT_EQ(CreateFileWhole(path, std::string(74, 'h')), 0);
  EXPECT_EQ(dir.Read("DIALFEE.SET"), std::string(74, 'h'));
  struct stat info {};
  stat(path.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, NewFileMode());
  // A file that another program created meanwhile stands as it is.
  dir.Write("DIALFEE.SET", "made by another run");
  EXPECT_EQ(CreateFileWhole(path, std::string(74, 'h')), 0);
  EXPECT_EQ(dir.Read("DIALFEE.SET"), "made by another run");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"DIALFEE.SET"});
  EXPECT_EQ(CreateFileWhole(dir.path() + "/nodir/DIALFEE.SET", "x"), 3);
}

// FAT and CIFS folders refuse modes: the file is written all the same.
TEST_P(ReplaceFileTest, ARefusedModeDoesNotFailTheWrite) {
  TempDir dir;
  dir.Write("FDRESULT.TXT", "old");
  TestOs().files.setMode = [](int, mode_t) {
    errno = EPERM;
    return -1;
  };
  EXPECT_EQ(ReplaceFileAtomically(dir.path() + "/FDRESULT.TXT", "new"), 0);
  EXPECT_EQ(ReplaceFileAtomically(dir.path() + "/DIALFEE.CFG", "created"), 0);
  TestOs().files.setMode = nullptr;
  EXPECT_EQ(dir.Read("FDRESULT.TXT"), "new");
  EXPECT_EQ(dir.Read("DIALFEE.CFG"), "created");
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"DIALFEE.CFG", "FDRESULT.TXT"}));
}

// Complete temporaries that kill -9 left between their naming and the rename are removed by
// the next write into the folder, of whichever of the program's own files, once they are
// more than 10 minutes old; a run writing now is never robbed of its own.
TEST_P(ReplaceFileTest, TheNextWriteRemovesOldLeftoversOfTheProgramsOwnFiles) {
  TempDir dir;
  const std::vector<std::string> removed = {".FDRESULT.TXT.ab12CD", ".DIALFEE.CFG.Xy9z00",
                                            ".dialfee.cfg.q1w2e3"};
  const std::vector<std::string> kept = {".DIALFEE.CFG.fresh1", ".FDRESULT.TXT.abc",
                                         ".OTHER.TXT.abcdef", "FDRESULT.TXT.abcdef"};
  for (const std::string& name : removed) dir.Write(name, "a complete copy");
  for (const std::string& name : kept) dir.Write(name, "a complete copy");
  for (const std::string& name : removed) AgeFile(dir.path() + "/" + name, 11 * 60);
  for (const std::string& name : kept) AgeFile(dir.path() + "/" + name, 11 * 60);
  AgeFile(dir.path() + "/.DIALFEE.CFG.fresh1", 9 * 60);

  // Without the program's names (the start-up state) a write removes nothing.
  ASSERT_EQ(ReplaceFileAtomically(dir.path() + "/DIALFEE.CW", "memory"), 0);
  EXPECT_EQ(Names(dir.path()).size(), removed.size() + kept.size() + 1);

  SetOwnFileNames({"DIALFEE.CFG", "FDRESULT.TXT", "DIALFEE.CW"});
  ASSERT_EQ(ReplaceFileAtomically(dir.path() + "/DIALFEE.CW", "memory"), 0);
  std::vector<std::string> expected = kept;
  expected.push_back("DIALFEE.CW");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(dir.path()), expected);

  // A new file created whole sweeps the same way.
  dir.Write(".FDRESULT.TXT.zz99zz", "a complete copy");
  AgeFile(dir.path() + "/.FDRESULT.TXT.zz99zz", 11 * 60);
  ASSERT_EQ(CreateFileWhole(dir.path() + "/FDRESULT.TXT", "results"), 0);
  EXPECT_FALSE(dir.Exists(".FDRESULT.TXT.zz99zz"));
}

// A run stopped while it writes the replacement: a signal removes the named temporary file;
// kill -9 cannot, and only the unnamed file leaves nothing behind.
TEST_P(ReplaceFileTest, ARunStoppedInTheMiddleLeavesTheOldFile) {
  static int stopWith = 0;
  for (const int sig : {SIGTERM, SIGQUIT, SIGKILL}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir dir;
    dir.Write("FDRESULT.TXT", "old");
    const std::string path = dir.path() + "/FDRESULT.TXT";
    stopWith = sig;
    const int status = InChildWithFileSizeLimit([&] {
      InstallFatalSignalHandlers(nullptr);
      TestOs().files.write = [](int, const void*, std::size_t) -> ssize_t {
        raise(stopWith);
        return -1;
      };
      ReplaceFileAtomically(path, "new");
      return 50;
    });
    if (sig == SIGKILL) {
      EXPECT_TRUE(WIFSIGNALED(status));
    } else {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
    }
    EXPECT_EQ(dir.Read("FDRESULT.TXT"), "old");
    const std::vector<std::string> names = Names(dir.path());
    if (sig == SIGKILL && !GetParam()) {
      ASSERT_EQ(names.size(), 2u);
      EXPECT_EQ(names[0].rfind(".FDRESULT.TXT.", 0), 0u);
      // What kill -9 left follows the pattern the next write removes once it is old.
      SetOwnFileNames({"FDRESULT.TXT"});
      ASSERT_EQ(ReplaceFileAtomically(path, "newer"), 0);
      EXPECT_EQ(Names(dir.path()), names);  // still fresh
      AgeFile(dir.path() + "/" + names[0], 11 * 60);
      ASSERT_EQ(ReplaceFileAtomically(path, "newest"), 0);
      EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"FDRESULT.TXT"});
      SetOwnFileNames({});
    } else {
      EXPECT_EQ(names, std::vector<std::string>{"FDRESULT.TXT"});
    }
  }
}

}  // namespace
