// The I/O port bus: a plain address decoder in front of the 8259 and the eight 8250 models.
// The access is logged when it happens, before any interrupt that it lets through runs.
#include "platform/serial/ports.h"

#include "platform/serial/interrupts.h"
#include "platform/serial/uart_model.h"
#include "platform/serial/uart_regs.h"

PortLogRecord PortLog = {};

namespace {

constexpr uint8_t kFloatingBus = 0xFF;

void Record(uint16_t port, uint8_t value, bool write) {
  if (PortLog.enabled) PortLog.entries.push_back(PortAccess{port, value, write});
}

}  // namespace

uint8_t InPort(uint16_t port) {
  uint8_t value = kFloatingBus;
  if (port == kPicCommandPort || port == kPicMaskPort) {
    value = PicRead(port);
    Record(port, value, false);
    return value;
  }
  int com = UartModelAt(port);
  if (com == 0) {
    Record(port, value, false);
    return value;
  }
  uint16_t reg = static_cast<uint16_t>(port - ComUart[com].base);
  UartModelService(com);
  value = UartModelRead(com, reg);
  Record(port, value, false);
  UartModelSettle(com);
  return value;
}

void OutPort(uint16_t port, uint8_t value) {
  if (port == kPicCommandPort || port == kPicMaskPort) {
    Record(port, value, true);
    PicWrite(port, value);
    return;
  }
  int com = UartModelAt(port);
  if (com == 0) {
    Record(port, value, true);
    return;
  }
  uint16_t reg = static_cast<uint16_t>(port - ComUart[com].base);
  UartModelService(com);
  Record(port, value, true);
  UartModelWrite(com, reg, value);
  UartModelSettle(com);
}

void PortLogStart() {
  PortLog.entries.clear();
  PortLog.enabled = true;
}

void PortLogStop() {
  PortLog.enabled = false;
}
