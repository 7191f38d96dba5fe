// The background screen of the interactive program: a light shade under a rule at the top
// and a light grey band with the version at the bottom.
#pragma once

/// Draws the whole 80 x 25 title frame.
void DrawTitleFrame();
/// The version line of the bottom band, centred on row 25 in black on light grey.
void PutVersionLine();
