// cmake/NewsToChangelog.cmake, which makes the package's changelog from NEWS: entries in
// order, Debian's trailer with the right weekday, semicolons kept, and a NEWS that does not
// match the program refused.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/e2e_support.h"

namespace {

// What one run of the script left behind; the tests judge a conversion by these values alone.
struct Made {
  int status;
  std::string changelog;
  // Standard output followed by standard error, so a reason is found whichever of the two carried
  // it.
  std::string err;
};

// Runs the script on news in a folder of its own, so no changelog of an earlier case can be read
// back as this one's.
Made Convert(const std::string& news, const std::string& version) {
  E2eFolder folder;
  folder.Write("NEWS", news);
  RunOptions options;
  options.folder = folder.path();
  // CMake takes the -D definitions only when they come before -P, so the script's path stays last.
  options.args = {"-DNEWS=" + folder.path() + "/NEWS",
                  "-DOUT=" + folder.path() + "/changelog",
                  "-DVERSION=" + version,
                  "-DMAINTAINER=A Maintainer <a@example.org>",
                  "-P",
                  std::string(DIALFEE_SOURCE_DIR) + "/cmake/NewsToChangelog.cmake"};
  const RunResult r = RunProgram(DIALFEE_CMAKE, options);
  return {r.status, folder.Read("changelog"), r.out + r.err};
}

TEST(NewsChangelogTest, EveryEntryInOrderWithItsWeekday) {
  // Dates around the leap-year rules and the turn of the year. 1900 had no 29 February: the 28th
  // was a Wednesday, so 1 March is a Thursday, and a wrongly counted leap day would give Friday.
  // 2000, divisible by 400, did have one.
  const struct {
    const char* date;     ///< as NEWS writes it
    const char* trailer;  ///< as the changelog gives it
  } dates[] = {
      {"1 January 1998", "Thu, 01 Jan 1998"}, {"29 February 2000", "Tue, 29 Feb 2000"},
      {"1 March 1900", "Thu, 01 Mar 1900"},   {"31 December 2099", "Thu, 31 Dec 2099"},
      {"2 January 2027", "Sat, 02 Jan 2027"}, {"4 March 2024", "Mon, 04 Mar 2024"},
      {"1 January 2023", "Sun, 01 Jan 2023"},
  };
  for (const auto& d : dates) {
    // The semicolon matters because CMake separates list items with it: text handled as a list
    // could lose it or break there.
    const Made made = Convert(std::string("A heading line of NEWS, not an entry.\n\n") +
                                  "Version 2.0, " + d.date +
                                  "\n  * Two things; one line.\n    Its second line.\n\n"
                                  "Version 1.0, 1 January 1998\n  * The first.\n",
                              "2.0");
    ASSERT_EQ(made.status, 0) << made.err;
    // Comparing the whole text also proves that the heading line is dropped and one-digit days are
    // padded.
    EXPECT_EQ(made.changelog,
              std::string("dialfee (2.0) unstable; urgency=medium\n\n"
                          "  * Two things; one line.\n    Its second line.\n\n"
                          " -- A Maintainer <a@example.org>  ") +
                  d.trailer +
                  " 12:00:00 +0000\n\n"
                  "dialfee (1.0) unstable; urgency=medium\n\n  * The first.\n\n"
                  " -- A Maintainer <a@example.org>  Thu, 01 Jan 1998 12:00:00 +0000\n")
        << d.date;
  }
}

TEST(NewsChangelogTest, ANewsThatDoesNotFitIsRefused) {
  const struct {
    const char* news;
    const char* version;
    // Text that must occur somewhere in the run's output.
    const char* reason;
  } cases[] = {
      {"Version 1.0, 1 January 1998\n  * x\n", "2.0", "the newest entry is 1.0"},
      {"Version 2.0, 1 Janvier 1998\n  * x\n", "2.0", "no month 'Janvier'"},
      {"Version 2.0 of 1 January 1998\n  * x\n", "2.0", "cannot read the heading"},
      {"No entry at all.\n", "2.0", "NEWS: no entry"},
  };
  for (const auto& c : cases) {
    const Made made = Convert(c.news, c.version);
    EXPECT_NE(made.status, 0) << c.news;
    EXPECT_NE(made.err.find(c.reason), std::string::npos) << c.news << made.err;
    EXPECT_EQ(made.changelog, "") << "nothing written: " << c.news;
  }
}

}  // namespace
