// What the halt line says for files and folders in their usual states of disrepair.
#include "run/halt_reason.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/test_support.h"

namespace {

// Builds small trees in a temporary folder and compares the whole line, path and reason together,
// with the expected one. The first two tests go through tables of names in DOS and POSIX style,
// and the last takes permissions away with chmod. "Could not be opened" and "could not be written"
// are expected for places that are in order, as no check finds a cause there.
TEST(HaltReasonTest, FilesByState) {
  TempDir dir;
  dir.Write("fd/FD.LOG", "+ 10:00:00  CONNECT 28800/ARQ\r\n");
  // The file inside is there only so that the folder exists.
  dir.Write("fd/OUTBOUND.HIS/.keep", "");
  const std::string root = dir.path();
  struct Case {
    const char* name;
    std::string problem;
  } cases[] = {
      {".\\fd\\OUTBOUND.HIS\\", root + "/fd/OUTBOUND.HIS: is a folder"},
      {"fd/outbound.his", root + "/fd/OUTBOUND.HIS: is a folder"},  // matched in any case
      {".\\fd\\MISSING.LOG", root + "/fd/MISSING.LOG: no such file"},
      {"C:\\NOWHERE\\FD\\FD.LOG", "/NOWHERE/FD/FD.LOG: no such file; no folder /NOWHERE/FD"},
      {"fd/FD.LOG/more", root + "/fd/FD.LOG/more: a part of the path is not a folder"},
      {"FD\\fd.log", root + "/fd/FD.LOG: could not be opened"},
      {"", "no file name is set"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileProblem(c.name), c.problem) << c.name;
}

TEST(HaltReasonTest, FoldersByState) {
  TempDir dir;
  dir.Write("NETMAIL/1.msg", "");
  dir.Write("afile", "");
  const std::string root = dir.path();
  struct Case {
    const char* name;
    std::string problem;
  } cases[] = {
      {".\\NETMAIL\\", root + "/NETMAIL/: could not be written"},
      {"netmail", root + "/NETMAIL/: could not be written"},
      {".\\MAIL\\", root + "/MAIL/: no such folder"},
      {"C:\\NO\\MAIL\\", "/NO/MAIL/: no such folder; no folder /NO"},
      {"afile\\", root + "/afile/: is not a folder"},
  };
  for (const Case& c : cases) EXPECT_EQ(FolderProblem(c.name), c.problem) << c.name;
}

TEST(HaltReasonTest, PermissionDenied) {
  // For root, access grants reading and writing whatever the mode bits say, so neither line would
  // come out.
  if (geteuid() == 0) GTEST_SKIP() << "root may read and write everything";
  TempDir dir;
  dir.Write("FD.LOG", "");
  dir.Write("NETMAIL/.keep", "");
  chmod((dir.path() + "/FD.LOG").c_str(), 0);
  // Mode 0500 keeps reading and searching but not writing, so stat succeeds and the access check
  // refuses.
  chmod((dir.path() + "/NETMAIL").c_str(), 0500);
  EXPECT_EQ(FileProblem("FD.LOG"), dir.path() + "/FD.LOG: permission denied");
  EXPECT_EQ(FolderProblem("NETMAIL"), dir.path() + "/NETMAIL/: permission denied");
  // Entries of a folder cannot be removed without write permission on it, so it is given back
  // before the test ends.
  chmod((dir.path() + "/NETMAIL").c_str(), 0700);
}

}  // namespace
