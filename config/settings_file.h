// DIALFEE.CFG: the settings as 17 text lines, a fixed label and the value from column 40.
#pragma once

#include <string>
#include <string_view>

#include "run/run_state.h"

/// Resets the run state, reads today's date, chooses the first menu pick and loads
/// DIALFEE.CFG. A file older than version 0.105 is renamed to DIALFEE.CFG.old; a value cut
/// to its width and a value out of its range (SettingValueRemark) are named on standard
/// error as the run ends.
void LoadSettings();
/// True when DIALFEE.CFG exists but is older than version 0.105, so that LoadSettings would
/// set it aside; reads the file, changes nothing.
bool SettingsFileIsTooOld();
/// Writes DIALFEE.CFG from the current settings, replacing the file atomically.
void SaveSettings();

/// The file's bytes for the given settings.
std::string SettingsFileText(const Settings& settings);
/// Reads lines 3 to 17 (line 1 and 2 are the caller's) into settings.
void ParseSettingLine(int lineNumber, std::string_view line, Settings* settings);
/// True when the value of a line from 3 on holds more than its width keeps (blanks after
/// the value do not count).
bool SettingValueIsCut(int lineNumber, std::string_view line);
/// What LoadSettings says on standard error of the value of a line from 3 on, empty when
/// nothing: a night time outside 0 to 24 ("Night time ends -5 is outside 0 to 24, used as it
/// stands"), a negative amount of money (the start units, the CostWatch maximum) or a negative
/// negotiation time, each used as it stands, and a negotiation time that is no number or
/// lies beyond 16 bits ("Negotiation time 9e99 is outside -32768 to 32767, taken as 0").
std::string SettingValueRemark(int lineNumber, std::string_view line);
/// The characters of a line's value that are kept (a path: 30).
std::size_t SettingValueWidth(int lineNumber);
/// The version number in characters 37 to 41 of line 1 (after a UTF-8 byte-order mark).
double SettingsFileVersion(std::string_view firstLine);
/// "Monday" ... "Sunday" for 0 to 6, "n/a" for 7, empty otherwise.
std::string_view ReducedDayNameOf(int day);
