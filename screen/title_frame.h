// The background screen of the interactive program: a light shade under a rule at the top
// and a light grey band with the version at the bottom; and the window of a tool whose file
// is missing.
#pragma once

#include <string_view>

/// Draws the whole 80 x 25 title frame.
void DrawTitleFrame();
/// The version line of the bottom band, centred on row 25 in black on light grey.
void PutVersionLine();
/// The red window of a tool that cannot run for want of a file: title on its top edge, then
/// the file's name, "does not exist" and "Returning to main menu". Drops the type-ahead,
/// waits for a key (left for the caller) and restores the screen beneath.
void MissingFileWindow(std::string_view title, std::string_view fileName);
