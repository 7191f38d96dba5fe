// The names of temporary files, and which leftovers a later run removes.
#include "core/leftovers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

// Tests the name check on plain strings and then the removal in a temporary directory, where the
// same name rule meets file types and ages. SetChangeTime and a hand-made now replace waiting, so
// the age limit is checked to the second.
TEST(LeftoversTest, TemporaryNamesAreThePrefixSixLettersOrDigitsAndTheSuffix) {
  const TemporaryPattern replacement{".FDRESULT.TXT.", ""};
  const TemporaryPattern message{".dialfee-", ".tmp"};
  struct Case {
    const TemporaryPattern& pattern;
    std::string name;
    bool matches;
  } cases[] = {
      {replacement, ".FDRESULT.TXT.ab12CD", true},
      {replacement, ".fdresult.txt.ab12CD", true},  // the file's name in another case
      {replacement, ".FDRESULT.TXT.000000", true},
      {replacement, ".FDRESULT.TXT.ab12C", false},
      {replacement, ".FDRESULT.TXT.ab12CDE", false},
      {replacement, ".FDRESULT.TXT.ab-2CD", false},
      {replacement, ".FDRESULT.TXT.ab 2CD", false},
      {replacement,
       ".FDRESULT.TXT.ab\xe1"
       "2CD",
       false},
      {replacement, "FDRESULT.TXT.ab12CD", false},
      {replacement, ".FDRESULT.TX.ab12CD", false},
      {replacement, ".FDRESULT.TXT", false},
      {message, ".dialfee-AbC123.tmp", true},
      {message, ".DIALFEE-AbC123.tmp", true},
      {message, ".dialfee-msgid", false},  // the serial file
      {message, ".dialfee-lock", false},
      {message, ".dialfee-AbC123.TMP", false},
      {message, ".dialfee-AbC123.tmpx", false},
      {message, ".dialfee-AbC12.tmp", false},
      {message, "2.msg", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsTemporaryName(c.name, c.pattern), c.matches) << c.name;
  }
}

// Sets the access and modification times together. AT_SYMLINK_NOFOLLOW stamps a link itself and
// not its target, which matches the lstat in RemoveLeftovers.
void SetChangeTime(const std::string& path, time_t when) {
  const timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Only regular files of a pattern whose change lies more than 10 minutes back go; a link
// (its target untouched) and a folder of such a name stay.
TEST(LeftoversTest, OnlyOldRegularFilesOfAPatternAreRemoved) {
  TempDir dir;
  const time_t then = 1'000'000'000;
  // Files stamped with then are 601 seconds old, the smallest whole age above the limit of 600.
  const timespec now{then + kLeftoverAgeSeconds + 1, 0};
  const std::vector<TemporaryPattern> patterns = {{".DIALFEE.CFG.", ""}, {".dialfee-", ".tmp"}};
  // The last three names fail the name check: x is one character where six are needed, and the
  // other two begin with neither prefix. Their age alone must not remove them.
  for (const char* name : {".DIALFEE.CFG.old001", ".dialfee-old002.tmp", ".DIALFEE.CFG.fresh1",
                           ".DIALFEE.CFG.x", ".OTHER.TXT.old003", "target"}) {
    dir.Write(name, "bytes");
    SetChangeTime(dir.path() + "/" + name, then);
  }
  // This must follow the loop, which stamped the file with then. At an age of 600 seconds the <=
  // comparison still keeps it.
  SetChangeTime(dir.path() + "/.DIALFEE.CFG.fresh1", then + 1);  // exactly 10 minutes old
  ASSERT_EQ(symlink("target", (dir.path() + "/.DIALFEE.CFG.link01").c_str()), 0);
  SetChangeTime(dir.path() + "/.DIALFEE.CFG.link01", then);
  // The word folder has six letters, so this name matches. It keeps its real change time, while
  // dir001 below is dated back so that only its type can save it.
  ASSERT_EQ(mkdir((dir.path() + "/.dialfee-folder.tmp").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir.path() + "/.DIALFEE.CFG.dir001").c_str(), 0755), 0);
  SetChangeTime(dir.path() + "/.DIALFEE.CFG.dir001", then);

  // The two are old001 and old002, one for each pattern.
  EXPECT_EQ(RemoveLeftovers(dir.path(), patterns, now), 2);
  EXPECT_EQ(FolderNames(dir.path()),
            (std::vector<std::string>{".DIALFEE.CFG.dir001", ".DIALFEE.CFG.fresh1",
                                      ".DIALFEE.CFG.link01", ".DIALFEE.CFG.x", ".OTHER.TXT.old003",
                                      ".dialfee-folder.tmp", "target"}));
  EXPECT_EQ(dir.Read("target"), "bytes");
  // A directory that cannot be opened counts as nothing removed.
  EXPECT_EQ(RemoveLeftovers(dir.path() + "/missing", patterns, now), 0);
}

}  // namespace
