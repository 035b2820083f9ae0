// A pseudo-terminal for the console tests: the front end opens the slave by its path, the test
// reads what it sends from the master and types into the master.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <string>

struct PtyPair {
  int master = -1;
  int slave = -1;
  std::string slavePath;

  bool Open(int rows, int columns) {
    winsize size = {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    char name[256];
    if (openpty(&master, &slave, name, nullptr, &size) != 0) return false;
    slavePath = name;
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    return true;
  }
  void Close() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
    master = slave = -1;
  }
  void Type(const std::string& bytes) const {
    ssize_t n = write(master, bytes.data(), bytes.size());
    (void)n;
  }
  // Everything the terminal side sent, until it has been quiet for quietMs.
  std::string Drain(int quietMs = 30) const {
    std::string out;
    char buffer[8192];
    for (;;) {
      pollfd p = {master, POLLIN, 0};
      if (poll(&p, 1, quietMs) <= 0) break;
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    return out;
  }
};
