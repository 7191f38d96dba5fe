// The switch word of the command line.
#pragma once

#include <string>
#include <string_view>

/// The first parameter cut to 9 characters, blanks, "/", "-", "\" and "=" removed in that
/// order, then upper case.
std::string BuildSwitchWord(std::string_view firstParameter);
