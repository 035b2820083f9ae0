// Helpers for the line backend tests: a socketpair or pipe caller, reading what the caller got with
// a bounded wait, and taking everything the door side can read now.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "host/line_fd.h"
#include "host/syscalls.h"

// Reads from fd until want bytes arrived, the peer closed or 2 s passed without a byte.
inline std::string ReadSome(int fd, size_t want) {
  std::string got;
  while (got.size() < want) {
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) break;
    char b[65536];
    ssize_t n = read(fd, b, sizeof b);
    if (n <= 0) break;
    got.append(b, static_cast<size_t>(n));
  }
  return got;
}

// True when fd reads end of input within 2 s (after any bytes still queued).
inline bool SeesEndOfInput(int fd) {
  for (;;) {
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) return false;
    char b[4096];
    ssize_t n = read(fd, b, sizeof b);
    if (n == 0) return true;
    if (n < 0) return errno == ECONNRESET;
  }
}

inline void WriteText(int fd, const std::string& s) {
  ASSERT_EQ(write(fd, s.data(), s.size()), (ssize_t)s.size());
}

// What the door side can read now: forces a real poll (as a flush before a wait does) and takes all.
inline std::string TakeInput(const HostLine& line) {
  std::string got;
  for (int attempt = 0; attempt < 50; ++attempt) {
    line.flush(line.ctx);
    uint8_t b[512];
    int n = line.read(line.ctx, b, sizeof b);
    if (n == 0) {
      if (!got.empty()) break;
      usleep(2000);  // the peer's bytes are in flight on a local socket
      continue;
    }
    got.append(reinterpret_cast<char*>(b), static_cast<size_t>(n));
  }
  return got;
}

inline void Send(const HostLine& line, const std::string& s) {
  line.write(line.ctx, reinterpret_cast<const uint8_t*>(s.data()), static_cast<int>(s.size()));
}

inline bool HasCarrier(const HostLine& line) {
  line.flush(line.ctx);
  return (line.modemStatus(line.ctx) & kLineDcd) != 0;
}

// Every line test starts and ends with the real system calls and no lines left over.
class LineTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ResetSyscalls();
    ReleaseHostLines();
  }
  // A connected socketpair; the door's end is given to the line, the caller's end stays here.
  void MakePair() { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair_), 0); }
  int doorEnd() const { return pair_[0]; }
  int callerEnd() const { return pair_[1]; }
  ~LineTest() override {
    if (pair_[1] >= 0) close(pair_[1]);
  }

 private:
  int pair_[2] = {-1, -1};
};
