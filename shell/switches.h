// The command line: the switch word, and the parameters answered before the program starts.
#pragma once

#include <string>
#include <string_view>

/// The first parameter cut to 9 characters, blanks, "/", "-", "\" and "=" removed in that
/// order, then upper case.
std::string BuildSwitchWord(std::string_view firstParameter);

/// True when the switch word selects one of the five runs.
bool SelectsRun(std::string_view switchWord);

/// The line for standard error when a non-empty first parameter selects no run (the
/// interactive program starts all the same); empty otherwise.
std::string UnknownSwitchWarning(std::string_view firstParameter);

/// What an exact first parameter asks for instead of a run.
enum class CommandRequest {
  kNone,
  kHelp,
  kVersion,
  kCalls,
  kSystems,
  kDays,
  kRates,
  kLoadRates,
  kCompare,
};
CommandRequest RequestOf(std::string_view firstParameter);

/// The text of --help: every switch, the files kept in the current folder, how paths are
/// written, where the manual is.
std::string DialfeeUsage();
/// The line of --version.
std::string DialfeeVersionLine();
