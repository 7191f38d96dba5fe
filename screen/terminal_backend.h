// The backend for a real terminal (ncurses): the 80 x 25 screen centred in the terminal,
// CP437 shown as Unicode, keys and mouse reports turned into DOS keys and MouseEvents.
#pragma once

#include <memory>

#include "screen/backend.h"

/// The terminal backend, or nullptr when the terminal cannot be opened.
std::unique_ptr<Backend> MakeTerminalBackend();
/// Called from the SIGWINCH handler: the terminal is laid out again at the next poll.
void NoteTerminalResized();
