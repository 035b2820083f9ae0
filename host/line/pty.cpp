// The pty:PATH backend: a pseudo-terminal whose slave is linked at PATH, so a terminal program can
// be the caller. Carrier is "some program holds the slave open", seen as POLLHUP on the master.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/line/lines.h"
#include "host/syscalls.h"

namespace {

// The master reports a hang-up while no program holds the slave; a new program brings it back.
bool PtyAfterPoll(FdLine* line, short revents) {
  bool slaveHeld = !(revents & POLLHUP);
  if (slaveHeld) line->carrier = true;
  if (!(revents & POLLIN)) {
    if (!slaveHeld) LineLoseCarrier(line);
    return false;
  }
  return true;
}

// Closing a pty master hangs the slave up and throws away what its program has not read yet; give
// the program a moment (at most a second) to read the closing lines first.
void DrainPtySlave(FdLine* line) {
  if (!line->carrier || line->linkTarget.empty()) return;
  int slave = Syscalls.open(line->linkTarget.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave < 0) return;
  for (int waitedMs = 0; waitedMs < 1000; waitedMs += 10) {
    int unread = 0;
    if (Syscalls.ioctl(slave, FIONREAD, &unread) != 0) break;
    // The kernel moves bytes to the slave side a moment after the write; "nothing unread" is only
    // believed once that moment has surely passed.
    if (unread == 0 && waitedMs >= 50) break;
    struct pollfd none = {-1, 0, 0};
    Syscalls.poll(&none, 1, 10);
  }
  Syscalls.close(slave);
}

}  // namespace

const LineOps kPtyLineOps = {
    .modemStatus = LineDescriptorStatus,
    .setControl = LineHangUpOnDtrDrop,
    .configure = nullptr,
    .beforePoll = nullptr,
    .afterPoll = PtyAfterPoll,
    .readEnded = LineReadEndsCall,
    .loseCarrier = LineCarrierGone,
    .drain = DrainPtySlave,
    .letGo = LineCloseDescriptors,
    .carrierReturns = true,
};

FdLine* OpenPtyLine(const std::string& linkPath, std::string* error) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    *error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
    if (master >= 0) close(master);
    return nullptr;
  }
  const char* slaveName = ptsname(master);
  std::string slave = slaveName ? slaveName : "";
  // Raw on the slave side, set through a short-lived open of it; closing it again leaves the master
  // in its "no program" state until the caller's terminal program opens the link.
  int s = slave.empty() ? -1 : open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (s < 0) {
    *error = std::string("cannot open the pseudo-terminal's slave: ") + std::strerror(errno);
    close(master);
    return nullptr;
  }
  struct termios t;
  if (tcgetattr(s, &t) == 0) {
    cfmakeraw(&t);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(s, TCSANOW, &t);
  }
  close(s);
  // A link left by an earlier run is replaced; anything else at that path is not ours to remove.
  struct stat st;
  if (lstat(linkPath.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      *error = "cannot link the pseudo-terminal at " + linkPath + ": a file that is not a link is there";
      close(master);
      return nullptr;
    }
    unlink(linkPath.c_str());
  }
  if (symlink(slave.c_str(), linkPath.c_str()) != 0) {
    *error = "cannot link the pseudo-terminal at " + linkPath + ": " + std::strerror(errno);
    close(master);
    return nullptr;
  }
  FdLine* line = NewFdLine(master, master, &kPtyLineOps);
  line->linkPath = linkPath;
  line->linkTarget = slave;
  line->carrier = false;
  LinePollNow(line);
  return line;
}

void WaitForPtyCaller(FdLine* line) {
  // POLLHUP stays raised on the master while no program holds the slave, so poll cannot sleep on it;
  // look a few times a second instead.
  while (line->open) {
    LinePollNow(line);
    if (line->carrier) return;
    struct pollfd none = {-1, 0, 0};
    Syscalls.poll(&none, 1, 50);
  }
}
