// Reads HostSettings from the DOOR_* environment: the plain values, the DOOR_COMn line values, and
// the default console: the sysop's terminal only when standard error is a terminal, not the
// caller's line, and the door runs in that terminal's foreground (a door started in the background
// by a listener or a script would be stopped by the terminal for taking it).
#include "host/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/dos/dos.h"

namespace {

// Turns text values into line specs, switches and drive folders. ReadHostSettings fills the drives
// and the eight lines first and settles the console last, because DefaultConsole compares the
// parsed lines with the terminal on standard error. A bad value does not stop the reading: the
// first bad switch is kept in error, while each line has its own lineError and falls back to an
// empty LineSpec. ParseLineSpec tries the forms in turn and hands the network ones to ParseListen
// and ParseConnect.
constexpr const char* kLineUsage =
    "a line is a device path, stdio, fd:N, telnet:stdio, telnet:fd:N, listen:HOST:PORT, "
    "telnet-listen:HOST:PORT, connect:HOST:PORT, telnet-connect:HOST:PORT or pty:PATH (a device path "
    "may end in ,nocarrier)";

// Marks a serial port whose cable does not carry DCD, as a local line.
constexpr const char* kNoCarrierSuffix = ",nocarrier";

// *rest is written only on a match, so a caller can try one prefix after another with the same
// string.
bool StartsWith(const std::string& s, const char* prefix, std::string* rest) {
  size_t n = std::char_traits<char>::length(prefix);
  if (s.compare(0, n, prefix) != 0) return false;
  *rest = s.substr(n);
  return true;
}

// The callers pass accepted text to std::stoi, which throws on empty or overflowing input; nine
// digits, at most 999999999, always fit a 32-bit int.
bool AllDigits(const std::string& s) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Splits at the last colon, so an IPv6 host keeps its own: "[::1]:2323" gives host "::1" and port
// "2323". Without a colon the whole text is the port, and a missing host becomes 127.0.0.1. On
// failure *spec is left as it was.
bool ParseListen(const std::string& rest, LineSpec* spec, std::string* error) {
  size_t colon = rest.rfind(':');
  std::string host = colon == std::string::npos ? "" : rest.substr(0, colon);
  std::string port = colon == std::string::npos ? rest : rest.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (!AllDigits(port) || std::stoi(port) > 65535) {
    *error = "the port of a listening line is a number from 0 to 65535";
    return false;
  }
  spec->backend = LineBackend::kListen;
  spec->host = host.empty() ? "127.0.0.1" : host;
  spec->port = port;
  return true;
}

// connect:HOST:PORT, where the caller's side (BBS software in socket mode) listens.
bool ParseConnect(const std::string& rest, LineSpec* spec, std::string* error) {
  const size_t colon = rest.rfind(':');
  // ParseListen does the splitting and the range check, but it also accepts a bare port and port
  // 0, which give nothing to connect to, so those are refused here. std::stoi is reached only once
  // ParseListen has accepted the digits.
  if (colon == std::string::npos || colon == 0 || !ParseListen(rest, spec, error) ||
      std::stoi(spec->port) == 0) {
    *spec = LineSpec();
    *error = "a connecting line names HOST:PORT, the port a number from 1 to 65535";
    return false;
  }
  // Replaces the kListen that ParseListen has just set.
  spec->backend = LineBackend::kConnect;
  return true;
}

// An unset variable and an empty one read alike, so either leaves the default in force.
std::string Env(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? std::string(v) : std::string();
}

// Only the first problem is kept; later ones do not overwrite it.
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

// Whether a line puts the caller on the terminal that standard error is.
bool LineIsTerminal(const LineSpec& spec, dev_t termDev) {
  auto sameAs = [&](int fd) {
    dev_t d;
    return TerminalOf(fd, &d) && d == termDev;
  };
  switch (spec.backend) {
    case LineBackend::kStdio:
      return sameAs(0) || sameAs(1);
    case LineBackend::kFd:
      return sameAs(spec.fd);
    // Compared by device number, so a symbolic link to the terminal matches too, and the device is
    // not opened for the test.
    case LineBackend::kSerial: {
      struct stat st {};
      return stat(spec.path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == termDev;
    }
    default:
      return false;
  }
}

std::string DefaultConsole(const HostSettings& s) {
  dev_t termDev;
  if (!TerminalOf(2, &termDev)) return "none";
  const pid_t foreground = tcgetpgrp(2);
  // tcgetpgrp fails when standard error is not this process's controlling terminal; a different
  // group means the door is in the background.
  if (foreground < 0 || foreground != getpgrp()) return "none";
  for (int n = 1; n <= 8; ++n) {
    if (LineIsTerminal(s.line[n], termDev)) return "none";
  }
  return "tty";
}

}  // namespace

HostSettings ReadHostSettings() {
  HostSettings s;
  for (int i = 0; i < 26; ++i) s.driveDir[i] = Env(std::string("DOOR_DRIVE_") + static_cast<char>('A' + i));
  // Lines are indexed by port number, DOOR_COM1 in line[1]. They must be parsed before
  // DefaultConsole looks at them below.
  for (int n = 1; n <= 8; ++n) SetLineSetting(s, n, Env("DOOR_COM" + std::to_string(n)));

  const std::string fossil = Env("DOOR_FOSSIL");
  // In this switch and those below, the default's own word is accepted but sets nothing, and any
  // other unknown word is reported while the default stays.
  if (fossil == "off") {
    s.fossilResident = false;
  } else if (!fossil.empty() && fossil != "on") {
    Problem(s, "DOOR_FOSSIL=" + fossil + ": on or off");
  }

  const std::string charset = Env("DOOR_CHARSET");
  if (charset == "utf8") {
    s.charset = LineCharset::kUtf8;
  } else if (charset == "auto") {
    s.charset = LineCharset::kAuto;
  } else if (!charset.empty() && charset != "cp437") {
    Problem(s, "DOOR_CHARSET=" + charset + ": cp437, utf8 or auto");
  }

  const std::string standalone = Env("DOOR_STANDALONE");
  if (standalone == "on") {
    s.standalone = true;
  } else if (!standalone.empty() && standalone != "off") {
    Problem(s, "DOOR_STANDALONE=" + standalone + ": on or off");
  }

  const std::string rows = Env("DOOR_SCREEN_ROWS");
  if (rows == "50") {
    s.screenRows = 50;
  } else if (!rows.empty() && rows != "25") {
    Problem(s, "DOOR_SCREEN_ROWS=" + rows + ": 25 or 50");
  }

  const std::string console = Env("DOOR_CONSOLE");
  // The size test refuses a bare "unix:" with no path after it.
  if (console == "tty" || console == "none" || (console.compare(0, 5, "unix:") == 0 && console.size() > 5)) {
    s.console = console;
    s.consoleGiven = true;
  } else {
    // A bad value is reported and then treated like an unset one: the default console is chosen
    // and consoleGiven is not set.
    if (!console.empty()) Problem(s, "DOOR_CONSOLE=" + console + ": tty, none or unix:PATH");
    s.console = DefaultConsole(s);
  }
  return s;
}

bool ParseLineSpec(const std::string& value, LineSpec* spec, std::string* error) {
  *spec = LineSpec();
  std::string rest;
  // An empty value is no error: it leaves the default LineSpec.
  if (value.empty()) return true;
  if (value == "stdio" || value == "telnet:stdio") {
    spec->backend = LineBackend::kStdio;
    spec->telnet = value != "stdio";
    return true;
  }
  if (StartsWith(value, "fd:", &rest) || StartsWith(value, "telnet:fd:", &rest)) {
    if (!AllDigits(rest)) {
      *error = "fd: takes a descriptor number";
      return false;
    }
    spec->backend = LineBackend::kFd;
    // Only the two prefixes above reach this point, so the first letter tells them apart: 'f' for
    // plain, 't' for telnet.
    spec->telnet = value[0] == 't';
    spec->fd = std::stoi(rest);
    return true;
  }
  if (StartsWith(value, "listen:", &rest)) return ParseListen(rest, spec, error);
  if (StartsWith(value, "telnet-listen:", &rest)) {
    if (!ParseListen(rest, spec, error)) return false;
    // Set after parsing, since ParseListen fills only the backend, host and port.
    spec->telnet = true;
    return true;
  }
  if (StartsWith(value, "connect:", &rest)) return ParseConnect(rest, spec, error);
  if (StartsWith(value, "telnet-connect:", &rest)) {
    if (!ParseConnect(rest, spec, error)) return false;
    spec->telnet = true;
    return true;
  }
  if (StartsWith(value, "pty:", &rest)) {
    if (rest.empty()) {
      *error = "pty: takes the path where the terminal's link goes";
      return false;
    }
    spec->backend = LineBackend::kPty;
    spec->path = rest;
    return true;
  }
  if (value[0] == '/') {
    spec->backend = LineBackend::kSerial;
    spec->path = value;
    // The last comma starts the suffix: "/dev/ttyS0,nocarrier" gives the path "/dev/ttyS0" with
    // noCarrier set. A path with a comma of its own is accepted only with the suffix after it.
    size_t comma = value.rfind(',');
    if (comma != std::string::npos) {
      if (value.compare(comma, std::string::npos, kNoCarrierSuffix) != 0) {
        *error = std::string("a serial device takes no suffix but ") + kNoCarrierSuffix;
        return false;
      }
      spec->path = value.substr(0, comma);
      spec->noCarrier = true;
    }
    return true;
  }
  *error = kLineUsage;
  return false;
}

// The raw text stays in com even when it does not parse. The old error is cleared first, so a
// corrected value leaves none behind, and a failed parse resets the line because ParseLineSpec may
// have filled part of it. port indexes the arrays unchecked; ReadHostSettings passes 1 to 8.
void SetLineSetting(HostSettings& settings, int port, const std::string& value) {
  settings.com[port] = value;
  settings.lineError[port].clear();
  if (!ParseLineSpec(value, &settings.line[port], &settings.lineError[port]))
    settings.line[port] = LineSpec();
}

const std::string& DriveDir(const HostSettings& settings, char letter) {
  // Static, so the reference returned for a character that is no drive letter stays valid;
  // otherwise the reference points into settings and lasts only as long as it does.
  static const std::string kNone;
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return kNone;
  return settings.driveDir[letter - 'A'];
}

void InstallDriveMap(const HostSettings& settings) {
  // Letters without a folder are passed on as empty strings too, so each call covers all 26
  // drives.
  for (int i = 0; i < 26; ++i) SetDosDrive(static_cast<char>('A' + i), settings.driveDir[i]);
}
