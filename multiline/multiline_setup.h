// LINEJOIN's screens: the notice of the first start and the setup dialogs. They take over
// the terminal when they open; the combining run never does, so its console lines stay
// plain text on standard output.
#pragma once

/// The notice shown when DIALFEE.CML is missing; closes on a key.
void ShowFirstRunNotice();
/// The first start, without DIALFEE.CML: the notice, the defaults saved, then the setup,
/// which ends the program.
[[noreturn]] void RunFirstStart();
/// The important message, then the fake directory, the number of lines, the log files and
/// the history files; saves DIALFEE.CML and ends the program with status 0.
[[noreturn]] void RunMultilineSetup();
