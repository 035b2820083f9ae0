// The wire side of a serial port: what a COM port of the machine is connected to on the host
// (a termios device, a socket, stdio, a pty). The 8250 model and the FOSSIL model reach their host
// only through this record; host/ builds one per DOOR_COMn setting.
#pragma once

#include <cstdint>

// Modem status lines as a HostLine reports them (the same bits as the 8250's MSR high nibble).
inline constexpr uint8_t kLineCts = 0x10;
inline constexpr uint8_t kLineDsr = 0x20;
inline constexpr uint8_t kLineRi = 0x40;
inline constexpr uint8_t kLineDcd = 0x80;

struct HostLine {
  void* ctx = nullptr;
  // Takes up to max received bytes without blocking; returns the count, 0 when none wait.
  int (*read)(void* ctx, uint8_t* buffer, int max) = nullptr;
  // Queues bytes for sending (the backend buffers and flushes when full or on flush).
  void (*write)(void* ctx, const uint8_t* buffer, int count) = nullptr;
  // Sends everything queued.
  void (*flush)(void* ctx) = nullptr;
  // Current modem status lines (kLineDcd, ...). Carrier is gone after end of input, a reset, a hang-up.
  uint8_t (*modemStatus)(void* ctx) = nullptr;
  // DTR and RTS from the modem control register; dropping DTR hangs the call up.
  void (*setControl)(void* ctx, bool dtr, bool rts) = nullptr;
  // Line settings from the divisor and the line control register.
  void (*configure)(void* ctx, uint32_t bitsPerSecond, uint8_t lineControl) = nullptr;
  // Descriptor to sleep on while idle, -1 when none.
  int (*waitFd)(void* ctx) = nullptr;
  // The longest an idle sleep may last before the line is looked at again, for modem lines that
  // no descriptor reports (a serial port's DCD and RI); -1: the descriptor tells everything.
  int pollEveryMs = -1;
  // True while bytes taken from the wire wait in the line's own buffers (its queue, a filter's
  // decoded bytes): the descriptor no longer shows them. nullptr: the line keeps none.
  bool (*inputWaiting)(void* ctx) = nullptr;
};

// Connects COM1..COM8 (port 1..8) to a host line; the 8250 at that port's address and the FOSSIL's
// port (port - 1) both use it. A port without a line has no carrier and receives nothing.
// The first attach of a port registers its service hook (ServicePoll serves the 8250, ServiceFlush
// flushes the line, idle waits sleep on its descriptor); later attaches only re-wire the port.
void AttachComLine(int port, const HostLine& line);
void DetachComLines();
const HostLine* ComLine(int port);
