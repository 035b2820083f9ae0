// The local console front end that main() starts: `tty` (the sysop's terminal), `none` (headless)
// or `unix:PATH` (an attachable console on a Unix socket). Each registers its service hooks
// (keys in, screen out, the descriptor to sleep on) and an exit hook that restores the terminal.
#pragma once

#include <cstdint>
#include <string>

struct HostSettings;

// Why a front end did not start when the session can go on without a local console.
enum ConsoleFallback {
  kConsoleNoFallback,   // started, or a real failure (the door stops as at a start-up error)
  kConsoleBusy,         // another door holds the terminal or the socket
  kConsoleUnfit,        // the terminal cannot show the screen, or the door is not in its foreground
  kConsoleUnavailable,  // the front end's module cannot be loaded
};

// Starts the front end settings.console names, "%n" in a socket path standing for the node number.
// A console that another door holds, or a terminal that cannot show the screen, leaves this
// session without a local console: one line on stderr says so (not for a default that another
// door's terminal turned away, which would write into that door's screen). False with a message for
// an unknown name or a front end that cannot start.
bool StartConsoleFrontEnd(const HostSettings& settings, int32_t node, std::string* error);
// Starts a front end by the setting's text: "tty", "none" (or empty) or "unix:PATH"; *fallback says
// when the session can go on without it.
bool StartConsoleByName(const std::string& console, std::string* error, ConsoleFallback* fallback);
// The console setting with "%n" replaced by the node number.
std::string ConsoleForNode(const std::string& console, int32_t node);
