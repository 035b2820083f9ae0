// The descriptor line under every backend: a caller on one or two descriptors (socket, pipes, tty,
// pty master, serial device), buffered both ways, carrier followed, hang-up on a DTR drop. Backends
// only open the descriptors and say what carrier means; the machine sees it as a HostLine.
#pragma once

#include <termios.h>

#include <cstdint>
#include <string>

#include "host/line_buffer.h"
#include "platform/serial/host_line.h"

enum class LineKind : uint8_t {
  kStream,  // pipe, file or tty: carrier until end of input or a write error
  kSocket,  // stream socket: the same, plus shutdown on hang-up and MSG_NOSIGNAL writes
  kSerial,  // serial device: carrier and modem lines from TIOCMGET, DTR and RTS by TIOCMBIS/TIOCMBIC
  kPty,     // pty master: carrier while some program holds the slave open
};

struct TelnetFilter;

// A real poll of the descriptor happens at most every this many calls of read or modemStatus (and
// always on the first call after a flush): the machine asks on every port access, a syscall each
// time would cost more than the bytes themselves.
inline constexpr int kLinePollEveryCalls = 1024;

struct FdLine {
  int inFd = -1;   // descriptor the caller's bytes are read from
  int outFd = -1;  // descriptor the door's bytes are written to (often inFd)
  LineKind kind = LineKind::kStream;
  bool outIsSocket = false;          // outFd is a socket: send() with MSG_NOSIGNAL, shutdown on hang-up
  bool releaseToNull = false;        // stdio: hang-up puts /dev/null on the descriptors, never closes 0/1
  bool open = true;                  // descriptors still held
  bool carrier = true;               // the caller is there
  bool controlKnown = false;         // serial: dtrOn/rtsOn reflect what the device has
  bool dtrOn = false;                // serial: DTR as last set
  bool rtsOn = false;                // serial: RTS as last set
  uint8_t serialStatus = 0;          // serial: modem lines from the last TIOCMGET, kLine* bits
  int callsSincePoll = 0;            // read/modemStatus calls since the last real poll
  bool pollDue = true;               // the next read/modemStatus polls for real (set by flush)
  bool restoreTermios = false;       // savedTermios must be put back on inFd at release
  struct termios savedTermios = {};  // inFd's terminal settings as found
  std::string linkPath;              // pty: the symlink to remove at release, empty for none
  std::string linkTarget;            // pty: the slave name the link points to
  TelnetFilter* telnet = nullptr;    // telnet protocol on this line, nullptr for a raw line
  LineOutputBuffer out;              // door -> caller bytes not yet written
  LineInputQueue in;                 // caller -> door bytes not yet taken
};

// Makes a line over the descriptors (kept for the program's life; released by ReleaseHostLines or at
// exit).
FdLine* NewFdLine(int inFd, int outFd, LineKind kind);
// Speaks telnet on the line from now on; greets the caller with our negotiation at once.
void LineStartTelnet(FdLine* line);
// The machine's view of a line.
HostLine FdHostLine(FdLine* line);
// Flushes and releases every line: descriptors closed (stdio ones replaced by /dev/null), terminal
// settings restored, pty links removed.
void ReleaseHostLines();

// For the backends and the telnet filter.
void LineQueueOutput(FdLine* line, const uint8_t* data, int count);  // raw wire bytes, buffered
void LineFlush(FdLine* line);
void LineLoseCarrier(FdLine* line);  // the caller is gone: pending output dropped
void LineHangUp(FdLine* line);       // ends the call for real: flush, then shutdown/close
bool LinePollNow(FdLine* line);      // one real poll of the descriptor; false when the line is gone
// Puts inFd in raw mode when it is a terminal, remembering the old settings for release.
void LineMakeRaw(FdLine* line);
