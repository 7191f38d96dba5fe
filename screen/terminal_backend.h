// The backend for a real terminal (ncurses): the 80 x 25 screen centred in the terminal,
// CP437 shown as Unicode (or with the terminal's line drawing outside a UTF-8 locale), keys
// and mouse reports turned into DOS keys and MouseEvents, Ctrl-L to redraw.
#pragma once

#include <memory>
#include <string>

#include "screen/backend.h"

/// The terminal backend; nullptr, with *problem one line that names TERM, when the terminal
/// cannot show the screen (TERM unset, unknown here, or a terminal without cursor motion).
std::unique_ptr<Backend> MakeTerminalBackend(std::string* problem);
/// How long an ESC waits for the rest of a sequence before it counts as the Esc key: long
/// enough for a sequence that arrives in parts over ssh, short enough to feel immediate.
constexpr int kDefaultEscapeDelayMs = 100;
/// The wait in milliseconds that the ESCDELAY environment variable gives (value, null when
/// unset); the default when it is unset or no whole number of milliseconds.
int EscapeDelayOf(const char* value);

/// Called from the SIGWINCH handler: the terminal is laid out again at the next poll.
void NoteTerminalResized();
