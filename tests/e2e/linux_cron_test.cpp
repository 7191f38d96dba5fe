// Unattended runs that halt with status 0 name on standard error what was missing and why,
// so that a crontab discarding standard output still mails the reason; the README's crontab
// lines run as cron runs them after the source install.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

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

/// The README's crontab: its PATH line and the command of each crontab line of the switch
/// table (what follows the five time fields).
struct ReadmeCrontab {
  std::string path;
  std::vector<std::string> commands;
};

ReadmeCrontab ReadReadmeCrontab() {
  std::ifstream in(std::string(DIALFEE_SOURCE_DIR) + "/README.md");
  ReadmeCrontab crontab;
  const std::regex pathLine("^    PATH=(.*)$");
  const std::regex tableLine(
      "^\\|[^|]*\\|[^|]*\\| `[0-9*/,]+ [0-9*/,]+ [0-9*/,]+ [0-9*/,]+ "
      "[0-9*/,]+ +([^`]+)` \\|$");
  std::smatch match;
  for (std::string line; std::getline(in, line);) {
    if (crontab.path.empty() && std::regex_match(line, match, pathLine)) crontab.path = match[1];
    if (std::regex_match(line, match, tableLine)) crontab.commands.push_back(match[1]);
  }
  return crontab;
}

TEST(LinuxCronTest, TheReadmesCrontabLinesRunAfterTheSourceInstall) {
  const ReadmeCrontab crontab = ReadReadmeCrontab();
  ASSERT_EQ(crontab.path, "/usr/local/bin:/usr/bin:/bin")
      << "the crontab names the source install's folder: cron's own PATH is /usr/bin:/bin";
  ASSERT_EQ(crontab.commands.size(), 5u);
  if (geteuid() != 0) {
    GTEST_SKIP() << "installs into /usr/local (in a mount namespace of its own): needs root";
  }
  if (!HaveProgram("unshare")) GTEST_SKIP() << "unshare (util-linux) is not installed";
  E2eFolder probe;
  RunOptions tryNamespace;
  tryNamespace.folder = probe.path();
  tryNamespace.args = {"-m", "true"};
  if (RunProgram("unshare", tryNamespace).status != 0) {
    GTEST_SKIP() << "no mount namespace here (unshare -m): the machine's /usr/local is not "
                    "to be changed";
  }
  for (const std::string& command : crontab.commands) {
    E2eFolder folder;
    folder.CopyDemo();
    std::filesystem::create_directories(folder.path() + "/NETMAIL");
    E2eFolder usrLocal;
    std::string line = command;
    const std::string readmeFolder = "/srv/fido/dialfee";
    for (std::size_t at; (at = line.find(readmeFolder)) != std::string::npos;) {
      line.replace(at, readmeFolder.size(), folder.path());
    }
    // In a mount namespace of the run's own, an empty folder stands in for /usr/local: the
    // programs are installed into it, and the line runs with no environment but the crontab's
    // PATH, as cron starts it.
    RunOptions options;
    options.folder = folder.path();
    options.args = {"-m",
                    "sh",
                    "-c",
                    "mount --bind \"$1\" /usr/local && \"$2\" --install \"$3\" --prefix "
                    "/usr/local >/dev/null && exec env -i PATH=\"$4\" sh -c \"$5\"",
                    "sh",
                    usrLocal.path(),
                    DIALFEE_CMAKE,
                    DIALFEE_BUILD_DIR,
                    crontab.path,
                    line};
    const RunResult r = RunProgram("unshare", options);
    // A program the PATH lacks: sh says "not found" and ends with status 127.
    EXPECT_EQ(r.status, 0) << command << "\n" << r.err;
    EXPECT_EQ(r.err, "") << command;
  }
}

}  // namespace
