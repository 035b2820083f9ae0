// A scripted in-memory caller line for tests: bytes queued for the door to receive, every byte the
// door sent, modem status lines set by the test, and a record of control and configure calls.
// Host() gives the HostLine to wire to a COM port; ConnectFakeCaller opens CommPort on it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial/host_line.h"

struct FakeLineControl {
  bool dtr;  // DTR as set
  bool rts;  // RTS as set
};

struct FakeLineConfig {
  uint32_t bitsPerSecond;  // line rate asked for
  uint8_t lineControl;     // 8250 line control layout (word length, stop bits, parity)
};

struct FakeLine {
  std::deque<uint8_t> incoming;  // bytes the caller has typed, not yet taken by the door
  std::string written;           // every byte the door sent, in order
  uint8_t modemStatus = kLineCts | kLineDsr | kLineDcd;  // lines shown to the door
  std::deque<uint8_t> statusScript;        // each status read first moves the next value, if any, into
                                           // modemStatus (so the last scripted value stays)
  bool dropCarrierOnHangUp = false;        // DTR going low clears DCD (a modem that hangs up)
  std::vector<FakeLineControl> controls;   // every setControl call
  std::vector<FakeLineConfig> configs;     // every configure call
  int flushes = 0;                         // flush calls
  uint64_t bytesRead = 0;                  // bytes handed to the door so far
  int statusReads = 0;                     // modemStatus calls
  std::function<void(FakeLine&)> onWrite;  // called after every write (a scripted modem)

  HostLine Host();                    // a HostLine whose context is this object
  void Type(std::string_view bytes);  // queue bytes as if the caller typed them
  void TypeRepeated(uint8_t byte, size_t count);
  std::string TakeWritten();  // what the door sent since the last take
  void SetCarrier(bool on);
};

// Wires the line to COM1 and opens it through CommPort with the given driver (1 FOSSIL, 2 UART)
// at 38400 bit/s, 8N1: NodeConfig's line fields are set, the serial machine reset, a FOSSIL made
// resident, the UART driver reset, OpenLine called.
void ConnectFakeCaller(FakeLine& line, uint8_t commDriver);
// The same for any host line (a real descriptor line in the tests that run on every line kind).
void ConnectCallerLine(const HostLine& line, uint8_t commDriver);
