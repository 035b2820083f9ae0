// The pty backend: the slave linked at the path, carrier while a program holds it, bytes both ways
// in raw mode, the link removed at release; and a terminal used as a serial device (the termios
// settings that the machine's divisor and line control register become).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <thread>

#include "host/line/lines.h"
#include "host/line/serial.h"
#include "tests/support/support.h"
#include "tests/unit/lines/line_test_util.h"

namespace {

class PtyLineTest : public LineTest {
 protected:
  TempDir dir_;
};

TEST_F(PtyLineTest, CarrierFollowsTheProgramOnTheLinkedSlave) {
  std::string link = dir_.File("modem");
  std::string error;
  FdLine* fdLine = OpenPtyLine(link, &error);
  ASSERT_NE(fdLine, nullptr) << error;
  HostLine line = FdHostLine(fdLine);
  char target[256] = {};
  ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target).rfind("/dev/pts/", 0), 0u);
  EXPECT_FALSE(HasCarrier(line));
  EXPECT_EQ(line.waitFd(line.ctx), -1);

  int terminal = open(link.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  EXPECT_TRUE(HasCarrier(line));
  // Raw both ways: no CR added to LF, no echo, no line editing, Ctrl-C is a byte.
  Send(line, "a\nb\x03");
  line.flush(line.ctx);
  EXPECT_EQ(ReadSome(terminal, 4), "a\nb\x03");
  WriteText(terminal, "x\r\x7f\x03");
  EXPECT_EQ(TakeInput(line, 4), "x\r\x7f\x03");

  close(terminal);
  EXPECT_FALSE(HasCarrier(line));
  Send(line, "nobody");  // dropped, not left for the next program
  line.flush(line.ctx);

  terminal = open(link.c_str(), O_RDWR | O_NOCTTY);
  EXPECT_TRUE(HasCarrier(line));
  WriteText(terminal, "again");
  EXPECT_EQ(TakeInput(line, 5), "again");
  close(terminal);

  ReleaseHostLines();
  struct stat st;
  EXPECT_NE(lstat(link.c_str(), &st), 0);
}

