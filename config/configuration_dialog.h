// The configuration dialog: every setting in five screens inside one window (path names,
// calculation setup, mail setup, CostWatch, saving).
#pragma once

/// Walks the user through the settings; each value goes into the settings as it is
/// entered. Returns to the caller, or ends the program: after saving, or after a change of
/// the history or log path that was not saved.
void ConfigurationDialog();
