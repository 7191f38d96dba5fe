// LINEJOIN's screens: the notice of the first start and the setup dialogs.
#pragma once

/// Takes over the terminal for the screens (a second call changes nothing); the combining
/// run never calls it, so its console lines stay plain text on standard output.
void TakeScreen();
/// The notice shown when DIALFEE.CML is missing; closes on a key.
void ShowFirstRunNotice();
/// The important message, then the fake directory, the number of lines, the log files and
/// the history files; saves DIALFEE.CML and ends the program with status 0.
[[noreturn]] void RunMultilineSetup();
