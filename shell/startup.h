// DIALFEE's start-up: the switch dispatch and the main loop.
#pragma once

/// Runs DIALFEE; returns only in tests (every run ends through the process end).
int DialfeeMain(int argc, char** argv);
/// Fills the hand-over table with the parts that are built and lie above their callers.
void InstallHandovers();
/// Performs the action of every switch that the switch word matches (the unattended runs
/// end the program).
void DispatchSwitch();
