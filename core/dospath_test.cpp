// DOS-style names: case, separators, drives and wildcards.
#include "core/dospath.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

TEST(DosPathTest, CaseSeparatorsDrivesAndWildcards) {
  TempDir dir;
  mkdir((dir.path() + "/fd").c_str(), 0755);
  dir.Write("fd/outbound.his", "x");
  dir.Write("fd/17.MSG", "x");
  dir.Write("fd/3.msg", "x");
  EXPECT_EQ(ResolvePath("FD\\OUTBOUND.HIS"), "fd/outbound.his");
  EXPECT_EQ(ResolvePath("fd/Outbound.His"), "fd/outbound.his");
  EXPECT_EQ(ResolvePath(dir.path() + "\\FD\\"), dir.path() + "/fd/");
  EXPECT_EQ(ResolvePath("C:" + dir.path() + "\\FD\\OUTBOUND.HIS"), dir.path() + "/fd/outbound.his");
  EXPECT_EQ(ResolvePath("FD\\NEW.TXT"), "fd/NEW.TXT");
  EXPECT_TRUE(FileExists("FD\\OUTBOUND.HIS"));
  EXPECT_TRUE(FileExists("fd"));
  EXPECT_TRUE(FileExists("FD\\*.MSG"));
  EXPECT_TRUE(FileExists("FD\\?.MSG"));
  EXPECT_FALSE(FileExists("FD\\*.TXT"));
  EXPECT_FALSE(FileExists("FDX\\OUTBOUND.HIS"));
  EXPECT_FALSE(FileExists(""));
  std::vector<FoundFile> files;
  int error = 0;
  EXPECT_TRUE(FindFiles("FD\\", "*.MSG", &files, &error));
  EXPECT_EQ(files.size(), 2u);
  EXPECT_FALSE(FindFiles("NOPE\\", "*.MSG", &files, &error));
  EXPECT_EQ(error, 3);
}

TEST(DosPathTest, WildcardMatch) {
  EXPECT_TRUE(WildcardMatch("*.MSG", "12.msg"));
  EXPECT_TRUE(WildcardMatch("*.*", "NOEXT"));
  EXPECT_FALSE(WildcardMatch("*.MSG", "12.msgx"));
  EXPECT_TRUE(WildcardMatch("A?C", "abc"));
  EXPECT_FALSE(WildcardMatch("A?C", "ac"));
  // A "*" in a name on disk is a character like any other; the pattern's "*" still matches.
  EXPECT_TRUE(WildcardMatch("*.MSG", "*x.msg"));
  EXPECT_TRUE(WildcardMatch("*a", "*ba"));
}

}  // namespace
