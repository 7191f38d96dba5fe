// `cmake --install` into a temporary prefix: both programs, the manual pages, the text
// manual and the demo data land in their places, and the installed programs run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/e2e/e2e_support.h"

namespace {

// A file that cannot be opened gives an empty string, so an installed copy that is missing differs
// from any source file that has content.
std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(LinuxInstallTest, InstallsProgramsManualAndDemoData) {
  E2eFolder prefix;
  RunOptions install;
  install.folder = prefix.path();
  // The install step copies out of an existing build folder, and --prefix overrides the prefix set
  // at configure time, which keeps the files inside the temporary folder.
  install.args = {"--install", DIALFEE_BUILD_DIR, "--prefix", prefix.path() + "/usr"};
  const RunResult r = RunProgram(DIALFEE_CMAKE, install);
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  const std::filesystem::path usr = prefix.path() + "/usr";
  const std::filesystem::path source = DIALFEE_SOURCE_DIR;
  for (const char* manual : {"dialfee.1", "linejoin.1"}) {
    EXPECT_EQ(FileText(usr / "share/man/man1" / manual), FileText(source / "docs" / manual))
        << manual;
  }
  EXPECT_EQ(FileText(usr / "share/doc/dialfee/DIALFEE.DOC"), FileText(source / "docs/DIALFEE.DOC"));
  // The list comes from the source folder, so a file added to the demo is checked without a change
  // here; an extra file in the installed folder goes unnoticed.
  for (const auto& entry : std::filesystem::directory_iterator(source / "examples/demo")) {
    const std::filesystem::path installed =
        usr / "share/doc/dialfee/examples/demo" / entry.path().filename();
    EXPECT_EQ(FileText(installed), FileText(entry.path())) << installed;
  }

  struct Case {
    const char* program;
    const char* version;
  } cases[] = {{"dialfee", "dialfee 1.200 ml\n"}, {"linejoin", "linejoin 1.130 ml\n"}};
  for (const Case& c : cases) {
    const std::filesystem::path program = usr / "bin" / c.program;
    // Checked before the run, so that a program left out of the install fails under its own path.
    ASSERT_TRUE(std::filesystem::exists(program)) << program;
    RunOptions options;
    options.folder = prefix.path();
    options.args = {"--version"};
    const RunResult run = RunProgram(program.string(), options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.version);
  }
}

}  // namespace
