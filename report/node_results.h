// The results of the calls to one node, from a pass of the report engine that counts only
// that node's records (Ask node, ask_node.h).
#pragma once

#include "calc/billing.h"

/// The report engine's output in node mode: the results window over the title frame, or a
/// notice when the node was found fewer than 5 times. Waits for a key and leaves it for the
/// caller.
void ShowNodeResults(const PassResults& results);
