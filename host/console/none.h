// The headless `none` front end: video memory is kept by the platform as always, no keys arrive,
// and at exit the screen can be written out as UTF-8 text (DOOR_CONSOLE_DUMP=path).
#pragma once

#include <string>

// Writes the local screen (every row, trailing blanks cut) as UTF-8 text to path; false on failure.
bool DumpScreenText(const std::string& path, std::string* error);
// Registers the exit hook that dumps the screen when DOOR_CONSOLE_DUMP names a file.
bool StartNoConsole(std::string* error);
