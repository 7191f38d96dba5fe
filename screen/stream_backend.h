// The backend for a standard input that is not a terminal: keys are read from it as bytes,
// nothing is drawn.
#pragma once

#include <memory>

#include "screen/backend.h"

/// Reads keys from file descriptor fd (0 in the program).
std::unique_ptr<Backend> MakeStreamBackend(int fd = 0);
