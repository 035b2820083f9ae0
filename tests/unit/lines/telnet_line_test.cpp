// Telnet on a descriptor line, as tables of bytes: what the caller's client sends and what the door
// then reads (negotiation stripped, CR LF and CR NUL folded), what the door sends and what the client
// receives (0FFh doubled), what we answer to the client's negotiation, and broken streams.
#include <gtest/gtest.h>

#include "host/line/lines.h"
#include "tests/unit/lines/line_test_util.h"

namespace {

std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// What arrives on fd within a short while (for "nothing was answered").
std::string DrainNow(int fd) {
  std::string got;
  for (;;) {
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) return got;
    char b[4096];
    ssize_t n = read(fd, b, sizeof b);
    if (n <= 0) return got;
    got.append(b, static_cast<size_t>(n));
  }
}

const std::string kGreeting =
    B({0xff, 0xfb, 0x01, 0xff, 0xfb, 0x03, 0xff, 0xfd, 0x03, 0xff, 0xfb, 0x00, 0xff, 0xfd, 0x00});

class TelnetLineTest : public LineTest {
 protected:
  void SetUp() override {
    MakePair();
    std::string error;
    FdLine* fdLine = OpenInheritedLine(doorEnd(), true, &error);
    ASSERT_NE(fdLine, nullptr) << error;
    line_ = FdHostLine(fdLine);
  }
  HostLine line_;
};

TEST_F(TelnetLineTest, GreetsWithEchoSuppressGoAheadAndBinary) {
  EXPECT_EQ(DrainNow(callerEnd()), kGreeting);
}

TEST_F(TelnetLineTest, ClientBytesReachTheDoorWithoutNegotiation) {
  DrainNow(callerEnd());
  struct Case {
    const char* what;
    std::string wire;      // sent by the client
    std::string door;      // read by the door
    std::string answered;  // sent back to the client
  };
  const Case cases[] = {
      {"plain text", "hello", "hello", ""},
      {"DO SGA is what we offered: no key, no answer", B({0xff, 0xfd, 0x03, 'x'}), "x", ""},
      {"WILL SGA and WILL BINARY answer our DOs", B({0xff, 0xfb, 0x03, 0xff, 0xfb, 0x00}), "", ""},
      {"DO TTYPE is refused", B({0xff, 0xfd, 0x18}), "", B({0xff, 0xfc, 0x18})},
      {"WILL NAWS is refused", B({0xff, 0xfb, 0x1f, 'y'}), "y", B({0xff, 0xfe, 0x1f})},
      {"IAC IAC is one 0FFh", B({'a', 0xff, 0xff, 'b'}), B({'a', 0xff, 'b'}), ""},
      {"NOP and AYT vanish", B({0xff, 0xf1, 'c', 0xff, 0xf6}), "c", ""},
      {"sub-negotiation vanishes", B({0xff, 0xfa, 0x18, 0x00, 'v', 't', 0xff, 0xf0, 'k'}), "k", ""},
      {"CR LF is one CR", "a\r\nb", "a\rb", ""},
      {"CR NUL is one CR", std::string("a\r\0b", 4), "a\rb", ""},
      {"only the LF after a CR goes", "\r\r\n\n", "\r\r\n", ""},
      {"code page 437 passes", B({0xb0, 0xdb, 0xfe, 0x80}), B({0xb0, 0xdb, 0xfe, 0x80}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText(callerEnd(), c.wire);
    EXPECT_EQ(TakeInput(line_, c.door), c.door);
    EXPECT_EQ(DrainNow(callerEnd()), c.answered);
  }
  EXPECT_TRUE(HasCarrier(line_));
}

TEST_F(TelnetLineTest, LineEndAndCommandsSplitAcrossReadsStillFold) {
  DrainNow(callerEnd());
  // Each piece arrives on its own: the parser and the CR fold keep their state between reads.
  const std::string pieces[] = {
      "a\r", "\n", B({0xff}), B({0xfd}), B({0x03, 'b', '\r'}), std::string("\0c", 2)};
  std::string door;
  for (const std::string& p : pieces) {
    WriteText(callerEnd(), p);
    door += TakeInput(line_, 0);
  }
  EXPECT_EQ(door, "a\rb\rc");
}

TEST_F(TelnetLineTest, DoorBytesAreEscapedForTheClient) {
  DrainNow(callerEnd());
  struct Case {
    std::string door;
    std::string wire;
  };
  const Case cases[] = {
      {B({0xff}), B({0xff, 0xff})},
      {B({'a', 0xff, 0xff, 'b'}), B({'a', 0xff, 0xff, 0xff, 0xff, 'b'})},
      {"\r\n", "\r\n"},
      {B({0x1b, '[', '0', 'm', 0xdb}), B({0x1b, '[', '0', 'm', 0xdb})},
  };
  for (const Case& c : cases) {
    Send(line_, c.door);
    line_.flush(line_.ctx);
    EXPECT_EQ(ReadSome(callerEnd(), c.wire.size()), c.wire);
  }
}

TEST_F(LineTest, BrokenTelnetStreamsEndInLostCarrier) {
  struct Case {
    const char* what;
    std::string wire;  // sent before the client closes
  };
  std::string garbage;
  uint32_t x = 12345;
  for (int i = 0; i < 200000; ++i) {
    x = x * 1103515245u + 12345u;
    garbage.push_back(static_cast<char>(x >> 16));
  }
  const Case cases[] = {
      {"lone IAC", B({'q', 0xff})},
      {"IAC DO without its option", B({0xff, 0xfd})},
      {"sub-negotiation never ended", B({0xff, 0xfa, 0x18, 0x01, 'x', 'y'})},
      {"garbage", garbage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    std::string error;
    HostLine line = FdHostLine(OpenInheritedLine(pair[0], true, &error));
    // The client reads nothing back: replies pile up in the socket, which must not stall the door.
    WriteText(pair[1], c.wire);
    shutdown(pair[1], SHUT_WR);
    int polls = 0;
    while (HasCarrier(line) && polls < 1000) {
      uint8_t b[256];
      while (line.read(line.ctx, b, sizeof b) > 0) {
      }
      ++polls;
    }
    EXPECT_FALSE(HasCarrier(line));
    close(pair[1]);
  }
}

}  // namespace

namespace {

TEST_F(TelnetLineTest, AProtocolErrorFromTheLibraryIsALostCarrier) {
  DrainNow(callerEnd());
  // A compressed stream the caller was never offered, then bytes that are no compressed data:
  // the library gives up on the connection, which stays open.
  WriteText(callerEnd(), B({0xff, 0xfa, 0x56, 0xff, 0xf0}) + "not compressed at all");
  TakeInput(line_, 0);
  EXPECT_FALSE(HasCarrier(line_));
  EXPECT_EQ(line_.waitFd(line_.ctx), -1);
  WriteText(callerEnd(), "more");  // nothing reaches the door any more
  EXPECT_EQ(TakeInput(line_, 0), "");
  EXPECT_FALSE(HasCarrier(line_));
}

}  // namespace