TEST_F(PtyLineTest, DroppingDtrHangsUpTheTerminal) {
  std::string link = dir_.File("modem");
  std::string error;
  HostLine line = FdHostLine(OpenPtyLine(link, &error));
  int terminal = open(link.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  Send(line, "bye");
  // The terminal program reads while the door hangs up: the closing text must reach it first.
  std::string got;
  std::thread reader([&] { got = ReadSome(terminal, 3); });
  line.setControl(line.ctx, false, false);
  reader.join();
  EXPECT_EQ(got, "bye");
  char b;
  EXPECT_LE(read(terminal, &b, 1), 0);  // hung up: end of input or EIO
  close(terminal);
}

TEST_F(PtyLineTest, LinkPathsThatCannotBeUsed) {
  std::string error;
  // An old link is replaced; a real file is never removed.
  std::string stale = dir_.File("stale");
  ASSERT_EQ(symlink("/dev/pts/9999", stale.c_str()), 0);
  EXPECT_NE(OpenPtyLine(stale, &error), nullptr) << error;
  std::string file = dir_.File("file");
  WriteFileBytes(file, "keep");
  EXPECT_EQ(OpenPtyLine(file, &error), nullptr);
  EXPECT_NE(error.find("not a link"), std::string::npos) << error;
  EXPECT_EQ(ReadFileBytes(file), "keep");
  EXPECT_EQ(OpenPtyLine(dir_.File("no/such/dir"), &error), nullptr);
  // Another run has put its own link where this run's was: letting the line go leaves it.
  ASSERT_EQ(unlink(stale.c_str()), 0);
  ASSERT_EQ(symlink("/dev/pts/9998", stale.c_str()), 0);
  ReleaseHostLines();
  char target[256] = {};
  ASSERT_GT(readlink(stale.c_str(), target, sizeof target - 1), 0) << "the other run's link is gone";
  EXPECT_STREQ(target, "/dev/pts/9998");
}

TEST(SerialSettingsTest, RatesBecomeTheNearestStandardSpeed) {
  struct Case {
    uint32_t rate;
    speed_t speed;
  };
  const Case cases[] = {
      {115200, B115200}, {57600, B57600}, {38400, B38400},
      {2400, B2400},     {300, B300},     {33600, B38400},  // 115200 / 3 from a 33600 modem setting
      {16457, B19200},                                      // divisor 7
      {14400, B19200},                                      // halfway between 9600 and 19200: the faster
      {50, B300},        {1, B300},
  };
  for (const Case& c : cases) EXPECT_EQ(NearestSerialSpeed(c.rate), c.speed) << c.rate;
}

TEST(SerialSettingsTest, LineControlBecomesTheFraming) {
  struct Case {
    uint8_t lcr;
    tcflag_t flags;  // within CSIZE | CSTOPB | PARENB | PARODD
  };
  const Case cases[] = {
      {0x03, CS8},                    // 8N1
      {0x1a, CS7 | PARENB},           // 7E1
      {0x0a, CS7 | PARENB | PARODD},  // 7O1
      {0x07, CS8 | CSTOPB},           // 8N2
      {0x00, CS5},                    // 5N1
      {0x01, CS6},                    // 6N1
      {0x83, CS8},                    // DLAB is no framing bit
  };
  const tcflag_t framing = CSIZE | CSTOPB | PARENB | PARODD;
  for (const Case& c : cases) {
    EXPECT_EQ(SerialFraming(CREAD | CLOCAL | CS5 | PARENB, c.lcr) & framing, c.flags) << int(c.lcr);
    EXPECT_EQ(SerialFraming(CREAD | CLOCAL, c.lcr) & (CREAD | CLOCAL), tcflag_t(CREAD | CLOCAL));
  }
}

// Modem lines as the injected TIOCMGET reports them, and the control changes asked for.
int ModemBits = 0;
int Raised = 0;
int Lowered = 0;
int FakeModemIoctl(int, unsigned long request, void* argument) {
  int* bits = static_cast<int*>(argument);
  if (request == TIOCMGET) *bits = ModemBits;
  if (request == TIOCMBIS) Raised |= *bits;
  if (request == TIOCMBIC) Lowered |= *bits;
  return 0;
}

TEST_F(LineTest, TerminalAsSerialDeviceTakesSpeedFramingAndModemLines) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string slave = ptsname(master);
  Syscalls.ioctl = FakeModemIoctl;
  ModemBits = TIOCM_CAR | TIOCM_CTS | TIOCM_DSR;
  std::string error;
  FdLine* fdLine = OpenSerialLine(slave, &error);
  ASSERT_NE(fdLine, nullptr) << error;
  HostLine line = FdHostLine(fdLine);
  EXPECT_EQ(line.modemStatus(line.ctx), kLineDcd | kLineCts | kLineDsr);
  ModemBits = TIOCM_CTS | TIOCM_RNG;
  EXPECT_EQ((line.flush(line.ctx), line.modemStatus(line.ctx)), kLineCts | kLineRi);

  line.configure(line.ctx, 2400, 0x1a);
  struct termios t;
  ASSERT_EQ(tcgetattr(fdLine->inFd, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), speed_t(B2400));
  // (A pty keeps 8 bits without parity whatever it is told; the framing is checked above.)
  EXPECT_TRUE(t.c_cflag & CLOCAL);
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));

  line.setControl(line.ctx, true, true);
  line.setControl(line.ctx, false, true);  // a hang-up on a serial port is DTR low, port kept
  EXPECT_EQ(Raised, TIOCM_DTR | TIOCM_RTS);
  EXPECT_EQ(Lowered, TIOCM_DTR);
  Send(line, "ATH0\r");
  line.flush(line.ctx);
  EXPECT_EQ(ReadSome(master, 5), "ATH0\r");
  close(master);
}

