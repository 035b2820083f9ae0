// The `tty` console front end as the program starts it: graffo-tty.so, which alone links curses, is
// loaded only when the settings ask for that console, so other runs load no terminal library.
#pragma once

#include <string>

#include "host/console/console.h"
#include "host/tty_module.h"

// The program's screen and keyboard buffer as the module reaches them.
const TtyHostRecord* ProgramTtyHost();
// Where the module is looked for (ModulePath: beside the program, else the installed folder).
std::string TtyModulePath();
// Loads the module at path and fills *module; false with a message naming the file and the
// loader's reason.
bool LoadTtyModule(const std::string& path, TtyModuleRecord* module, std::string* error);
// Loads the module, starts the front end on /dev/tty and registers its service and exit hooks.
// A module that cannot be loaded leaves the session without a local console (*fallback).
bool StartTtyConsole(std::string* error, ConsoleFallback* fallback);
