// The stdio and fd:N backends: the caller's line is a descriptor pair the BBS handed over (a socket,
// pipes, a tty). Raw bytes unless telnet is asked for; a terminal is put in raw mode for the call.
#include <fcntl.h>
#include <sys/stat.h>

#include "host/lines.h"

namespace {

bool IsSocket(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool IsOpen(int fd) {
  return fd >= 0 && fcntl(fd, F_GETFD) != -1;
}

}  // namespace

FdLine* OpenStdioLine(int inFd, int outFd, bool telnet, std::string* error) {
  if (!IsOpen(inFd) || !IsOpen(outFd)) {
    *error = "standard input or output is not open";
    return nullptr;
  }
  FdLine* line = NewFdLine(inFd, outFd, IsSocket(outFd) ? LineKind::kSocket : LineKind::kStream);
  // The descriptor numbers 0 and 1 must stay taken after a hang-up (see LineHangUp).
  line->releaseToNull = true;
  LineMakeRaw(line);
  if (telnet) LineStartTelnet(line);
  return line;
}

FdLine* OpenInheritedLine(int fd, bool telnet, std::string* error) {
  if (!IsOpen(fd)) {
    *error = "descriptor " + std::to_string(fd) + " is not open";
    return nullptr;
  }
  FdLine* line = NewFdLine(fd, fd, IsSocket(fd) ? LineKind::kSocket : LineKind::kStream);
  LineMakeRaw(line);
  if (telnet) LineStartTelnet(line);
  return line;
}
