// F9 on the result pages of `dialfee CALC` over the demo data, with the print command lp
// missing, accepting the job or refusing it: what is printed and what standard error says
// when the program ends.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/e2e/e2e_support.h"

namespace {

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(LinuxPrinterTest, F9SaysWhyNothingWasPrinted) {
  const std::string noLp =
      "dialfee: no print command 'lp' found; install cups-client (or a spooler that provides "
      "lp)\n";
  const struct {
    const char* name;
    const char* lp;  ///< the script installed as bin/lp; nullptr: no lp on PATH
    bool printed;
    std::string err;  ///< standard error of the run
  } cases[] = {
      {"no lp", nullptr, false, noLp},
      {"lp takes the job", "#!/bin/sh\nexec /bin/cat > \"$PRINTED\"\n", true, ""},
      {"lp refuses the job",
       "#!/bin/sh\n/bin/cat > \"$PRINTED\"\necho 'lp: Error - No default destination.' >&2\n"
       "exit 1\n",
       true, "lp: Error - No default destination.\n"},
  };
  for (const auto& c : cases) {
    E2eFolder folder;
    folder.CopyDemo();
    folder.Write("bin/.keep", "");
    if (c.lp != nullptr) {
      folder.Write("bin/lp", c.lp);
      ASSERT_EQ(chmod((folder.path() + "/bin/lp").c_str(), 0755), 0);
    }
    RunOptions options;
    options.folder = folder.path();
    // PATH holds only the folder's bin/: no lp of the machine's is found.
    options.args = {"PATH=" + folder.path() + "/bin", "PRINTED=" + folder.path() + "/printed",
                    DIALFEE_BIN, "CALC"};
    // The rates of the system the table lacks, the notice, F9, a key, Esc.
    options.input = std::string("1.20\r0.40\r") + "x" + "\x1b[20~" + "x" + "\x1b";
    const RunResult r = RunProgram("/usr/bin/env", options);
    EXPECT_EQ(r.status, 0) << c.name << "\n" << r.err;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(folder.Exists("printed"), c.printed) << c.name;
    if (c.printed) {
      EXPECT_TRUE(Has(folder.Read("printed"), "Total charge is")) << c.name;
    }
    EXPECT_FALSE(Has(r.out, "dialfee: no print command")) << "standard error only: " << c.name;
  }
}

}  // namespace