TEST(SerialOpenTest, WhatIsNoSerialDevice) {
  std::string error;
  EXPECT_EQ(OpenSerialLine("/dev/null", &error), nullptr);
  EXPECT_NE(error.find("not a serial device"), std::string::npos) << error;
  EXPECT_EQ(OpenSerialLine("/no/such/ttyS9", &error), nullptr);
  EXPECT_NE(error.find("/no/such/ttyS9"), std::string::npos) << error;
}

}  // namespace

namespace {

// The far end of a pseudo-terminal used as a serial device: the master, which has no modem lines.
struct NullModem {
  int master = -1;
  std::string slave;
  NullModem() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave = ptsname(master);
  }
  void Unplug() {
    close(master);
    master = -1;
  }
  ~NullModem() {
    if (master >= 0) close(master);
  }
};

// Takes what the door side can read until the carrier goes (bounded), as the machine would.
bool CarrierGoesSoon(const HostLine& line) {
  for (int i = 0; i < 200 && HasCarrier(line); ++i) {
    uint8_t b[64];
    line.read(line.ctx, b, sizeof b);
    usleep(1000);
  }
  return !HasCarrier(line);
}

TEST_F(LineTest, SerialDeviceWithoutModemLinesIsAThreeWireLine) {
  NullModem modem;
  ASSERT_FALSE(modem.slave.empty());
  std::string error;
  FdLine* fdLine = OpenSerialLine(modem.slave, &error);
  ASSERT_NE(fdLine, nullptr) << error;
  HostLine line = FdHostLine(fdLine);
  EXPECT_EQ(line.modemStatus(line.ctx), kLineDcd | kLineCts | kLineDsr);
  WriteText(modem.master, "tag\r");
  EXPECT_EQ(TakeInput(line, 4), "tag\r");
  Send(line, "ok");
  line.flush(line.ctx);
  EXPECT_EQ(ReadSome(modem.master, 2), "ok");
  line.setControl(line.ctx, false, true);  // no DTR to drop: nothing breaks, the call stays
  EXPECT_TRUE(HasCarrier(line));

  modem.Unplug();  // the other side closes: a hang-up
  EXPECT_TRUE(CarrierGoesSoon(line));
  EXPECT_EQ(line.modemStatus(line.ctx), kLineCts | kLineDsr);  // sends are dropped, not held
  EXPECT_EQ(line.waitFd(line.ctx), -1);
}

TEST_F(LineTest, SerialPortMarkedNoCarrierTakesItsCarrierFromTheDevice) {
  NullModem modem;
  Syscalls.ioctl = FakeModemIoctl;
  ModemBits = TIOCM_CTS | TIOCM_RNG;  // the cable brings CTS and RI, never DCD
  std::string error;
  HostLine line = FdHostLine(OpenSerialLine(modem.slave, &error, true));
  EXPECT_EQ(line.modemStatus(line.ctx), kLineDcd | kLineCts | kLineRi);
  ModemBits = TIOCM_RNG;
  EXPECT_EQ((line.flush(line.ctx), line.modemStatus(line.ctx)),
            kLineDcd | kLineRi);  // the rest is the port's
  modem.Unplug();
  EXPECT_TRUE(CarrierGoesSoon(line));
  EXPECT_EQ(line.modemStatus(line.ctx), kLineRi);
}

TEST(LineSpecTest, NoCarrierSuffixOnADevicePath) {
  LineSpec spec;
  std::string error;
  ASSERT_TRUE(ParseLineSpec("/dev/ttyS0,nocarrier", &spec, &error)) << error;
  EXPECT_EQ(spec.backend, LineBackend::kSerial);
  EXPECT_EQ(spec.path, "/dev/ttyS0");
  EXPECT_TRUE(spec.noCarrier);
  ASSERT_TRUE(ParseLineSpec("/dev/ttyS0", &spec, &error));
  EXPECT_FALSE(spec.noCarrier);
  EXPECT_FALSE(ParseLineSpec("/dev/ttyS0,local", &spec, &error));
  EXPECT_NE(error.find(",nocarrier"), std::string::npos) << error;
}

}  // namespace
