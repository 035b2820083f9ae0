// Reads HostSettings from the DOOR_* environment. Besides the plain values it decides the default
// console: the sysop's terminal only when standard error is a terminal, not the caller's line, and
// the door runs in that terminal's foreground (a door started in the background by a listener or a
// script would be stopped by the terminal for taking it).
#include "host/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

std::string Env(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? std::string(v) : std::string();
}

void Problem(HostSettings& s, const std::string& text) {
  if (s.error.empty()) s.error = text;
}

// Terminal device of an open descriptor; false when it is not a terminal.
bool TerminalOf(int fd, dev_t* dev) {
  struct stat st {};
  if (!isatty(fd) || fstat(fd, &st) != 0) return false;
  *dev = st.st_rdev;
  return true;
}

// Whether a COM value puts the caller on the terminal that standard error is.
bool LineIsTerminal(const std::string& value, dev_t termDev) {
  auto sameAs = [&](int fd) {
    dev_t d;
    return TerminalOf(fd, &d) && d == termDev;
  };
  if (value == "stdio" || value == "telnet:stdio") return sameAs(0) || sameAs(1);
  std::string rest;
  for (const char* prefix : {"telnet:fd:", "fd:"}) {
    const std::string p(prefix);
    if (value.compare(0, p.size(), p) == 0) {
      rest = value.substr(p.size());
      char* end = nullptr;
      const long fd = std::strtol(rest.c_str(), &end, 10);
      return end && *end == '\0' && !rest.empty() && fd >= 0 && fd < 1 << 20 && sameAs(static_cast<int>(fd));
    }
  }
  if (!value.empty() && value[0] == '/') {
    struct stat st {};
    return stat(value.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == termDev;
  }
  return false;
}

std::string DefaultConsole(const HostSettings& s) {
  dev_t termDev;
  if (!TerminalOf(2, &termDev)) return "none";
  const pid_t foreground = tcgetpgrp(2);
  if (foreground < 0 || foreground != getpgrp()) return "none";
  for (int n = 1; n <= 8; ++n) {
    if (LineIsTerminal(s.com[n], termDev)) return "none";
  }
  return "tty";
}

}  // namespace

HostSettings ReadHostSettings() {
  HostSettings s;
  for (int i = 0; i < 26; ++i) s.driveDir[i] = Env(std::string("DOOR_DRIVE_") + static_cast<char>('A' + i));
  for (int n = 1; n <= 8; ++n) s.com[n] = Env("DOOR_COM" + std::to_string(n));

  const std::string fossil = Env("DOOR_FOSSIL");
  if (fossil == "off") {
    s.fossilResident = false;
  } else if (!fossil.empty() && fossil != "on") {
    Problem(s, "DOOR_FOSSIL=" + fossil + ": on or off");
  }

  const std::string rows = Env("DOOR_SCREEN_ROWS");
  if (rows == "50") {
    s.screenRows = 50;
  } else if (!rows.empty() && rows != "25") {
    Problem(s, "DOOR_SCREEN_ROWS=" + rows + ": 25 or 50");
  }

  const std::string console = Env("DOOR_CONSOLE");
  if (console == "tty" || console == "none" || (console.compare(0, 5, "unix:") == 0 && console.size() > 5)) {
    s.console = console;
    s.consoleGiven = true;
  } else {
    if (!console.empty()) Problem(s, "DOOR_CONSOLE=" + console + ": tty, none or unix:PATH");
    s.console = DefaultConsole(s);
  }
  return s;
}

const std::string& DriveDir(const HostSettings& settings, char letter) {
  static const std::string kNone;
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return kNone;
  return settings.driveDir[letter - 'A'];
}
