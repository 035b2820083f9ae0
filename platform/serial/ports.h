// The I/O port bus (IN and OUT instructions): routes each access to the 8259 at 20h/21h or to the
// 8250 at a COM port's addresses; an address nothing answers at reads FFh, as an empty ISA bus.
// Every access can be recorded in PortLog so that tests can read back what a driver programmed.
#pragma once

#include <cstdint>
#include <vector>

uint8_t InPort(uint16_t port);
void OutPort(uint16_t port, uint8_t value);

struct PortAccess {
  uint16_t port;  // I/O address
  uint8_t value;  // byte read or written
  bool write;     // true for OUT, false for IN
};

struct PortLogRecord {
  bool enabled;                     // record accesses while true
  std::vector<PortAccess> entries;  // in the order they happened, the handler's included
};
extern PortLogRecord PortLog;

void PortLogStart();  // clears the log and starts recording
void PortLogStop();

// Records one access while the log is on; the bus and the 8250 model call it at the access.
// The append stays out of line so that the unlogged path of every access stays a single test.
void PortLogAppend(uint16_t port, uint8_t value, bool write);
inline void PortLogAccess(uint16_t port, uint8_t value, bool write) {
  if (PortLog.enabled) PortLogAppend(port, value, write);
}
