// Ask node: asks for a node address and runs the report engine in node mode, whose output
// is the node results window (node_results.h).
#pragma once

#include <string>
#include <string_view>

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
