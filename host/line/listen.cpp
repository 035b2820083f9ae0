// The listen:HOST:PORT and telnet-listen:HOST:PORT backends: one caller accepted on a TCP address
// (loopback unless another address is named), after which the line is an ordinary socket line.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/line/lines.h"
#include "host/line/telnet.h"
#include "host/syscalls.h"

namespace {

std::string AddressText(const struct sockaddr_storage& a) {
  char host[INET6_ADDRSTRLEN] = "?";
  int port = 0;
  if (a.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const struct sockaddr_in*>(&a);
    inet_ntop(AF_INET, &v4->sin_addr, host, sizeof host);
    port = ntohs(v4->sin_port);
    return std::string(host) + ":" + std::to_string(port);
  }
  const auto* v6 = reinterpret_cast<const struct sockaddr_in6*>(&a);
  inet_ntop(AF_INET6, &v6->sin6_addr, host, sizeof host);
  port = ntohs(v6->sin6_port);
  return "[" + std::string(host) + "]:" + std::to_string(port);
}

}  // namespace

// Tries each address the name resolves to and keeps the first that both binds and listens. The two
// outputs are written only on success, and the descriptor is then the caller's to close or to hand
// to AcceptCaller.
bool ListenForCaller(const std::string& host, const std::string& port, int* listenFd, std::string* address,
                     std::string* error) {
  struct addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  struct addrinfo* found = nullptr;
  // The name given to getaddrinfo is never null, so AI_PASSIVE has no effect and an empty host
  // means loopback, not every interface.
  std::string bindHost = host.empty() ? "127.0.0.1" : host;
  int rc = getaddrinfo(bindHost.c_str(), port.c_str(), &hints, &found);
  if (rc != 0) {
    *error = "cannot listen on " + bindHost + ":" + port + ": " + gai_strerror(rc);
    return false;
  }
  int fd = -1;
  std::string why = "no address";
  for (struct addrinfo* a = found; a; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      why = std::strerror(errno);
      continue;
    }
    int on = 1;
    // Lets a new run bind the port while connections of an earlier one linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, a->ai_addr, a->ai_addrlen) == 0 && listen(fd, 1) == 0) break;
    // Taken before close, which may change errno; after several failures the last reason is
    // reported.
    why = std::strerror(errno);
    close(fd);
    fd = -1;
  }
  freeaddrinfo(found);
  if (fd < 0) {
    *error = "cannot listen on " + bindHost + ":" + port + ": " + why;
    return false;
  }
  struct sockaddr_storage bound = {};
  socklen_t length = sizeof bound;
  // With port 0 the kernel picks the port, so the real one must be asked for.
  getsockname(fd, reinterpret_cast<struct sockaddr*>(&bound), &length);
  *listenFd = fd;
  *address = AddressText(bound);
  return true;
}

// Takes over listenFd and closes it on every path, success or failure.
FdLine* AcceptCaller(int listenFd, bool telnet, std::string* error) {
  // No caller is taken that the telnet code could not serve.
  if (telnet && !TelnetReady(error)) {
    close(listenFd);
    return nullptr;
  }
  int fd;
  do {
    // A signal that interrupts the wait does not end it.
    fd = Syscalls.accept(listenFd, nullptr, nullptr);
  } while (fd < 0 && errno == EINTR);
  int acceptErrno = errno;
  close(listenFd);  // one caller per run: nobody else may queue up behind this one
  if (fd < 0) {
    *error = std::string("no caller accepted: ") + std::strerror(acceptErrno);
    return nullptr;
  }
  FdLine* line = NewFdLine(fd, fd, &kDescriptorLineOps);
  if (telnet && !LineStartTelnet(line, error)) return nullptr;
  return line;
}
