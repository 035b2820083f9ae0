// The second local user of the tests: a forked child that drops root for "nobody".
#include "tests/support/other_user.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr uid_t kNobody = 65534;

// A wait without WUNTRACED reports only exits and deaths by signal, so SIGKILL (9) gives 128 + 9 =
// 137.
int StatusCode(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

bool OtherUserAvailable() {
  return geteuid() == 0;
}

uid_t OtherUserId() {
  return kNobody;
}

gid_t OtherUserGroup() {
  return kNobody;
}

void ShareFolder(const std::string& path, bool writable) {
  chmod(path.c_str(), writable ? 01777 : 0755);
}

OtherUserProcess::~OtherUserProcess() {
  // Once Wait has reaped the child pid_ is -1, and kill(-1) would signal every process root may
  // reach.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    Wait();
  }
}

bool OtherUserProcess::Start(Body body, const std::string& arg) {
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return false;
  pid_ = fork();
  if (pid_ == 0) {
    close(ready[0]);
    // It dies with the test, and holds none of the test's output open, so a test that stops early
    // is never kept waiting for it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (null > 2) close(null);
    // Groups and gid must change before setuid, which gives up the right to change them.
    if (setgroups(0, nullptr) != 0 || setgid(OtherUserGroup()) != 0 || setuid(OtherUserId()) != 0) _exit(126);
    _exit(body(arg, ready[1]));
  }
  // While the parent held this end open, a child ending without a byte would leave the read
  // blocked; now it returns 0.
  close(ready[1]);
  char byte = 0;
  ssize_t got;
  while ((got = read(ready[0], &byte, 1)) < 0 && errno == EINTR) {
  }
  close(ready[0]);
  if (got == 1) return true;
  Wait();
  return false;
}

int OtherUserProcess::Wait() {
  // Nothing left to reap: a repeated call returns the stored code.
  if (pid_ <= 0) return exitCode_;
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  exitCode_ = StatusCode(status);
  return exitCode_;
}

int HoldReadLock(const std::string& path, int readyFd) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return 1;
  // The zeroed l_len reaches to the end of the file, and F_OFD_SETLK requires l_pid to be 0.
  struct flock shared {};
  shared.l_type = F_RDLCK;
  shared.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &shared) != 0) return 2;
  if (write(readyFd, "r", 1) != 1) return 3;
  for (;;) pause();
}

int CreateFileAsOtherUser(const std::string& path, int readyFd) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return 1;
  close(fd);
  // The byte outlives the child in the pipe, so Start still returns true and Wait then gives 0.
  return write(readyFd, "c", 1) == 1 ? 0 : 3;
}
