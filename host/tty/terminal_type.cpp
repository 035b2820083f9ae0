// The terminal type check, in a file of its own: term.h's capability macros (lines, columns, ...)
// would take over ordinary names in the front end's code.
#include "host/tty/terminal_type.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

std::string TerminalTypeProblem(const char* type, int fd) {
  const std::string name = type ? type : "";
  if (name.empty()) return "TERM is not set, so the local screen cannot be drawn";
  int found = 0;
  // With an error pointer a missing type is reported here instead of ending the program.
  if (setupterm(name.c_str(), fd, &found) != OK || found != 1)
    return "the terminal type \"" + name + "\" (TERM) is not known here";
  const char* move = tigetstr("cup");
  const bool canMove = move && move != reinterpret_cast<const char*>(-1) && *move;
  del_curterm(cur_term);
  if (!canMove) return "the terminal type \"" + name + "\" (TERM) cannot place the cursor";
  return "";
}
