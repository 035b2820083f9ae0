// The stdio and fd:N backends: the caller's line is a descriptor pair the BBS handed over (a socket,
// pipes, a tty). Raw bytes unless telnet is asked for; a terminal is put in raw mode for the call.
#include <fcntl.h>
#include <unistd.h>

#include "host/line/lines.h"
#include "host/line/telnet.h"

namespace {

// stdio: the descriptors 0 and 1 must stay taken, or the next file opened would become them.
void PutNullOnDescriptors(FdLine* line) {
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) return;
  dup2(null, line->inFd);
  dup2(null, line->outFd);
  close(null);
}

bool IsOpen(int fd) {
  return fd >= 0 && fcntl(fd, F_GETFD) != -1;
}

// fd:N and stdio differ only in what becomes of the descriptors when the call ends.
constexpr LineOps HandedOverLine(void (*letGo)(FdLine*)) {
  return {
      .modemStatus = LineDescriptorStatus,
      .setControl = LineHangUpOnDtrDrop,
      .configure = nullptr,
      .beforePoll = nullptr,
      .afterPoll = nullptr,
      .readEnded = LineReadEndsCall,
      .loseCarrier = LineCarrierGone,
      .drain = nullptr,
      .letGo = letGo,
      .carrierReturns = false,
  };
}

}  // namespace

const LineOps kDescriptorLineOps = HandedOverLine(LineCloseDescriptors);
const LineOps kStdioLineOps = HandedOverLine(PutNullOnDescriptors);

FdLine* OpenStdioLine(int inFd, int outFd, bool telnet, std::string* error) {
  if (!IsOpen(inFd) || !IsOpen(outFd)) {
    *error = "standard input or output is not open";
    return nullptr;
  }
  // The telnet code first: a line it cannot serve is left as it was found.
  if (telnet && !TelnetReady(error)) return nullptr;
  FdLine* line = NewFdLine(inFd, outFd, &kStdioLineOps);
  LineMakeRaw(line);
  if (telnet && !LineStartTelnet(line, error)) return nullptr;
  return line;
}

FdLine* OpenInheritedLine(int fd, bool telnet, std::string* error) {
  if (!IsOpen(fd)) {
    *error = "descriptor " + std::to_string(fd) + " is not open";
    return nullptr;
  }
  if (telnet && !TelnetReady(error)) return nullptr;
  FdLine* line = NewFdLine(fd, fd, &kDescriptorLineOps);
  LineMakeRaw(line);
  if (telnet && !LineStartTelnet(line, error)) return nullptr;
  return line;
}
