// `cmake --install` into a temporary prefix: both programs, the manual pages, the text
// manual and the demo data land in their places, and the installed programs run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "tests/e2e/e2e_support.h"

namespace {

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
  install.args = {"--install", DIALFEE_BUILD_DIR, "--prefix", prefix.path() + "/usr"};
  const RunResult r = RunProgram(DIALFEE_CMAKE, install);
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  const std::filesystem::path usr = prefix.path() + "/usr";
  const std::filesystem::path source = DIALFEE_SOURCE_DIR;
  // The manual pages and the changelog go in as gzip -9n makes them: no name, no time.
  const auto unzipped = [&prefix](const std::filesystem::path& file) {
    RunOptions gunzip;
    gunzip.folder = prefix.path();
    gunzip.args = {"-dc", file.string()};
    const RunResult r = RunProgram("gzip", gunzip);
    EXPECT_EQ(r.status, 0) << file << r.err;
    const std::string header = FileText(file).substr(0, 10);
    EXPECT_EQ(header.size(), 10u) << file;
    if (header.size() == 10u) {
      EXPECT_EQ(header[3] & 0x08, 0) << file << ": a file name in the header";
      EXPECT_EQ(header.substr(4, 4), std::string(4, '\0')) << file << ": a time in the header";
    }
    return r.out;
  };
  for (const char* manual : {"dialfee.1", "linejoin.1"}) {
    EXPECT_FALSE(std::filesystem::exists(usr / "share/man/man1" / manual)) << manual;
    EXPECT_EQ(unzipped(usr / "share/man/man1" / (std::string(manual) + ".gz")),
              FileText(source / "docs" / manual))
        << manual;
  }
  const std::filesystem::path doc = usr / "share/doc/dialfee";
  EXPECT_EQ(FileText(doc / "DIALFEE.DOC"), FileText(source / "docs/DIALFEE.DOC"));
  // The changelog: NEWS's entries in Debian's form, the program's version first.
  const std::string changelog = unzipped(doc / "changelog.gz");
  EXPECT_EQ(changelog.substr(0, changelog.find('\n')), "dialfee (1.200) unstable; urgency=medium")
      << changelog;
  EXPECT_TRUE(std::regex_search(
      changelog, std::regex("\n -- The DIALFEE developers <dialfee@example.org>  "
                            "(Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-9]{2} [A-Z][a-z]{2} [0-9]{4} "
                            "12:00:00 \\+0000\n")))
      << changelog;
  const std::string copyright = FileText(doc / "copyright");
  EXPECT_EQ(copyright.substr(0, copyright.find('\n')),
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");
  EXPECT_NE(copyright.find("\nUpstream-Contact: The DIALFEE developers <dialfee@example.org>\n"),
            std::string::npos)
      << copyright;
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
