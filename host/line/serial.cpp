// The serial device backend: termios raw mode, speed and framing from the 8250's divisor and line
// control register, modem lines through TIOCMGET/TIOCMBIS/TIOCMBIC. Dropping DTR drops the call.
// An idle door sleeps on the device and on its modem-line changes (TIOCMIWAIT, in a watcher thread
// that wakes the sleep through an eventfd); a device that reports no such changes is looked at
// every 20 ms, and one without modem lines needs nothing but its descriptor.
#include "host/line/serial.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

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

constexpr int kModemLinesPollMs = 20;  // how stale modem lines may get when nothing reports them
constexpr int kWatchedLines = TIOCM_CAR | TIOCM_RNG | TIOCM_DSR | TIOCM_CTS;

void Signal(int eventFd) {
  const uint64_t one = 1;
  (void)!::write(eventFd, &one, sizeof one);
}

// The watcher thread: every change of the modem lines bumps the eventfd. It owns its own copy of
// the device's descriptor and of the eventfd (numbers the line closes could be reused by other
// files) and the ioctl it was started with, and touches nothing else of the line. Should the device stop
// reporting changes, it looks every 20 ms instead and tells only the changes; it ends when the
// device cannot even be read.
struct ModemWatchRecord {
  int fd;                                       // the watcher's own copy of the device
  int eventFd;                                  // its own copy of the eventfd
  int (*ioctlCall)(int, unsigned long, void*);  // the ioctl the line was opened with
};

void WatchModemLines(int fd, int eventFd, int (*ioctlCall)(int, unsigned long, void*)) {
  void* mask = reinterpret_cast<void*>(static_cast<uintptr_t>(kWatchedLines));
  while (ioctlCall(fd, TIOCMIWAIT, mask) == 0 || errno == EINTR) Signal(eventFd);
  Signal(eventFd);
  int last = -1;
  for (;;) {
    int bits = 0;
    if (ioctlCall(fd, TIOCMGET, &bits) != 0) break;
    if ((bits & kWatchedLines) != last) {
      if (last >= 0) Signal(eventFd);
      last = bits & kWatchedLines;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kModemLinesPollMs));
  }
  ::close(fd);
  ::close(eventFd);
}

void* ModemWatchThread(void* argument) {
  const ModemWatchRecord watch = *static_cast<ModemWatchRecord*>(argument);
  delete static_cast<ModemWatchRecord*>(argument);
  WatchModemLines(watch.fd, watch.eventFd, watch.ioctlCall);
  return nullptr;
}

// Starts the watcher with every signal blocked, so the door's own signals (its lock timer, the
// console's) always reach the door's thread; false when no thread can be made.
bool StartModemWatchThread(const ModemWatchRecord& watch) {
  auto* argument = new ModemWatchRecord(watch);
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  pthread_t thread;
  const int result = pthread_create(&thread, nullptr, ModemWatchThread, argument);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (result != 0) {
    delete argument;
    return false;
  }
  pthread_detach(thread);
  return true;
}

// Sets up the idle wait of a line with modem lines: the device and its change events in one epoll
// set, when the device counts its modem-line interrupts (TIOCGICOUNT, which the drivers that
// report changes also answer). Otherwise the line is looked at every 20 ms, as before.
void StartModemWatch(FdLine* line) {
  if (line->noModemLines) return;  // three-wire: data and hang-up show on the descriptor
  line->pollEveryMs = kModemLinesPollMs;
  struct serial_icounter_struct counts = {};
  if (Syscalls.ioctl(line->inFd, TIOCGICOUNT, &counts) != 0) return;
  const int eventFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  const int epollFd = epoll_create1(EPOLL_CLOEXEC);
  const int watchFd = fcntl(line->inFd, F_DUPFD_CLOEXEC, 0);
  const int watchEventFd = eventFd >= 0 ? fcntl(eventFd, F_DUPFD_CLOEXEC, 0) : -1;
  epoll_event device = {};
  device.events = EPOLLIN;
  device.data.fd = line->inFd;
  epoll_event changes = {};
  changes.events = EPOLLIN;
  changes.data.fd = eventFd;
  // Without a watcher (no thread to be had) the line is looked at every 20 ms, as above.
  if (eventFd < 0 || epollFd < 0 || watchFd < 0 || watchEventFd < 0 ||
      epoll_ctl(epollFd, EPOLL_CTL_ADD, line->inFd, &device) != 0 ||
      epoll_ctl(epollFd, EPOLL_CTL_ADD, eventFd, &changes) != 0 ||
      !StartModemWatchThread({watchFd, watchEventFd, Syscalls.ioctl})) {
    for (int fd : {eventFd, epollFd, watchFd, watchEventFd})
      if (fd >= 0) ::close(fd);
    return;
  }
  line->ringsCounted = counts.rng;
  line->modemEventFd = eventFd;
  line->sleepFd = epollFd;
  line->pollEveryMs = -1;
}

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
  StartModemWatch(line);
  return line;
}

void SerialRefreshStatus(FdLine* line) {
  if (line->noModemLines) return;
  bool ringCameAndWent = false;
  if (line->modemEventFd >= 0) {
    uint64_t changes = 0;  // the changes are read now, whatever they were
    struct serial_icounter_struct counts = {};
    if (::read(line->modemEventFd, &changes, sizeof changes) == sizeof changes &&
        Syscalls.ioctl(line->inFd, TIOCGICOUNT, &counts) == 0 && counts.rng != line->ringsCounted) {
      // Many UARTs count a ring only as it ends, so the wake comes when RI is off again: a ring
      // nobody saw on is shown once all the same, or an idle door would never hear the phone.
      ringCameAndWent = !line->ringSeen;
      line->ringsCounted = counts.rng;
      line->ringSeen = false;
    }
  }
  int bits = 0;
  if (Syscalls.ioctl(line->inFd, TIOCMGET, &bits) != 0) {
    line->serialStatus = 0;
    return;
  }
  uint8_t s = 0;
  if (bits & TIOCM_CAR) s |= kLineDcd;
  if (bits & TIOCM_RNG) line->ringSeen = true;
  if ((bits & TIOCM_RNG) || ringCameAndWent) s |= kLineRi;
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

// The descriptors go, and with them the idle wait's epoll set and event counter (the watcher
// keeps its own copy of the device until it ends).
void SerialLetGo(FdLine* line) {
  for (int* fd : {&line->sleepFd, &line->modemEventFd}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  LineCloseDescriptors(line);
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
    .letGo = SerialLetGo,
    .carrierReturns = false,
};
