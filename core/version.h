// DIALFEE's version and release date, the one place every banner, file and message takes
// them from.
#pragma once

#include <string>

inline constexpr const char* kVersionText = "1.200 ml";
inline constexpr const char* kReleaseDateText = "Marts 10, 1998";

/// The one-line rights notice of the banners and the Information window.
std::string RightsNotice();
/// The last line of every message body: "--- DIALFEE, version: " and the version.
std::string MessageTearLine();
