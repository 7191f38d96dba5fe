// The analyser menu: the second-level menu of the analyser tools.
#pragma once

#include <functional>

#include "report/ask_node.h"
#include "screen/menu.h"

/// The analyser menu's pick list.
const MenuSpec& AnalyserMenuSpec();

/// Shows the analyser menu with TheRunState().analyserPick highlighted, runs the chosen
/// tool and shows the menu again until Esc or the exit pick. Only the tools store into
/// analyserPick, so the menu reopens on the tool last run. askNode is Ask node's pick (the
/// real one unless a test passes its own).
void RunAnalyserMenu(const std::function<void()>& askNode = AskNode);
