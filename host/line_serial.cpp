// The serial device backend: termios raw mode, speed and framing from the 8250's divisor and line
// control register, modem lines through TIOCMGET/TIOCMBIS/TIOCMBIC. Dropping DTR drops the call.
#include "host/line_serial.h"

#include <fcntl.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/syscalls.h"
#include "platform/serial/uart_regs.h"

namespace {

struct StandardSpeed {
  uint32_t bitsPerSecond;  // rate, bit/s
  speed_t code;            // termios B* constant
};
constexpr StandardSpeed kSpeeds[] = {
    {300, B300},   {600, B600},     {1200, B1200},   {2400, B2400},   {4800, B4800},
    {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};

}  // namespace

speed_t NearestSerialSpeed(uint32_t bitsPerSecond) {
  const StandardSpeed* best = &kSpeeds[0];
  for (const StandardSpeed& s : kSpeeds) {
    uint32_t d =
        s.bitsPerSecond > bitsPerSecond ? s.bitsPerSecond - bitsPerSecond : bitsPerSecond - s.bitsPerSecond;
    uint32_t bd = best->bitsPerSecond > bitsPerSecond ? best->bitsPerSecond - bitsPerSecond
                                                      : bitsPerSecond - best->bitsPerSecond;
    if (d <= bd) best = &s;  // a tie goes to the faster speed
  }
  return best->code;
}

tcflag_t SerialFraming(tcflag_t controlFlags, uint8_t lineControl) {
  controlFlags &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD);
  switch (lineControl & kLcrWordLengthMask) {
    case kLcrWordLength5:
      controlFlags |= CS5;
      break;
    case kLcrWordLength6:
      controlFlags |= CS6;
      break;
    case kLcrWordLength7:
      controlFlags |= CS7;
      break;
    default:
      controlFlags |= CS8;
      break;
  }
  if (lineControl & kLcrTwoStopBits) controlFlags |= CSTOPB;
  if (lineControl & kLcrParityEnable) {
    controlFlags |= PARENB;
    if (!(lineControl & kLcrEvenParity)) controlFlags |= PARODD;
  }
  return controlFlags;
}

FdLine* OpenSerialLine(const std::string& path, std::string* error, bool noCarrier) {
  // Non-blocking open: without it the open waits for DCD on a port that is not CLOCAL yet.
  int fd = Syscalls.open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot open the serial device " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  struct termios t;
  if (Syscalls.tcgetattr(fd, &t) != 0) {
    *error = path + " is not a serial device";
    Syscalls.close(fd);
    return nullptr;
  }
  struct termios saved = t;
  // Put back at exit without hang-up-on-close: the BBS takes the call back after the door.
  saved.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  cfmakeraw(&t);
  // CLOCAL: the door reads DCD itself and decides; HUPCL: closing the port at exit drops DTR only
  // if the door had dropped it too (the machine leaves DTR as found otherwise); CRTSCTS: the
  // kernel does the CTS hold that the driver expects of the wire.
  t.c_cflag |= CLOCAL | CREAD | CRTSCTS;
  t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  t.c_cflag = SerialFraming(t.c_cflag, kLcrWordLength8);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, B38400);
  cfsetospeed(&t, B38400);
  if (Syscalls.tcsetattr(fd, TCSANOW, &t) != 0) {
    *error = "cannot set up the serial device " + path + ": " + std::strerror(errno);
    Syscalls.close(fd);
    return nullptr;
  }
  FdLine* line = NewFdLine(fd, fd, &kSerialLineOps);
  line->savedTermios = saved;
  line->restoreTermios = true;
  line->noDcd = noCarrier;
  // A device that has no modem lines to report (a pty pair as the null modem, many USB adapters)
  // is a three-wire line: the call lasts while the device is open and readable.
  int bits = 0;
  line->noModemLines = Syscalls.ioctl(fd, TIOCMGET, &bits) != 0;
  SerialRefreshStatus(line);
  return line;
}

void SerialRefreshStatus(FdLine* line) {
  if (line->noModemLines) return;
  int bits = 0;
  if (Syscalls.ioctl(line->inFd, TIOCMGET, &bits) != 0) {
    line->serialStatus = 0;
    return;
  }
  uint8_t s = 0;
  if (bits & TIOCM_CAR) s |= kLineDcd;
  if (bits & TIOCM_RNG) s |= kLineRi;
  if (bits & TIOCM_CTS) s |= kLineCts;
  if (bits & TIOCM_DSR) s |= kLineDsr;
  line->serialStatus = s;
}

void SerialSetControl(FdLine* line, bool dtr, bool rts) {
  if (!line->open) return;
  // The driver writes the modem control register before every byte; only changes reach the port.
  if (line->controlKnown && dtr == line->dtrOn && rts == line->rtsOn) return;
  if (!dtr && (line->dtrOn || !line->controlKnown)) LineFlush(line);  // bytes before a hang-up go out
  int raise = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
  int lower = (dtr ? 0 : TIOCM_DTR) | (rts ? 0 : TIOCM_RTS);
  if (raise) Syscalls.ioctl(line->inFd, TIOCMBIS, &raise);
  if (lower) Syscalls.ioctl(line->inFd, TIOCMBIC, &lower);
  line->controlKnown = true;
  line->dtrOn = dtr;
  line->rtsOn = rts;
}

void SerialConfigure(FdLine* line, uint32_t bitsPerSecond, uint8_t lineControl) {
  if (!line->open) return;
  struct termios t;
  if (Syscalls.tcgetattr(line->inFd, &t) != 0) return;
  LineFlush(line);  // bytes queued before the change were sent at the old settings
  speed_t speed = NearestSerialSpeed(bitsPerSecond);
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  t.c_cflag = SerialFraming(t.c_cflag, lineControl);
  Syscalls.tcsetattr(line->inFd, TCSADRAIN, &t);
}

namespace {

// The carrier is the descriptor's, not the modem's: no modem lines, or a cable without DCD.
bool CarrierFromDescriptor(const FdLine* line) {
  return line->noModemLines || line->noDcd;
}

uint8_t SerialStatus(FdLine* line) {
  if (line->noModemLines) return LineDescriptorStatus(line);
  if (line->noDcd)
    return static_cast<uint8_t>((line->serialStatus & ~kLineDcd) | (line->carrier ? kLineDcd : 0));
  return line->serialStatus;
}

void SerialReadEnded(FdLine* line, long result) {
  if (CarrierFromDescriptor(line)) {
    // The other side closed: a hang-up (end of input) or EIO.
    LineLoseCarrier(line);
  } else if (result < 0) {
    line->serialStatus = 0;  // a serial device that fails to read is unplugged: no modem lines any more
  }
}

// The modem's DCD says when the call is gone; a failed write only loses the bytes.
void SerialLoseCarrier(FdLine* line) {
  if (CarrierFromDescriptor(line)) line->carrier = false;
}

// Wait for the kernel to send what was written, so the closing lines reach the caller.
void SerialDrain(FdLine* line) {
  tcdrain(line->inFd);
}

}  // namespace

const LineOps kSerialLineOps = {
    .modemStatus = SerialStatus,
    .setControl = SerialSetControl,
    .configure = SerialConfigure,
    .beforePoll = SerialRefreshStatus,
    .afterPoll = nullptr,
    .readEnded = SerialReadEnded,
    .loseCarrier = SerialLoseCarrier,
    .drain = SerialDrain,
    .letGo = LineCloseDescriptors,
    .carrierReturns = false,
};
