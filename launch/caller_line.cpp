// The host facts behind a drop file's COMn; see caller_line.h.
#include "launch/caller_line.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Unix 98 pseudo-terminal slaves have these major numbers.
constexpr unsigned kPtyMajorFirst = 136;
constexpr unsigned kPtyMajorLast = 143;

// A terminal is the sysop's own when it is the launcher's controlling terminal and a shell's job
// control started the launcher there: BBS software that gives a door a terminal of the caller's
// makes it the door's own session (the door leads it, or a script without job control does).
bool SysopsTerminal(int fd) {
  const pid_t session = getsid(0);
  return tcgetsid(fd) == session && getpgrp() != session;
}

// What a descriptor is as a caller's line; empty when no caller can be on it (a file, /dev/null, the
// sysop's terminal, the serial device itself).
std::string CallerKind(int fd, const struct stat& device, bool haveDevice) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return "";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (S_ISFIFO(st.st_mode)) return "a pipe";
  if (!S_ISCHR(st.st_mode) || !isatty(fd) || SysopsTerminal(fd)) return "";
  if (haveDevice && st.st_rdev == device.st_rdev) return "";
  const unsigned deviceMajor = major(st.st_rdev);
  return deviceMajor >= kPtyMajorFirst && deviceMajor <= kPtyMajorLast ? "a pseudo-terminal" : "a terminal";
}

}  // namespace

ComPortFacts InspectComPort(const std::string& device, bool lookAtStdio) {
  ComPortFacts facts;
  facts.stdioUnknown = !lookAtStdio;
  struct stat dev {};
  const bool haveDevice = stat(device.c_str(), &dev) == 0 && S_ISCHR(dev.st_mode);
  const std::string in = lookAtStdio ? CallerKind(0, dev, haveDevice) : "";
  const std::string out = lookAtStdio ? CallerKind(1, dev, haveDevice) : "";
  if (!in.empty() && !out.empty()) {
    facts.stdioCaller = in == out ? in : in + " and " + out;
    return facts;
  }
  // Non-blocking, so a modem port without carrier answers at once; the call is not the launcher's.
  const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    facts.serialPort = false;
    facts.notSerial = std::strerror(errno);
    return facts;
  }
  struct termios t {};
  struct serial_struct serial {};
  if (tcgetattr(fd, &t) != 0) {
    facts.serialPort = false;
    facts.notSerial = "not a terminal device";
  } else if (ioctl(fd, TIOCGSERIAL, &serial) == 0 && serial.type == PORT_UNKNOWN) {
    // The kernel keeps ttyS devices for ports that are not there; their type is unknown.
    facts.serialPort = false;
    facts.notSerial = "no UART there";
  }
  close(fd);
  return facts;
}

int TerminalRows(int fd) {
  struct winsize size {};
  if (!isatty(fd) || ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_row;
}
