// The sysop's terminal on the signals that end or stop the door: an end signal (SIGTERM, SIGHUP,
// SIGINT, SIGQUIT) and a stop (SIGTSTP) give the terminal back in its own modes first; a door
// continued in the background leaves the terminal alone until it is in the foreground again.
#pragma once

#include <termios.h>

#include <string>

// Remembers the terminal's descriptor and the modes to give back, and installs the handlers; a
// signal that is ignored stays ignored.
void TtySignalsInstall(int fd, const termios& shellModes);
// The bytes that take the terminal off the door's screen (attributes off, cursor shown, keypad
// off, main screen), once curses knows the terminal.
void TtySignalsSetLeave(const std::string& leave);
// Puts the previous handlers back (the console is closing).
void TtySignalsRemove();
// The terminal is in the door's modes: the front end may draw and read keys.
bool TtySignalsDrawing();
// The door was continued after a stop and has not taken the terminal back since.
bool TtySignalsResumed();
// The front end has taken the terminal back (it is in the door's modes again).
void TtySignalsTaken();
// Gives the terminal back as the handlers do; safe inside a signal handler.
void TtySignalsLeave();
// Whether the calling process is in the foreground process group of the terminal at fd.
bool TtyInForeground(int fd);
