// The COSTWATCH switch, which runs the report engine with the CostWatch check (cost_watch.h).
#pragma once

/// The COSTWATCH switch: the check on for this run whatever DIALFEE.CFG says, then the report
/// (check and results text) and the end of the program. Without DIALFEE.CFG it ends at once
/// with a two-line message.
[[noreturn]] void RunCostWatch();
