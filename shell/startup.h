// DIALFEE's start-up: the switch dispatch and the main loop.
#pragma once

/// Runs DIALFEE: the switch's run, or the main menu again and again; it never returns, as
/// every run ends through the process end.
[[noreturn]] void DialfeeMain(int argc, char** argv);
/// Fills the hand-over table with what lies above its callers: the report engine, which the
/// result pages' F2 and F9 run.
void InstallHandovers();
/// Performs the action of every switch that the switch word matches (the unattended runs
/// end the program).
void DispatchSwitch();
