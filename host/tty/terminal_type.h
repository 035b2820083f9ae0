// Whether a terminal type can show the local screen: curses must find it in the terminfo database
// and it must be able to place the cursor (dumb and printing terminals cannot).
#pragma once

#include <string>

// Empty when the type can show the screen; otherwise why not, in words for the sysop. Looks the
// type up without starting curses, so the terminal at fd is neither written to nor changed.
std::string TerminalTypeProblem(const char* type, int fd);
