// Ask node: the results of the calls to one node, from a pass of the report engine that
// counts only that node's records.
#pragma once

#include <string>
#include <string_view>

#include "calc/billing.h"
#include "run/run_state.h"

/// The short form Ask node takes for one fixed address, in any letter case.
inline constexpr std::string_view kNodeAbbreviation = "ZC";
inline constexpr std::string_view kAbbreviatedNode = "2:2/0";

/// The address analysed for what was typed: the settings' own node number alone stands for
/// the settings' zone:net/node, the abbreviation for its address, anything else for itself.
std::string NodeTextOf(std::string_view entry, const Settings& settings);

/// Analyser pick 3: asks for a node address and, unless the entry is empty (or Esc), runs
/// the report engine in node mode, which shows the results window. Leaves analyserPick at 3.
void AskNode();

/// The report engine's output in node mode: the results window over the title frame, or a
/// notice when the node was found fewer than 5 times. Waits for a key and leaves it for the
/// caller.
void ShowNodeResults(const PassResults& results);
