// Choosing and opening a line from a DOOR_COMn value: the values that name each backend, the ones
// that name none (with a message naming the setting), and a listening line that takes one caller.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include "host/line/lines.h"
#include "tests/unit/lines/line_test_util.h"

namespace {

// Follows a line setting from its text to a working line. ParseLineSpec splits the text into
// backend, telnet flag and address parts, and AttachLineValues applies a whole array of such
// values and puts the setting's name in front of an error. The listening tests then go through the
// order a call needs: ListenForCaller opens the socket and reports its address, a client connects,
// AcceptCaller turns that connection into an FdLine, and FdHostLine gives the interface used to
// send and read.
TEST(LineSpecTest, ValuesNameTheirBackend) {
  // The parts a backend has no use for are expected at their blank values, -1 for the descriptor
  // and "" for the texts, so a row also shows that nothing stray was filled in.
  struct Case {
    const char* value;
    LineBackend backend;
    bool telnet;
    int fd;
    const char* host;
    const char* port;
    const char* path;
  };
  const Case cases[] = {
      {"", LineBackend::kNone, false, -1, "", "", ""},
      {"/dev/ttyS0", LineBackend::kSerial, false, -1, "", "", "/dev/ttyS0"},
      {"stdio", LineBackend::kStdio, false, -1, "", "", ""},
      {"telnet:stdio", LineBackend::kStdio, true, -1, "", "", ""},
      {"fd:3", LineBackend::kFd, false, 3, "", "", ""},
      {"telnet:fd:17", LineBackend::kFd, true, 17, "", "", ""},
      {"listen:127.0.0.1:2323", LineBackend::kListen, false, -1, "127.0.0.1", "2323", ""},
      {"telnet-listen:0.0.0.0:23", LineBackend::kListen, true, -1, "0.0.0.0", "23", ""},
      {"listen::2323", LineBackend::kListen, false, -1, "127.0.0.1", "2323", ""},  // loopback by default
      {"listen:2323", LineBackend::kListen, false, -1, "127.0.0.1", "2323", ""},
      {"telnet-listen:[::1]:0", LineBackend::kListen, true, -1, "::1", "0", ""},
      {"pty:/tmp/door-modem", LineBackend::kPty, false, -1, "", "", "/tmp/door-modem"},
      {"connect:127.0.0.1:2500", LineBackend::kConnect, false, -1, "127.0.0.1", "2500", ""},
      {"telnet-connect:bbs.example:23", LineBackend::kConnect, true, -1, "bbs.example", "23", ""},
      {"connect:[::1]:2500", LineBackend::kConnect, false, -1, "::1", "2500", ""},
  };
  for (const Case& c : cases) {
    // Fresh for each value, so a part left over from the row before cannot make this one pass.
    LineSpec spec;
    std::string error;
    ASSERT_TRUE(ParseLineSpec(c.value, &spec, &error)) << c.value << ": " << error;
    EXPECT_EQ(spec.backend, c.backend) << c.value;
    EXPECT_EQ(spec.telnet, c.telnet) << c.value;
    EXPECT_EQ(spec.fd, c.fd) << c.value;
    EXPECT_EQ(spec.host, c.host) << c.value;
    EXPECT_EQ(spec.port, c.port) << c.value;
    EXPECT_EQ(spec.path, c.path) << c.value;
  }
}

TEST(LineSpecTest, BadValuesAreRefusedWithAReason) {
  // Besides unknown words and missing parts, the list pins the limits: ports above 65535 (70000,
  // 99999) are refused, and "STDIO" shows that case counts. Connecting is stricter than listening:
  // it needs a host, and port 0, which a listening line may use, is refused.
  const char* bad[] = {"com1",           "fd:",
                       "fd:x",           "fd:-1",
                       "telnet:",        "telnet:/dev/ttyS0",
                       "pty:",           "listen:",
                       "listen:h:p",     "listen:1:70000",
                       "STDIO",          "tcp:1.2.3.4:23",
                       "connect:2500",   "connect::2500",
                       "connect:h:0",    "telnet-connect:h:",
                       "connect:h:99999"};
  for (const char* value : bad) {
    LineSpec spec;
    std::string error;
    EXPECT_FALSE(ParseLineSpec(value, &spec, &error)) << value;
    EXPECT_FALSE(error.empty()) << value;
  }
}

TEST(AttachLinesTest, ErrorsNameTheSettingAndItsValue) {
  // Index 0 is DOOR_COM1, so the value at index 1 is reported as DOOR_COM2.
  std::string values[8] = {"", "fd:999"};
  std::string error;
  EXPECT_FALSE(AttachLineValues(values, 8, &error));
  // Position 0, not merely found: the setting and its value have to open the message.
  EXPECT_EQ(error.find("DOOR_COM2=fd:999: "), 0u) << error;
  values[1] = "modem";
  EXPECT_FALSE(AttachLineValues(values, 8, &error));
  EXPECT_EQ(error.find("DOOR_COM2=modem: "), 0u) << error;
  // Nothing set: nothing wired, no error.
  std::string none[8];
  EXPECT_TRUE(AttachLineValues(none, 8, &error));
}

// Plays the caller: connects to an "address:port" text over IPv4 and returns the socket, which the
// test must close, or -1. The split is at the last colon.
int ConnectTo(const std::string& address) {
  size_t colon = address.rfind(':');
  struct sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(std::stoi(address.substr(colon + 1))));
  inet_pton(AF_INET, address.substr(0, colon).c_str(), &a.sin_addr);
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (connect(fd, reinterpret_cast<struct sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST_F(LineTest, ListeningLineTakesOneCallerOnLoopback) {
  for (bool telnet : {false, true}) {
    SCOPED_TRACE(telnet ? "telnet-listen" : "listen");
    int listenFd = -1;
    std::string address, error;
    // The empty host has to come out as loopback, and port 0 lets the system pick a free one, so
    // the test must take the real port from address.
    ASSERT_TRUE(ListenForCaller("", "0", &listenFd, &address, &error)) << error;
    EXPECT_EQ(address.rfind("127.0.0.1:", 0), 0u) << address;
    // The system completes the connection while it waits in the listen queue, so one thread can
    // connect first and accept afterwards.
    int caller = ConnectTo(address);
    ASSERT_GE(caller, 0);
    FdLine* fdLine = AcceptCaller(listenFd, telnet, &error);
    ASSERT_NE(fdLine, nullptr) << error;
    EXPECT_EQ(fcntl(listenFd, F_GETFD), -1);  // nobody else can queue behind the caller
    HostLine line = FdHostLine(fdLine);
    if (telnet) {
      // It has to be read away here, or it would stand in front of the bytes compared next.
      EXPECT_EQ(ReadSome(caller, 15).size(), 15u);  // the greeting
    }
    // FFh is the telnet command byte, so as data it must be doubled on a telnet line, while a raw
    // line sends it once.
    Send(line, "\xff");
    line.flush(line.ctx);
    EXPECT_EQ(ReadSome(caller, telnet ? 2 : 1), telnet ? "\xff\xff" : "\xff");
    WriteText(caller, "hi\r\n");
    // Four bytes were typed but three arrive: CR LF is folded to a single CR on both kinds of
    // line.
    EXPECT_EQ(TakeInput(line, 3), "hi\r");
    close(caller);
    // The line learns of the hang-up from the end of its input, so it gets a turn at reading
    // before the carrier is checked.
    TakeInput(line, 0);
    EXPECT_FALSE(HasCarrier(line));
  }
}

TEST(ListenTest, AnAddressInUseIsAnError) {
  int first = -1, second = -1;
  std::string address, error;
  ASSERT_TRUE(ListenForCaller("127.0.0.1", "0", &first, &address, &error)) << error;
  // Copied out now, because the second call is handed the same address variable.
  std::string port = address.substr(address.rfind(':') + 1);
  // The first socket is still open and holds the port, which is what makes this call fail.
  EXPECT_FALSE(ListenForCaller("127.0.0.1", port, &second, &address, &error));
  EXPECT_NE(error.find("127.0.0.1:" + port), std::string::npos) << error;
  close(first);
}

}  // namespace
