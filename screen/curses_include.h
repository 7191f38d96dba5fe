// The one place that picks the curses header. Its function-like macros are switched off
// (ncurses has a real function for each), so that names such as clear() and move() stay
// free in the files that include it.
#pragma once

#ifndef NCURSES_NOMACROS
#define NCURSES_NOMACROS 1
#endif

#if __has_include(<ncursesw/curses.h>)
#include <ncursesw/curses.h>
#else
#include <curses.h>
#endif
