// The descriptor line shared by every backend: buffered output, queued input, carrier tracking and
// the release at exit; what a backend decides comes through its LineOps record. Every system call
// goes through the Syscalls table (fault injection).
#include "host/line/fd.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "host/syscalls.h"
#include "platform/keyboard/control_chars.h"

namespace {

// Every line built, so they can be flushed and released once at exit (or by a test).
struct LineRegistry {
  std::vector<std::unique_ptr<FdLine>> lines;
  ~LineRegistry();
};
LineRegistry Registry;

void ReleaseLine(FdLine* line);

LineRegistry::~LineRegistry() {
  for (auto& line : lines) ReleaseLine(line.get());
}

// Writes all of data or reports that the caller is gone. A descriptor handed over non-blocking is
// waited for rather than treated as broken.
bool WriteAll(FdLine* line, const uint8_t* data, int count) {
  while (count > 0) {
    ssize_t n = line->outIsSocket ? Syscalls.send(line->outFd, data, static_cast<size_t>(count), MSG_NOSIGNAL)
                                  : Syscalls.write(line->outFd, data, static_cast<size_t>(count));
    if (n > 0) {
      data += n;
      count -= static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd p = {line->outFd, POLLOUT, 0};
      int r = Syscalls.poll(&p, 1, -1);
      if (r < 0 && errno != EINTR) return false;
      if (r > 0 && !(p.revents & POLLOUT)) return false;
      continue;
    }
    return false;  // EPIPE, ECONNRESET, EIO, or a write that made no progress
  }
  return true;
}

// Hands received wire bytes to the machine's queue, through the filter when there is one.
void AcceptInput(FdLine* line, const uint8_t* data, int count) {
  if (line->filter) {
    line->filterOps->receive(line->filter, data, count);
    return;
  }
  LineAcceptData(line, data, count);
}

// Called on each read/modemStatus: polls the descriptor for real only now and then.
inline void MaybePoll(FdLine* line) {
  if (!line->open) return;
  if (!line->pollDue && ++line->callsSincePoll < kLinePollEveryCalls) return;
  LinePollNow(line);
}

int LineRead(void* ctx, uint8_t* buffer, int max) {
  auto* line = static_cast<FdLine*>(ctx);
  if (max <= 0) return 0;
  if (line->in.count == 0) {
    // The machine asks on every port access; nearly always nothing is there.
    MaybePoll(line);
    if (line->in.count == 0) return 0;
  }
  return line->in.Take(buffer, max);
}

void LineWrite(void* ctx, const uint8_t* buffer, int count) {
  auto* line = static_cast<FdLine*>(ctx);
  if (count <= 0) return;
  if (line->filter) {
    line->filterOps->send(line->filter, buffer, count);
  } else {
    LineQueueOutput(line, buffer, count);
  }
}

void LineFlushHook(void* ctx) {
  LineFlush(static_cast<FdLine*>(ctx));
}

uint8_t LineModemStatus(void* ctx) {
  auto* line = static_cast<FdLine*>(ctx);
  MaybePoll(line);
  return line->ops->modemStatus(line);
}

void LineSetControl(void* ctx, bool dtr, bool rts) {
  auto* line = static_cast<FdLine*>(ctx);
  line->ops->setControl(line, dtr, rts);
}

void LineConfigure(void* ctx, uint32_t bitsPerSecond, uint8_t lineControl) {
  auto* line = static_cast<FdLine*>(ctx);
  if (line->ops->configure) line->ops->configure(line, bitsPerSecond, lineControl);
}

bool LineInputWaiting(void* ctx) {
  // Telnet and the Return folding hand their data bytes to this queue at once.
  return static_cast<FdLine*>(ctx)->in.count > 0;
}

int LineWaitFd(void* ctx) {
  auto* line = static_cast<FdLine*>(ctx);
  if (!line->open) return -1;
  // A descriptor at end of input or without a pty slave polls readable for ever; sleeping on it
  // would turn the idle wait into a busy loop.
  if (!line->carrier) return -1;
  return line->sleepFd >= 0 ? line->sleepFd : line->inFd;
}

// Output goes nowhere once the caller is gone (a pty without a program is only away, but the bytes
// would pile up in the kernel for whoever opens it next).
bool CannotSend(FdLine* line) {
  return !line->open || !line->carrier;
}

// Puts inFd's terminal settings back as they were found, when the line changed them.
void RestoreTerminal(FdLine* line) {
  if (line->restoreTermios) Syscalls.tcsetattr(line->inFd, TCSANOW, &line->savedTermios);
}

void ReleaseLine(FdLine* line) {
  if (line->open) {
    LineFlush(line);
    RestoreTerminal(line);
    if (line->ops->drain) line->ops->drain(line);
    line->ops->letGo(line);
    line->open = false;
  }
  if (!line->linkPath.empty()) {
    char target[4096];
    ssize_t n = readlink(line->linkPath.c_str(), target, sizeof target - 1);
    // Only our own link goes; another run may have put its link there since.
    if (n >= 0 && std::string(target, static_cast<size_t>(n)) == line->linkTarget)
      unlink(line->linkPath.c_str());
    line->linkPath.clear();
  }
  if (line->filter) {
    line->filterOps->free(line->filter);
    line->filter = nullptr;
  }
}

}  // namespace

