// DOS-style names: case, separators, drives and wildcards.
#include "core/dospath.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

// Checks name resolution, wildcards and the added folder separator against small folders made on
// disk for each test. Relative names such as "FD\OUTBOUND.HIS" must resolve inside the TempDir, so
// the tests rely on it being the working directory. They also need a file system that tells case
// apart, since otherwise the typed spelling would exist and be returned unchanged.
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
  // The folder takes its spelling from disk, while the missing last component keeps its capitals.
  EXPECT_EQ(ResolvePath("FD\\NEW.TXT"), "fd/NEW.TXT");
  EXPECT_TRUE(FileExists("FD\\OUTBOUND.HIS"));
  EXPECT_TRUE(FileExists("fd"));
  EXPECT_TRUE(FileExists("FD\\*.MSG"));
  // "?" stands for exactly one character, so 3.msg satisfies this and 17.MSG could not.
  EXPECT_TRUE(FileExists("FD\\?.MSG"));
  EXPECT_FALSE(FileExists("FD\\*.TXT"));
  EXPECT_FALSE(FileExists("FDX\\OUTBOUND.HIS"));
  EXPECT_FALSE(FileExists(""));
  std::vector<FoundFile> files;
  int error = 0;
  EXPECT_TRUE(FindFiles("FD\\", "*.MSG", &files, &error));
  // Only the count is compared, because the entries come in directory order.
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
  // The first "*" must be able to grow past "*b" before the "a" fits.
  EXPECT_TRUE(WildcardMatch("*a", "*ba"));
}

// A folder typed without its trailing separator gets one where it fits: "\" when the text is
// written DOS-style (a "\" or a drive letter in it), "/" otherwise.
TEST(DosPathTest, AFolderGetsItsTrailingSeparator) {
  TempDir dir;
  mkdir((dir.path() + "/fd").c_str(), 0755);
  mkdir((dir.path() + "/fd/sub").c_str(), 0755);
  dir.Write("fd/outbound.his", "x");
  struct Case {
    std::string text;
    std::size_t width;
    std::string result;
  } cases[] = {
      {"fd", 30, "fd/"},
      {"FD", 30, "FD/"},
      {"fd/sub", 30, "fd/sub/"},
      {"fd\\sub", 30, "fd\\sub\\"},
      {"FD\\SUB", 30, "FD\\SUB\\"},
      {"C:" + dir.path() + "/fd", 200, "C:" + dir.path() + "/fd\\"},
      {dir.path() + "/fd", 200, dir.path() + "/fd/"},
      {"c:", 30, "c:\\"},
      {".", 30, "./"},
      {"fd", 3, "fd/"},
      {"fd", 2, "fd"},
      {"fd/", 30, "fd/"},
      {"fd\\", 30, "fd\\"},
      {"nowhere", 30, "nowhere"},
      {"fd/outbound.his", 30, "fd/outbound.his"},
      {"", 30, ""},
      {"f?", 30, "f?"},
  };
  // Rows holding the temporary folder's path use width 200, so that its length does not suppress
  // the separator; "fd" at widths 3 and 2 tests the limit itself.
  for (const Case& c : cases) {
    EXPECT_EQ(WithFolderSeparator(c.text, c.width), c.result) << c.text << ", width " << c.width;
  }
}

}  // namespace
