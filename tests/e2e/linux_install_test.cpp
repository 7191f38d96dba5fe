// `cmake --install` into a temporary prefix: both programs, the manual pages, the text
// manual, the changelog, the copyright file and the demo data land in their places, and the
// installed programs run; the Debian package installed into a clean Debian system.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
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
  // The licence: the LICENSE file's terms, as DEP-5 holds a licence text (each line
  // indented by one blank, an empty line as " .").
  std::string terms;
  {
    std::istringstream lines(FileText(source / "LICENSE"));
    std::string line;
    std::getline(lines, line);  // the copyright line, which the file's Copyright field holds
    EXPECT_EQ(line, "Copyright (c) 2027 The DIALFEE developers");
    std::getline(lines, line);
    while (std::getline(lines, line)) terms += line.empty() ? " .\n" : " " + line + "\n";
  }
  EXPECT_NE(copyright.find("\nCopyright: 2027 The DIALFEE developers\nLicense: Expat\n" + terms),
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

namespace {

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

/// The release this machine runs (VERSION_CODENAME of /etc/os-release), the one the clean
/// system is made of.
std::string Codename() {
  std::ifstream release("/etc/os-release");
  std::string line;
  while (std::getline(release, line)) {
    if (line.rfind("VERSION_CODENAME=", 0) == 0) return line.substr(17);
  }
  return {};
}

/// A command in the clean system (as root, through chroot), its output kept for the log.
RunResult InRoot(const std::string& root, const std::string& command, std::string* log,
                 int timeoutSeconds = 120) {
  RunOptions options;
  options.folder = root;
  options.args = {root, "/bin/sh", "-c", command};
  options.timeoutSeconds = timeoutSeconds;
  const RunResult r = RunProgram("/usr/sbin/chroot", options);
  *log += "# " + command + " (status " + std::to_string(r.status) + ")\n" + r.out + r.err;
  if (log->back() != '\n') *log += '\n';
  return r;
}

// The package that scripts/make-package.sh made (DIALFEE_PACKAGE names it; scripts/test.sh
// sets it) installed with apt-get into a Debian system fresh from debootstrap, both programs
// run there, and removed again. The base system is made once into the build folder and
// copied for every run, so each run starts from a clean system. Needs root and debootstrap.
TEST(LinuxInstallTest, PackageInstallsIntoACleanDebianAndRuns) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root: debootstrap makes the clean Debian system and apt-get installs "
                    "the package in it through chroot (run the tests as root, e.g. sudo "
                    "scripts/test.sh)";
  }
  if (!std::filesystem::exists("/usr/sbin/debootstrap")) {
    GTEST_SKIP() << "debootstrap is not installed (scripts/install-deps.sh installs it)";
  }
  const char* package = std::getenv("DIALFEE_PACKAGE");
  if (package == nullptr || *package == '\0') {
    GTEST_SKIP() << "DIALFEE_PACKAGE names no package (scripts/test.sh makes and names one)";
  }
  ASSERT_TRUE(std::filesystem::exists(package)) << package;
  const std::string base = std::string(DIALFEE_BUILD_DIR) + "/debian-base";
  if (!std::filesystem::exists(base + "/.complete")) {
    std::filesystem::remove_all(base);
    RunOptions make;
    make.folder = DIALFEE_BUILD_DIR;
    make.args = {"--variant=minbase", Codename(), base};
    make.timeoutSeconds = 1200;
    const RunResult made = RunProgram("/usr/sbin/debootstrap", make);
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    std::ofstream(base + "/.complete") << "made by debootstrap\n";
  }

  E2eFolder folder;
  const std::string root = folder.path() + "/root";
  RunOptions copy;  // cp -a: the base holds device nodes and owners to keep
  copy.folder = folder.path();
  copy.args = {"-a", base, root};
  copy.timeoutSeconds = 300;
  const RunResult copied = RunProgram("cp", copy);
  ASSERT_EQ(copied.status, 0) << copied.err;
  std::filesystem::copy_file("/etc/resolv.conf", root + "/etc/resolv.conf",
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(package, root + "/tmp/dialfee.deb");

  std::string log;
  EXPECT_NE(InRoot(root, "command -v dialfee linejoin", &log).status, 0) << log;
  const RunResult install = InRoot(root,
                                   "export DEBIAN_FRONTEND=noninteractive; apt-get update -qq && "
                                   "apt-get install -y --no-install-recommends /tmp/dialfee.deb",
                                   &log, 900);
  ASSERT_EQ(install.status, 0) << log;
  EXPECT_TRUE(Has(install.out, "Setting up dialfee (1.200)")) << log;

  struct Case {
    const char* command;
    const char* output;  ///< a part of standard output
  } cases[] = {
      {"dialfee --version", "dialfee 1.200 ml\n"},
      {"linejoin --version", "linejoin 1.130 ml\n"},
      {"cp -r /usr/share/doc/dialfee/examples/demo /tmp/demo && mkdir /tmp/demo/NETMAIL && "
       "cd /tmp/demo && dialfee NOSCREEN && test -s FDRESULT.TXT",
       "Results have been produced."},
      {"cd /tmp/demo && dialfee --systems",
       "address,system,calls,minutes,charge,missing,start_units,total\r\n"},
      {"dpkg-query -W -f '${Status} ${Version}' dialfee", "install ok installed 1.200"},
      {"dpkg -L dialfee", "/usr/share/man/man1/dialfee.1.gz\n"},
      {"gzip -dc /usr/share/doc/dialfee/changelog.gz", "dialfee (1.200) unstable"},
      {"head -n 1 /usr/share/doc/dialfee/copyright", "Format: https://www.debian.org/doc/"},
  };
  for (const Case& c : cases) {
    const RunResult r = InRoot(root, c.command, &log);
    EXPECT_EQ(r.status, 0) << c.command << "\n" << r.err;
    EXPECT_TRUE(Has(r.out, c.output)) << c.command << "\n" << r.out;
  }

  const RunResult remove = InRoot(
      root, "apt-get remove -y dialfee && ! command -v dialfee && ! test -e /usr/share/doc/dialfee",
      &log, 300);
  EXPECT_EQ(remove.status, 0) << log;
  std::ofstream(std::string(DIALFEE_BUILD_DIR) + "/debian-install.log") << log;
}

}  // namespace