FdLine* NewFdLine(int inFd, int outFd, const LineOps* ops) {
  auto line = std::make_unique<FdLine>();
  line->inFd = inFd;
  line->outFd = outFd;
  line->ops = ops;
  struct stat st;
  line->outIsSocket = fstat(outFd, &st) == 0 && S_ISSOCK(st.st_mode);
  if (line->outIsSocket) {
    // Output already leaves in one write per flush, and a flush means "now" (a prompt, the next
    // frame after a pause): Nagle would hold such a write until the caller's delayed acknowledgement
    // of the one before. Not TCP (a Unix socket): nothing to set.
    int on = 1;
    setsockopt(outFd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  FdLine* raw = line.get();
  Registry.lines.push_back(std::move(line));
  return raw;
}

void LineSetFilter(FdLine* line, void* filter, const LineFilterOps* ops) {
  line->filter = filter;
  line->filterOps = ops;
}

HostLine FdHostLine(FdLine* line) {
  HostLine h;
  h.ctx = line;
  h.read = LineRead;
  h.write = LineWrite;
  h.flush = LineFlushHook;
  h.modemStatus = LineModemStatus;
  h.setControl = LineSetControl;
  h.configure = LineConfigure;
  h.waitFd = LineWaitFd;
  h.inputWaiting = LineInputWaiting;
  h.pollEveryMs = line->pollEveryMs;
  return h;
}

void RestoreLineTerminals() {
  for (auto& line : Registry.lines)
    if (line->open) RestoreTerminal(line.get());
}

void ReleaseHostLines() {
  for (auto& line : Registry.lines) ReleaseLine(line.get());
  Registry.lines.clear();
}

void LineQueueOutput(FdLine* line, const uint8_t* data, int count) {
  if (line->open && !line->carrier && line->ops->carrierReturns) LinePollNow(line);
  if (CannotSend(line)) return;
  while (count > 0) {
    if (line->out.FreeBytes() == 0) {
      LineFlush(line);
      if (CannotSend(line)) return;
    }
    int n = count < line->out.FreeBytes() ? count : line->out.FreeBytes();
    line->out.Append(data, n);
    data += n;
    count -= n;
  }
}

void LineAcceptData(FdLine* line, const uint8_t* data, int count) {
  for (int i = 0; i < count; ++i) {
    uint8_t b = data[i];
    bool fold = line->afterCr && (b == kLf || b == kNul);
    line->afterCr = b == kCr;
    if (!fold) line->in.Push(b);
  }
}

void LineFlush(FdLine* line) {
  // A flush comes before every wait for input, so the next look at the line must be a real one.
  line->pollDue = true;
  if (line->out.count == 0) return;
  int count = line->out.count;
  line->out.count = 0;
  if (!line->open) return;
  if (!WriteAll(line, line->out.bytes, count)) LineLoseCarrier(line);
}

void LineLoseCarrier(FdLine* line) {
  line->out.count = 0;
  line->ops->loseCarrier(line);
}

void LineHangUp(FdLine* line) {
  if (!line->open) return;
  // Bytes the door sent before dropping DTR had left a real UART already; they must reach the caller.
  LineFlush(line);
  RestoreTerminal(line);
  line->restoreTermios = false;
  if (line->ops->drain) line->ops->drain(line);
  if (line->outIsSocket) Syscalls.shutdown(line->outFd, SHUT_RDWR);
  line->ops->letGo(line);
  line->open = false;
  line->carrier = false;
  line->in.count = 0;
  line->in.head = 0;
}

bool LinePollNow(FdLine* line) {
  line->callsSincePoll = 0;
  line->pollDue = false;
  if (!line->open) return false;
  if (line->ops->beforePoll) line->ops->beforePoll(line);
  struct pollfd p = {line->inFd, POLLIN, 0};
  int r = Syscalls.poll(&p, 1, 0);
  if (r < 0) return true;  // EINTR and the like: look again next time
  if (p.revents & POLLNVAL) {
    LineLoseCarrier(line);
    return false;
  }
  if (line->ops->afterPoll) {
    if (!line->ops->afterPoll(line, r == 0 ? 0 : p.revents)) return true;
  } else if (r == 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) {
    return true;
  }
  int room = line->in.FreeBytes();
  if (room == 0) return true;  // the kernel holds the rest until the machine takes some
  uint8_t chunk[kLineInputBytes];
  ssize_t n = Syscalls.read(line->inFd, chunk, static_cast<size_t>(room));
  if (n > 0) {
    AcceptInput(line, chunk, static_cast<int>(n));
    return true;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return true;
  line->ops->readEnded(line, static_cast<long>(n));
  return true;
}

void LineMakeRaw(FdLine* line) {
  struct termios t;
  if (Syscalls.tcgetattr(line->inFd, &t) != 0) return;  // not a terminal: nothing to do
  line->savedTermios = t;
  line->restoreTermios = true;
  cfmakeraw(&t);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  Syscalls.tcsetattr(line->inFd, TCSANOW, &t);
}

uint8_t LineDescriptorStatus(FdLine* line) {
  // CTS and DSR stay up even after the call is gone, so a send after a lost carrier is dropped
  // instead of waiting forever for a clear-to-send that no socket will ever give.
  return static_cast<uint8_t>(kLineCts | kLineDsr | (line->carrier ? kLineDcd : 0));
}

void LineHangUpOnDtrDrop(FdLine* line, bool dtr, bool) {
  // The BBS hands the line over with DTR up; dropping it is the hang-up, and raising it again
  // afterwards cannot bring a closed socket back.
  if (!dtr) LineHangUp(line);
}

void LineCloseDescriptors(FdLine* line) {
  Syscalls.close(line->inFd);
  if (line->outFd != line->inFd) Syscalls.close(line->outFd);
}

void LineCarrierGone(FdLine* line) {
  line->carrier = false;
}

void LineReadEndsCall(FdLine* line, long) {
  // End of input, a reset, EIO on a pty whose slave went away: the call is gone.
  LineLoseCarrier(line);
}
