// One caller on each kind of line, for tests that must hold on every kind: a pipe pair on stdio, a
// socket on fd:N, telnet on a socket, a pty with a terminal on its slave, and a pseudo-terminal used
// as a serial device. The caller's end is a descriptor the test writes to and reads from.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/line/lines.h"
#include "host/line/serial.h"
#include "tests/support/support.h"

enum class LineKindUnderTest { kStdioPipes, kFdSocket, kTelnetSocket, kPty, kSerialPty };

inline const char* LineKindName(LineKindUnderTest kind) {
  switch (kind) {
    case LineKindUnderTest::kStdioPipes:
      return "stdio on pipes";
    case LineKindUnderTest::kFdSocket:
      return "fd: socket";
    case LineKindUnderTest::kTelnetSocket:
      return "telnet on a socket";
    case LineKindUnderTest::kPty:
      return "pty with a terminal";
    case LineKindUnderTest::kSerialPty:
      return "serial device";
  }
  return "?";
}

inline constexpr LineKindUnderTest kEveryLineKind[] = {
    LineKindUnderTest::kStdioPipes, LineKindUnderTest::kFdSocket, LineKindUnderTest::kTelnetSocket,
    LineKindUnderTest::kPty, LineKindUnderTest::kSerialPty};

struct LineUnderTest {
  HostLine line;             // the door's side
  FdLine* fdLine = nullptr;  // the same line
  int callerWrites = -1;     // the caller types here
  int callerReads = -1;      // and reads the door's bytes here
  std::vector<int> toClose;  // the caller's descriptors
  ~LineUnderTest() {
    for (int fd : toClose) close(fd);
  }
};

inline void MakeRawTerminal(int fd) {
  struct termios t;
  if (tcgetattr(fd, &t) != 0) return;
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
}

// Opens a line of the kind; the telnet greeting is read away, so the caller starts from nothing.
inline void OpenLineOfKind(LineKindUnderTest kind, const TempDir& dir, LineUnderTest* t) {
  std::string error;
  switch (kind) {
    case LineKindUnderTest::kStdioPipes: {
      int toCaller[2], fromCaller[2];
      ASSERT_EQ(pipe(toCaller), 0);
      ASSERT_EQ(pipe(fromCaller), 0);
      t->fdLine = OpenStdioLine(fromCaller[0], toCaller[1], false, &error);
      t->callerWrites = fromCaller[1];
      t->callerReads = toCaller[0];
      // The door's ends become /dev/null at release but stay open: the test closes them.
      t->toClose = {fromCaller[1], toCaller[0], fromCaller[0], toCaller[1]};
      break;
    }
    case LineKindUnderTest::kFdSocket:
    case LineKindUnderTest::kTelnetSocket: {
      int pair[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
      bool telnet = kind == LineKindUnderTest::kTelnetSocket;
      t->fdLine = OpenInheritedLine(pair[0], telnet, &error);
      t->callerWrites = t->callerReads = pair[1];
      t->toClose = {pair[1]};
      if (telnet) {
        char greeting[15];
        ASSERT_EQ(read(pair[1], greeting, sizeof greeting), 15);
      }
      break;
    }
    case LineKindUnderTest::kPty: {
      std::string link = dir.File("modem");
      t->fdLine = OpenPtyLine(link, &error);
      ASSERT_NE(t->fdLine, nullptr) << error;
      int terminal = open(link.c_str(), O_RDWR | O_NOCTTY);
      ASSERT_GE(terminal, 0);
      MakeRawTerminal(terminal);
      t->callerWrites = t->callerReads = terminal;
      t->toClose = {terminal};
      break;
    }
    case LineKindUnderTest::kSerialPty: {
      int master = posix_openpt(O_RDWR | O_NOCTTY);
      ASSERT_GE(master, 0);
      ASSERT_EQ(grantpt(master), 0);
      ASSERT_EQ(unlockpt(master), 0);
      t->fdLine = OpenSerialLine(ptsname(master), &error);
      t->callerWrites = t->callerReads = master;
      t->toClose = {master};
      break;
    }
  }
  ASSERT_NE(t->fdLine, nullptr) << error;
  t->line = FdHostLine(t->fdLine);
}
