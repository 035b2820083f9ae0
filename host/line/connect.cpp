// The connect:HOST:PORT and telnet-connect:HOST:PORT backends: BBS software in socket mode listens on
// a port for the door and waits for it to call; the door calls, then the line is an ordinary socket
// line. The BBS may open its port a moment after starting the door, so a refused call is tried again.
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/line/lines.h"
#include "host/line/telnet.h"

namespace {

constexpr int kTryForMs = 5000;  // how long a port that refuses the call is tried again
constexpr int kRetryMs = 50;     // the pause between two tries

int64_t MonotonicMs() {
  struct timespec t {};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// One call to one address within the time left; the connected socket, or -1 with errno set.
int CallOnce(const struct addrinfo* a, int leftMs) {
  const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
  if (fd < 0) return -1;
  if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
    if (errno != EINPROGRESS) {
      const int why = errno;
      close(fd);
      errno = why;
      return -1;
    }
    struct pollfd p = {fd, POLLOUT, 0};
    int rc;
    do {
      rc = poll(&p, 1, leftMs > 0 ? leftMs : 0);
    } while (rc < 0 && errno == EINTR);
    int why = ETIMEDOUT;
    socklen_t length = sizeof why;
    if (rc == 1) getsockopt(fd, SOL_SOCKET, SO_ERROR, &why, &length);
    if (why != 0) {
      close(fd);
      errno = why;
      return -1;
    }
  }
  // The line's reads and writes block as those of any other socket line do.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

FdLine* ConnectToCaller(const std::string& host, const std::string& port, bool telnet, std::string* error) {
  const std::string where = host + ":" + port;
  struct addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  struct addrinfo* found = nullptr;
  const int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  if (rc != 0) {
    *error = "cannot call " + where + ": " + gai_strerror(rc);
    return nullptr;
  }
  const int64_t end = MonotonicMs() + kTryForMs;
  int fd = -1;
  int why = 0;
  for (;;) {
    bool refused = false;
    for (const struct addrinfo* a = found; a && fd < 0; a = a->ai_next) {
      fd = CallOnce(a, static_cast<int>(end - MonotonicMs()));
      if (fd < 0) {
        why = errno;
        refused |= why == ECONNREFUSED;
      }
    }
    if (fd >= 0 || !refused || MonotonicMs() + kRetryMs >= end) break;
    struct timespec pause = {0, kRetryMs * 1000000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
  }
  freeaddrinfo(found);
  if (fd < 0) {
    *error = "cannot call " + where + ": " + std::strerror(why);
    return nullptr;
  }
  FdLine* line = NewFdLine(fd, fd, &kDescriptorLineOps);
  if (telnet && !LineStartTelnet(line, error)) return nullptr;
  return line;
}
