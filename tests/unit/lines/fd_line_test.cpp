// The raw descriptor lines (fd:N, stdio) over socketpairs and pipes: bytes both ways untouched,
// output leaving in few writes, carrier lost on end of input, a reset or a failed write, and the
// hang-up on a DTR drop.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "host/line/lines.h"
#include "tests/unit/lines/line_test_util.h"

namespace {

TEST_F(LineTest, RawLinePassesEveryByteBothWays) {
  MakePair();
  std::string error;
  FdLine* fdLine = OpenInheritedLine(doorEnd(), false, &error);
  ASSERT_NE(fdLine, nullptr) << error;
  HostLine line = FdHostLine(fdLine);
  // IAC, CR LF, CR NUL and NUL are plain bytes on a raw line; only the caller's line ends fold.
  const std::string bytes("A\xff\xfd\x03\r\n\r\0z\x80\0\xfe", 12);
  Send(line, bytes);
  line.flush(line.ctx);
  EXPECT_EQ(ReadSome(callerEnd(), bytes.size()), bytes);
  WriteText(callerEnd(), bytes);
  const std::string folded("A\xff\xfd\x03\r\rz\x80\0\xfe", 10);
  EXPECT_EQ(TakeInput(line, folded), folded);
  EXPECT_TRUE(HasCarrier(line));
  EXPECT_EQ(line.modemStatus(line.ctx), kLineDcd | kLineCts | kLineDsr);
  EXPECT_EQ(line.waitFd(line.ctx), doorEnd());
}

TEST_F(LineTest, InputIsSeenWithinAFewPollsEvenWithoutAFlush) {
  MakePair();
  std::string error;
  HostLine line = FdHostLine(OpenInheritedLine(doorEnd(), false, &error));
  line.flush(line.ctx);
  uint8_t b = 0;
  EXPECT_EQ(line.read(line.ctx, &b, 1), 0);
  WriteText(callerEnd(), "k");
  int reads = 0;
  while (line.read(line.ctx, &b, 1) == 0 && reads < 10 * kLinePollEveryCalls) ++reads;
  EXPECT_EQ(b, 'k');
  EXPECT_LE(reads, kLinePollEveryCalls);
}

// Counts the writes that reach the descriptor.
int Writes = 0;
ssize_t CountingSend(int fd, const void* b, size_t n, int flags) {
  ++Writes;
  return send(fd, b, n, flags);
}
ssize_t CountingWrite(int fd, const void* b, size_t n) {
  ++Writes;
  return write(fd, b, n);
}

TEST_F(LineTest, OutputLeavesInOneWritePerFlushOrFullBuffer) {
  MakePair();
  int big = 1 << 20;
  setsockopt(callerEnd(), SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
  setsockopt(doorEnd(), SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
  std::string error;
  HostLine line = FdHostLine(OpenInheritedLine(doorEnd(), false, &error));
  Syscalls.send = CountingSend;
  Syscalls.write = CountingWrite;
  struct Case {
    int bytes;  // sent one byte at a time, as the UART model does
    int writesBeforeFlush;
    int writesAfterFlush;
  };
  const Case cases[] = {
      {3000, 0, 1},
      {kLineOutputBytes, 0, 1},
      {kLineOutputBytes + 1, 1, 2},
      {40000, 2, 3},
  };
  for (const Case& c : cases) {
    Writes = 0;
    std::string sent;
    for (int i = 0; i < c.bytes; ++i) {
      auto b = static_cast<uint8_t>('a' + i % 26);
      sent.push_back(static_cast<char>(b));
      line.write(line.ctx, &b, 1);
    }
    EXPECT_EQ(Writes, c.writesBeforeFlush) << c.bytes;
    line.flush(line.ctx);
    line.flush(line.ctx);  // nothing left: no empty write
    EXPECT_EQ(Writes, c.writesAfterFlush) << c.bytes;
    EXPECT_EQ(ReadSome(callerEnd(), sent.size()), sent) << c.bytes;
  }
}

int Eagains = 0;
int TransientErrno = EAGAIN;  // what the failed sends report
ssize_t SendAfterEagain(int fd, const void* b, size_t n, int flags) {
  if (Eagains-- > 0) {
    errno = TransientErrno;
    return -1;
  }
  // Half at a time: partial writes must be continued.
  return send(fd, b, n > 1 ? n / 2 : n, flags);
}

// A flush is output meant to leave now: on a TCP line Nagle must not hold it for the caller's
// delayed acknowledgement of the flush before.
TEST_F(LineTest, ATcpLineSendsWithoutWaitingForAnAcknowledgement) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int caller = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const int door = accept(listener, nullptr, nullptr);
  close(listener);
  ASSERT_GE(door, 0);
  std::string error;
  ASSERT_NE(OpenInheritedLine(door, false, &error), nullptr) << error;
  int noDelay = 0;
  socklen_t size = sizeof noDelay;
  ASSERT_EQ(getsockopt(door, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size), 0);
  EXPECT_NE(noDelay, 0);
  close(caller);
}

TEST_F(LineTest, NonBlockingAndPartialWritesStillDeliverEverything) {
  MakePair();
  std::string error;
  HostLine line = FdHostLine(OpenInheritedLine(doorEnd(), false, &error));
  Syscalls.send = SendAfterEagain;
  // A full socket, and a send a signal interrupted: both are tried again, neither is a lost caller.
  for (int transient : {EAGAIN, EINTR}) {
    SCOPED_TRACE(std::strerror(transient));
    TransientErrno = transient;
    Eagains = 2;
    Send(line, "0123456789");
    line.flush(line.ctx);
    EXPECT_EQ(ReadSome(callerEnd(), 10), "0123456789");
    EXPECT_TRUE(HasCarrier(line));
  }
}

ssize_t ReadReset(int, void*, size_t) {
  errno = ECONNRESET;
  return -1;
}
ssize_t SendBrokenPipe(int, const void*, size_t, int) {
  errno = EPIPE;
  return -1;
}
ssize_t SendReset(int, const void*, size_t, int) {
  errno = ECONNRESET;
  return -1;
}

TEST_F(LineTest, CarrierGoesAtOnceWhenTheCallerIsGone) {
  struct Case {
    const char* what;
    std::function<void(int callerEnd, const HostLine&)> loseIt;
  };
  const Case cases[] = {
      {"caller closes", [](int caller, const HostLine&) { shutdown(caller, SHUT_WR); }},
      {"read reports a reset",
       [](int caller, const HostLine&) {
         WriteText(caller, "x");  // readable, but the read fails
         Syscalls.read = ReadReset;
       }},
      {"caller leaves in the middle of a long screen",
       [](int caller, const HostLine& line) {
         Send(line, std::string(20000, 'x'));  // the first 16 KB leave while the caller is there
         shutdown(caller, SHUT_RDWR);
         Send(line, std::string(20000, 'y'));
       }},
      {"write reports a broken pipe",
       [](int, const HostLine& line) {
         Syscalls.send = SendBrokenPipe;
         Send(line, "lost");
       }},
      {"write reports a reset",
       [](int, const HostLine& line) {
         Syscalls.send = SendReset;
         Send(line, "lost");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    std::string error;
    HostLine line = FdHostLine(OpenInheritedLine(pair[0], false, &error));
    ASSERT_TRUE(HasCarrier(line));
    c.loseIt(pair[1], line);
    line.flush(line.ctx);
    uint8_t b[8];
    line.read(line.ctx, b, sizeof b);
    EXPECT_FALSE(HasCarrier(line));
    EXPECT_EQ(line.modemStatus(line.ctx) & (kLineCts | kLineDsr), kLineCts | kLineDsr);  // sends are not held
    EXPECT_EQ(line.waitFd(line.ctx), -1);  // an idle sleep on it would never sleep
    ResetSyscalls();
    Send(line, "dropped");  // no write to a gone caller, no crash
    line.flush(line.ctx);
    close(pair[1]);
  }
}

TEST_F(LineTest, WriteToAPipeWithNoReaderIsALostCarrierNotASignal) {
  std::string error;
  ASSERT_TRUE(AttachLineValues(nullptr, 0, &error));  // sets the process up as main() does
  int toCaller[2], fromCaller[2];
  ASSERT_EQ(pipe(toCaller), 0);
  ASSERT_EQ(pipe(fromCaller), 0);
  HostLine line = FdHostLine(OpenStdioLine(fromCaller[0], toCaller[1], false, &error));
  close(toCaller[0]);
  Send(line, "nobody reads this");
  line.flush(line.ctx);
  EXPECT_FALSE(HasCarrier(line));
  close(fromCaller[0]);
  close(fromCaller[1]);
  close(toCaller[1]);
}

TEST_F(LineTest, StdioLineLosesCarrierAtEndOfInput) {
  int toCaller[2], fromCaller[2];
  ASSERT_EQ(pipe(toCaller), 0);
  ASSERT_EQ(pipe(fromCaller), 0);
  std::string error;
  HostLine line = FdHostLine(OpenStdioLine(fromCaller[0], toCaller[1], false, &error));
  WriteText(fromCaller[1], "bye");
  close(fromCaller[1]);
  EXPECT_EQ(TakeInput(line, 3), "bye");  // what came before the end still arrives
  EXPECT_FALSE(HasCarrier(line));
  close(fromCaller[0]);
  close(toCaller[0]);
  close(toCaller[1]);
}

TEST_F(LineTest, DroppingDtrSendsWhatWasQueuedThenClosesTheSocket) {
  MakePair();
  std::string error;
  HostLine line = FdHostLine(OpenInheritedLine(doorEnd(), false, &error));
  line.setControl(line.ctx, true, true);  // raising it again changes nothing
  Send(line, "NO CARRIER");
  line.setControl(line.ctx, false, false);
  EXPECT_EQ(ReadSome(callerEnd(), 10), "NO CARRIER");
  EXPECT_TRUE(SeesEndOfInput(callerEnd()));
  EXPECT_EQ(fcntl(doorEnd(), F_GETFD), -1);  // descriptor closed
  EXPECT_FALSE(HasCarrier(line));
  line.setControl(line.ctx, true, true);  // the driver raises DTR after its hang-up pause
  EXPECT_FALSE(HasCarrier(line));
}

TEST_F(LineTest, DroppingDtrOnStdioReleasesTheCallerButKeepsTheDescriptorNumbers) {
  int toCaller[2], fromCaller[2];
  ASSERT_EQ(pipe(toCaller), 0);
  ASSERT_EQ(pipe(fromCaller), 0);
  std::string error;
  HostLine line = FdHostLine(OpenStdioLine(fromCaller[0], toCaller[1], false, &error));
  line.setControl(line.ctx, false, true);
  EXPECT_TRUE(SeesEndOfInput(toCaller[0]));
  // The numbers now hold /dev/null, so no later file can take the caller's place.
  EXPECT_NE(fcntl(fromCaller[0], F_GETFD), -1);
  EXPECT_NE(fcntl(toCaller[1], F_GETFD), -1);
  EXPECT_FALSE(HasCarrier(line));
  close(fromCaller[1]);
  close(toCaller[0]);
  close(fromCaller[0]);
  close(toCaller[1]);
}

}  // namespace
