// The I/O port bus: a plain address decoder in front of the 8259 and the eight 8250 models.
// The access is logged when it happens, before any interrupt that it lets through runs; a UART
// access is logged by the model itself, between its service points.
#include "platform/serial/ports.h"

#include "platform/serial/interrupts.h"
#include "platform/serial/uart_model.h"
#include "platform/serial/uart_regs.h"

PortLogRecord PortLog = {};

namespace {

constexpr uint8_t kFloatingBus = 0xFF;

}  // namespace

uint8_t InPort(uint16_t port) {
  uint8_t value = kFloatingBus;
  if (port == kPicCommandPort || port == kPicMaskPort) {
    value = PicRead(port);
    PortLogAccess(port, value, false);
    return value;
  }
  if (UartModelIn(port, value)) return value;
  PortLogAccess(port, value, false);
  return value;
}

void OutPort(uint16_t port, uint8_t value) {
  if (port == kPicCommandPort || port == kPicMaskPort) {
    PortLogAccess(port, value, true);
    PicWrite(port, value);
    return;
  }
  if (UartModelOut(port, value)) return;
  PortLogAccess(port, value, true);
}

// Kept out of line here too: inlined, its vector growth would make every access save registers.
[[gnu::noinline]] void PortLogAppend(uint16_t port, uint8_t value, bool write) {
  PortLog.entries.push_back(PortAccess{port, value, write});
}

void PortLogStart() {
  PortLog.entries.clear();
  PortLog.enabled = true;
}

void PortLogStop() {
  PortLog.enabled = false;
}
