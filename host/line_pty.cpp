// The pty:PATH backend: a pseudo-terminal whose slave is linked at PATH, so a terminal program can
// be the caller. Carrier is "some program holds the slave open", seen as POLLHUP on the master.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/lines.h"
#include "host/syscalls.h"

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
  FdLine* line = NewFdLine(master, master, LineKind::kPty);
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
