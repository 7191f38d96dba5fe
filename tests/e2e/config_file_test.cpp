// DIALFEE.CFG as a cron run meets it: a file that cannot be used is set aside and a value cut
// to its width is named, both on standard error.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/e2e_support.h"

namespace {

// Runs the program with NOSCREEN on altered copies of the demo configuration and checks its
// output, its error text and the files left behind. Each test builds its own folder, edits
// DIALFEE.CFG before the run and reads the results after it, so the tests share no files.
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// With the default input no key is available, so a test whose run stops at a notice has to pass
// one.
RunResult NoScreen(const E2eFolder& folder, const std::string& input = "") {
  RunOptions options;
  options.folder = folder.path();
  options.args = {"NOSCREEN"};
  options.input = input;
  return RunDialfee(options);
}

TEST(ConfigFileTest, PathCutToThirtyCharactersIsNamedBeforeTheHalt) {
  E2eFolder folder;
  folder.CopyDemo();
  std::string config = folder.Read("DIALFEE.CFG");
  const std::string demoPath = "=> .\\\r\n";
  // The new path has 36 characters, 6 over the limit. The demo file must contain demoPath:
  // otherwise find gives npos and replace throws.
  config.replace(config.find(demoPath), demoPath.size(),
                 "=> ./mailer/history/of/line/number/one/\r\n");
  folder.Write("DIALFEE.CFG", config);
  const RunResult r = NoScreen(folder);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.err, "dialfee: DIALFEE.CFG line 3: value cut to 30 characters\n")) << r.err;
  EXPECT_TRUE(Has(r.out, "Program is halted")) << r.out;
}

TEST(ConfigFileTest, IncompatibleFileIsRenamedNotErased) {
  E2eFolder folder;
  folder.CopyDemo();
  std::string config = folder.Read("DIALFEE.CFG");
  // In the heading "DIALFEE Configuration File, Version 1.200 ml" the number starts at offset 36,
  // so this turns 1.200 into 0.100, below the 0.105 limit.
  config.replace(36, 5, "0.100");
  folder.Write("DIALFEE.CFG", config);
  // An earlier copy is already there, to show that the rename replaces it.
  folder.Write("DIALFEE.CFG.old", "an older copy\r\n");
  const RunResult r = NoScreen(folder, "x");  // the key the notice waits for
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(folder.Exists("DIALFEE.CFG"));
  EXPECT_EQ(folder.Read("DIALFEE.CFG.old"), config);
  EXPECT_TRUE(Has(r.err,
                  "dialfee: DIALFEE.CFG is older than version 0.105; it was renamed to "
                  "DIALFEE.CFG.old\n"))
      << r.err;
  EXPECT_TRUE(Has(r.out, "Program is halted")) << r.out;
}

TEST(ConfigFileTest, ByteOrderMarkFromAnEditorIsReadThrough) {
  E2eFolder folder;
  folder.CopyDemo();
  folder.Write("DIALFEE.CFG", "\xEF\xBB\xBF" + folder.Read("DIALFEE.CFG"));
  const RunResult r = NoScreen(folder);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(folder.Exists("DIALFEE.CFG"));
  EXPECT_TRUE(Has(r.out, "Results have been produced")) << r.out;
  // Empty error text shows that the mark led to no warning and no renaming.
  EXPECT_EQ(r.err, "");
}

}  // namespace
