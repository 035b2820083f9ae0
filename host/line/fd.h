// The descriptor line under every backend: a caller on one or two descriptors (socket, pipes, tty,
// pty master, serial device), buffered both ways, carrier followed, hang-up on a DTR drop. What
// differs between backends is one LineOps record each; the machine sees every line as a HostLine.
#pragma once

#include <termios.h>

#include <cstdint>
#include <string>

#include "host/line/buffer.h"
#include "platform/serial/host_line.h"

struct FdLine;

// What one backend decides for its lines. Each backend fills one of these in its own file; the
// descriptor line calls through it and holds no backend knowledge of its own.
struct LineOps {
  // The modem status lines the machine reads (kLine* bits).
  uint8_t (*modemStatus)(FdLine* line);
  // DTR and RTS as the machine's modem control register sets them.
  void (*setControl)(FdLine* line, bool dtr, bool rts);
  // Speed and framing from the divisor and line control register; nullptr when the line has none.
  void (*configure)(FdLine* line, uint32_t bitsPerSecond, uint8_t lineControl);
  // Before each real poll of the descriptor (serial: read the modem lines); nullptr for nothing.
  void (*beforePoll)(FdLine* line);
  // What the poll's events say about the caller; false when there is nothing to read now.
  // nullptr: readable on POLLIN, POLLHUP or POLLERR.
  bool (*afterPoll)(FdLine* line, short revents);
  // A read ended (0) or failed (< 0, not EINTR or EAGAIN): what that says about the caller.
  void (*readEnded)(FdLine* line, long result);
  // The caller is gone as the descriptor sees it (end of input, a failed read or write).
  void (*loseCarrier)(FdLine* line);
  // Gives the caller its last bytes before the descriptors go (release and hang-up); may be nullptr.
  void (*drain)(FdLine* line);
  // Gives the descriptors up when the call ends.
  void (*letGo)(FdLine* line);
  // The caller can come back after a loss (a new program on a pty's slave): output while the
  // carrier is gone looks at the descriptor again first.
  bool carrierReturns;
};

// The backends' records (stdio.cpp, pty.cpp, serial.cpp).
extern const LineOps kDescriptorLineOps;  // fd:N and listen: a socket, pipe or tty handed over
extern const LineOps kStdioLineOps;       // stdio: descriptors 0 and 1, never closed
extern const LineOps kPtyLineOps;         // pty master: carrier while a program holds the slave
extern const LineOps kSerialLineOps;      // serial device: termios and the modem lines

// A filter between the line's queues and the wire (telnet); each filter fills one record.
struct LineFilterOps {
  void (*receive)(void* filter, const uint8_t* data, int count);  // wire bytes from the caller
  void (*send)(void* filter, const uint8_t* data, int count);     // the door's bytes to the wire
  void (*free)(void* filter);
};

// A real poll of the descriptor happens at most every this many calls of read or modemStatus (and
// always on the first call after a flush): the machine asks on every port access, a syscall each
// time would cost more than the bytes themselves.
inline constexpr int kLinePollEveryCalls = 1024;

struct FdLine {
  int inFd = -1;                             // descriptor the caller's bytes are read from
  int outFd = -1;                            // descriptor the door's bytes are written to (often inFd)
  const LineOps* ops = &kDescriptorLineOps;  // what the backend decides
  bool outIsSocket = false;          // outFd is a socket: send() with MSG_NOSIGNAL, shutdown on hang-up
  bool open = true;                  // descriptors still held
  bool carrier = true;               // the caller is there (as far as the descriptor can tell)
  bool controlKnown = false;         // serial: dtrOn/rtsOn reflect what the device has
  bool dtrOn = false;                // serial: DTR as last set
  bool rtsOn = false;                // serial: RTS as last set
  uint8_t serialStatus = 0;          // serial: modem lines from the last TIOCMGET, kLine* bits
  bool noModemLines = false;         // serial: TIOCMGET fails, a three-wire line
  bool noDcd = false;                // serial: the cable carries no DCD (",nocarrier")
  int modemEventFd = -1;             // serial: an eventfd counting modem-line changes, -1 for none
  int ringsCounted = 0;              // serial: the device's count of rings at the last look
  bool ringSeen = false;             // serial: RI was seen on since that count
  int callsSincePoll = 0;            // read/modemStatus calls since the last real poll
  bool pollDue = true;               // the next read/modemStatus polls for real (set by flush)
  bool restoreTermios = false;       // savedTermios must be put back on inFd at release
  struct termios savedTermios = {};  // inFd's terminal settings as found
  std::string linkPath;              // pty: the symlink to remove at release, empty for none
  std::string linkTarget;            // pty: the slave name the link points to
  void* filter = nullptr;            // telnet protocol on this line, nullptr for a raw line
  const LineFilterOps* filterOps = nullptr;  // the filter's functions
  LineOutputBuffer out;                      // door -> caller bytes not yet written
  LineInputQueue in;                         // caller -> door bytes not yet taken
  bool afterCr = false;                      // the caller's last byte was CR: a following LF or NUL goes
  // What the idle sleep waits on instead of inFd (serial: the descriptor together with its
  // modem-line events), -1 for inFd itself.
  int sleepFd = -1;
  // The longest an idle sleep may last before the line is looked at again, for modem lines that
  // nothing reports (a serial port without modem-line events); -1: the descriptors tell all.
  int pollEveryMs = -1;
};

// Makes a line over the descriptors (kept for the program's life; released by ReleaseHostLines or at
// exit). outIsSocket follows from the descriptor.
FdLine* NewFdLine(int inFd, int outFd, const LineOps* ops);
// Puts a filter between the line's queues and the wire from now on.
void LineSetFilter(FdLine* line, void* filter, const LineFilterOps* ops);
// The machine's view of a line.
HostLine FdHostLine(FdLine* line);
// Flushes and releases every line: descriptors closed (stdio ones replaced by /dev/null), terminal
// settings restored, pty links removed.
void ReleaseHostLines();
// Puts back the terminal settings of every line that changed them, and nothing else: safe in a
// signal handler (only tcsetattr is called).
void RestoreLineTerminals();

// For the backends and the filters.
void LineQueueOutput(FdLine* line, const uint8_t* data, int count);  // raw wire bytes, buffered
void LineFlush(FdLine* line);
// The caller's data bytes (after any filter) into the machine's queue. CR LF and CR NUL become one
// CR: terminals and telnet clients end a line with either, and the door would take the second byte
// as a key of its own.
void LineAcceptData(FdLine* line, const uint8_t* data, int count);
void LineLoseCarrier(FdLine* line);  // the caller is gone: pending output dropped
void LineHangUp(FdLine* line);       // ends the call for real: flush, then shutdown/close
bool LinePollNow(FdLine* line);      // one real poll of the descriptor; false when the line is gone
// Puts inFd in raw mode when it is a terminal, remembering the old settings for release.
void LineMakeRaw(FdLine* line);
// The common parts the backends' records are made of.
uint8_t LineDescriptorStatus(FdLine* line);  // CTS and DSR up, DCD while the carrier holds
void LineHangUpOnDtrDrop(FdLine* line, bool dtr, bool rts);
void LineCloseDescriptors(FdLine* line);
void LineCarrierGone(FdLine* line);  // carrier = false
void LineReadEndsCall(FdLine* line, long result);
