// Chooses and starts the local console front end by the DOOR_CONSOLE setting's value.
#include "host/console.h"

#include "host/console_none.h"
#include "host/console_tty.h"
#include "host/console_unix.h"
#include "host/settings.h"

// Compares the setting's text exactly, case included, and hands the work to the matching starter;
// for a socket the five characters of the prefix are cut off, so "unix:/tmp/c" passes on "/tmp/c".
bool StartConsoleByName(const std::string& console, std::string* error) {
  if (console == "tty") return StartTtyConsole(error);
  if (console.empty() || console == "none") return StartNoConsole(error);
  if (console.rfind("unix:", 0) == 0) return StartUnixConsole(console.substr(5), error);
  // error may be null here.
  if (error) *error = "unknown console front end \"" + console + "\" (tty, none or unix:PATH)";
  return false;
}

bool StartConsoleFrontEnd(const HostSettings& settings, std::string* error) {
  return StartConsoleByName(settings.console, error);
}
