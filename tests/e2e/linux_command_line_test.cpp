// The parameters answered before either program starts: help, version, an unknown switch.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/e2e_support.h"

namespace {

// Plain, case-sensitive substring search: it shows that the words occur, not where or how often,
// so checks on order or on the whole output compare differently.
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Counts directory entries, hidden ones included, so a stray dot file also fails the check. A
// folder that no longer exists makes is_empty throw, which fails the test too.
bool FolderIsEmpty(const E2eFolder& folder) { return std::filesystem::is_empty(folder.path()); }

// Takes the program as a function pointer so that RunDialfee and RunLinejoin share one path. The
// parameter goes in as the only argument, and all other options keep their defaults.
RunResult RunWith(RunResult (*program)(const RunOptions&), const E2eFolder& folder,
                  const std::string& parameter) {
  RunOptions options;
  options.folder = folder.path();
  options.args = {parameter};
  return program(options);
}

TEST(LinuxCommandLineTest, DialfeeHelpNamesEverySwitchTheFilesAndTheManual) {
  for (const char* parameter : {"--help", "-h"}) {
    // A new folder for each spelling, so a file left by --help cannot make the -h round fail.
    E2eFolder folder;
    const RunResult r = RunWith(RunDialfee, folder, parameter);
    EXPECT_EQ(r.status, 0) << parameter << r.err;
    EXPECT_EQ(r.err, "") << parameter;
    EXPECT_TRUE(Has(r.out, "Usage: dialfee")) << r.out;
    for (const char* word :
         {"NOSCREEN", "PUTMAIL", "COSTWATCH", "FRIDAY", "CALC", "--version", "DIALFEE.CFG",
          "DIALFEE.SET", "FDRESULT.TXT", "DIALFEE.CW", "DIALFEE.DTO", "C:\\FD\\", "30 characters",
          "linejoin [SETUP]", "man dialfee", "/DIALFEE.DOC\n"}) {
      EXPECT_TRUE(Has(r.out, word)) << parameter << " lacks " << word << "\n" << r.out;
    }
    EXPECT_TRUE(FolderIsEmpty(folder)) << parameter << ": no file is read or written";
  }
}

TEST(LinuxCommandLineTest, DialfeeVersion) {
  E2eFolder folder;
  const RunResult r = RunWith(RunDialfee, folder, "--version");
  EXPECT_EQ(r.status, 0) << r.err;
  // Compared whole, so one extra line or a lost newline fails. linux_install_test.cpp expects the
  // same text from the installed program and from the package; a version change has to touch them
  // together.
  EXPECT_EQ(r.out, "dialfee 1.200 ml\n");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(FolderIsEmpty(folder));
}

TEST(LinuxCommandLineTest, LinejoinHelpAndVersionRunNoSetup) {
  // Without DIALFEE.CML an ordinary start runs the setup; these leave the folder alone.
  for (const char* parameter : {"--help", "-h"}) {
    E2eFolder folder;
    const RunResult r = RunWith(RunLinejoin, folder, parameter);
    EXPECT_EQ(r.status, 0) << parameter << r.err;
    EXPECT_EQ(r.err, "");
    for (const char* word : {"Usage: linejoin [SETUP]", "DIALFEE.CML", "fd.log", "45 characters",
                             "20 lines", "man linejoin"}) {
      EXPECT_TRUE(Has(r.out, word)) << parameter << " lacks " << word << "\n" << r.out;
    }
    EXPECT_TRUE(FolderIsEmpty(folder)) << parameter;
  }
  E2eFolder folder;
  const RunResult r = RunWith(RunLinejoin, folder, "--version");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "linejoin 1.130 ml\n");
  EXPECT_TRUE(FolderIsEmpty(folder));
}

TEST(LinuxCommandLineTest, UnknownSwitchIsSaidThenTheInteractiveProgramStarts) {
  // Without keys on standard input the interactive program stops at its first wait; the
  // warning comes first, on standard error, and names the parameter as typed.
  struct Case {
    // The two cases fix how strict the matching is: --help ends with status 0 above, but --HELP is
    // unknown, and COSTWATCH stands in the help while /COSTWATCH is refused.
    const char* parameter;
    const char* line;
  } cases[] = {
      {"--HELP", "dialfee: unknown switch '--HELP'; starting the interactive program\n"},
      {"/COSTWATCH", "dialfee: unknown switch '/COSTWATCH'; starting the interactive program\n"},
  };
  for (const Case& c : cases) {
    E2eFolder folder;
    const RunResult r = RunWith(RunDialfee, folder, c.parameter);
    EXPECT_EQ(r.status, 1) << c.parameter << r.err;
    // With start position 0, rfind can match only at the very beginning: it gives 0 when the
    // warning comes first and npos when anything precedes it.
    EXPECT_EQ(r.err.rfind(c.line, 0), 0u) << r.err;
    // The warning does not contain these words, so finding them shows that the program went on to
    // wait for a key.
    EXPECT_TRUE(Has(r.err, "input ended")) << r.err;
    EXPECT_TRUE(Has(r.out, "Information")) << "the start-up information window" << r.out;
  }
}

}  // namespace
