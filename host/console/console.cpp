// Chooses and starts the local console front end by the DOOR_CONSOLE setting's value, and falls
// back to no console when another door holds the one asked for.
#include "host/console/console.h"

#include <cstdio>

#include "host/console/none.h"
#include "host/console/unix.h"
#include "host/settings.h"
#include "host/tty_module_loader.h"

// Turns the console setting into a started front end: the node number goes into the text, the text
// picks a starter, and after a failure the fallback value decides between giving up and starting
// headless. The substitution is one pass from left to right, so for node 3 "unix:/run/c%n" becomes
// "unix:/run/c3", while a "%" before another character or at the end stays.
std::string ConsoleForNode(const std::string& console, int32_t node) {
  std::string out;
  for (size_t i = 0; i < console.size(); ++i) {
    if (console[i] == '%' && i + 1 < console.size() && console[i + 1] == 'n') {
      out += std::to_string(node);
      ++i;
    } else {
      out += console[i];
    }
  }
  return out;
}

// The fallback is set before a starter runs, so an unknown name counts as a real failure.
bool StartConsoleByName(const std::string& console, std::string* error, ConsoleFallback* fallback) {
  *fallback = kConsoleNoFallback;
  if (console == "tty") return StartTtyConsole(error, fallback);
  if (console.empty() || console == "none") return StartNoConsole(error);
  if (console.rfind("unix:", 0) == 0) return StartUnixConsole(console.substr(5), error, fallback);
  if (error) *error = "unknown console front end \"" + console + "\" (tty, none or unix:PATH)";
  return false;
}

// error must not be null: it is written unchecked.
bool StartConsoleFrontEnd(const HostSettings& settings, int32_t node, std::string* error) {
  ConsoleFallback fallback;
  std::string why;
  if (StartConsoleByName(ConsoleForNode(settings.console, node), &why, &fallback)) return true;
  if (fallback == kConsoleNoFallback) {
    *error = why;
    return false;
  }
  if (settings.consoleGiven || fallback != kConsoleBusy)
    std::fprintf(stderr, "graffo: local console: %s; this session runs without a local console\n",
                 why.c_str());
  return StartNoConsole(error);
}
