// The local console front end that main() starts: `tty` (the sysop's terminal), `none` (headless)
// or `unix:PATH` (an attachable console on a Unix socket). Each registers its service hooks
// (keys in, screen out, the descriptor to sleep on) and an exit hook that restores the terminal.
#pragma once

#include <string>

struct HostSettings;

// Starts the front end settings.console names; false with a message for an unknown name or a
// front end that cannot start.
bool StartConsoleFrontEnd(const HostSettings& settings, std::string* error);
// The same by the setting's text: "tty", "none" (or empty) or "unix:PATH".
bool StartConsoleByName(const std::string& console, std::string* error);
