// Unattended runs that halt with status 0 name on standard error what was missing and why,
// so that a crontab discarding standard output still mails the reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/e2e_support.h"

namespace {

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

RunResult RunIn(const E2eFolder& folder, const std::string& word) {
  RunOptions options;
  options.folder = folder.path();
  options.args = {word};
  return RunDialfee(options);
}

void SetConfigLine(const E2eFolder& folder, const std::string& from, const std::string& to) {
  std::string config = folder.Read("DIALFEE.CFG");
  const std::size_t at = config.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  config.replace(at, from.size(), to);
  folder.Write("DIALFEE.CFG", config);
}

TEST(LinuxCronTest, EachMissingInputOfAReportRunIsNamed) {
  struct Case {
    const char* remove;       ///< a demo file to remove
    const char* historyPath;  ///< replaces the demo's ".\" history path when set
    std::string line;         ///< after "dialfee: " + the folder
  } cases[] = {
      {"DIALFEE.CFG", nullptr, "/DIALFEE.CFG: no such file"},
      {"OUTBOUND.HIS", nullptr, "/OUTBOUND.HIS: no such file"},
      {"FD.LOG", nullptr, "/FD.LOG: no such file"},
      {nullptr, ".\\FD\\", "/FD/OUTBOUND.HIS: no such file; no folder "},
  };
  for (const Case& c : cases) {
    E2eFolder folder;
    folder.CopyDemo();
    if (c.remove != nullptr) std::filesystem::remove(folder.path() + "/" + c.remove);
    if (c.historyPath != nullptr) {
      SetConfigLine(folder, "=> .\\\r\n", std::string("=> ") + c.historyPath + "\r\n");
    }
    const RunResult r = RunIn(folder, "NOSCREEN");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "Program is halted")) << r.out;
    EXPECT_TRUE(Has(r.err, "dialfee: " + folder.path() + c.line)) << r.err;
    EXPECT_FALSE(Has(r.out, "dialfee: ")) << "the screen's text stays the screen's";
  }
}

TEST(LinuxCronTest, CalcWithoutConfigurationIsNamed) {
  E2eFolder folder;
  const RunResult r = RunIn(folder, "CALC");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "ERROR - DIALFEE.CFG does not exist!")) << r.out;
  EXPECT_EQ(r.err, "dialfee: " + folder.path() + "/DIALFEE.CFG: no such file\n");
}

TEST(LinuxCronTest, NetmailFolderThatCannotBeWrittenIsNamed) {
  E2eFolder folder;
  folder.CopyDemo();
  folder.Write("NETMAIL", "a file where the folder should be");
  const RunResult r = RunIn(folder, "PUTMAIL");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.err, "Netmail could not be written to .\\NETMAIL\\: " + folder.path() +
                             "/NETMAIL/: is not a folder\n"))
      << r.err;
}

TEST(LinuxCronTest, PutmailNamesTheMessageItWrote) {
  E2eFolder folder;
  folder.CopyDemo();
  folder.Write("NETMAIL/7.msg", "an older message");
  const RunResult r = RunIn(folder, "PUTMAIL");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string line = "netmail written: " + folder.path() + "/NETMAIL/8.msg\n";
  ASSERT_GE(r.out.size(), line.size()) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - line.size()), line) << "the last line" << r.out;
  EXPECT_TRUE(folder.Exists("NETMAIL/8.msg"));
  EXPECT_EQ(r.err, "");
}

}  // namespace
