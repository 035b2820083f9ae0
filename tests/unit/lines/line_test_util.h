// Helpers for the line backend tests: a socketpair or pipe caller, reading what the caller got with
// a bounded wait, and taking everything the door side can read now.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "host/line/fd.h"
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

// What the door side reads: forces real polls (as the flush before a wait does) until want bytes
// came (bounded by 2 s), then takes whatever else follows within a few milliseconds.
inline std::string TakeInput(const HostLine& line, size_t want) {
  std::string got;
  int quietMs = 0;
  for (int waitedMs = 0; waitedMs < 2000; ++waitedMs) {
    line.flush(line.ctx);
    uint8_t b[512];
    int n = line.read(line.ctx, b, sizeof b);
    if (n > 0) {
      got.append(reinterpret_cast<char*>(b), static_cast<size_t>(n));
      quietMs = 0;
      continue;
    }
    if (got.size() >= want && ++quietMs >= 5) break;
    usleep(1000);  // the peer's bytes are in flight (a pty hands them over a moment later)
  }
  return got;
}
inline std::string TakeInput(const HostLine& line, const std::string& expected) {
  return TakeInput(line, expected.size());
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
