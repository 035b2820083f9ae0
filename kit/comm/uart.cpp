// The UART driver: port programming at open and close, the receive ring filled by the interrupt
// handler (XON/XOFF taken out of the stream), synchronous sending with CTS, THRE and XOFF waits,
// carrier, ring and hang-up from the modem registers. Every hardware access is InPort/OutPort.
#include "kit/comm/uart.h"

#include "platform/clock/clock.h"
#include "platform/serial/ports.h"
#include "platform/serial/uart_regs.h"

UartStateRecord UartState = {};

namespace {

constexpr int kTablePorts = 8;
constexpr uint16_t kTableBase[kTablePorts + 1] = {0,      0x3F8,  0x2F8,  0x3E8, 0x2E8,
                                                  0x4220, 0x4228, 0x5220, 0x5228};
constexpr uint16_t kTableIrq[kTablePorts + 1] = {0, 4, 3, 4, 3, 3, 3, 3, 3};
constexpr uint32_t kHangUpMs = 1000;
constexpr uint8_t kMcrSending = kMcrDtr | kMcrRts | kMcrOut2;  // 0Bh before every byte
constexpr uint8_t kMcrLinesUp = kMcrDtr | kMcrRts;             // 03h after a hang-up
constexpr uint8_t kMcrAllOff = 0x00;                           // DTR, RTS and OUT2 down

uint16_t Reg(uint16_t offset) {
  return static_cast<uint16_t>(UartState.base + offset);
}

// Before an open, or after an open that found no hardware to name, there is no UART to talk to;
// base 0 would reach the DMA controller on a PC.
bool NoHardware() {
  return UartState.base == 0;
}

uint16_t NextSlot(uint16_t slot) {
  return slot < kReceiveLimit ? slot + 1 : 0;
}

// Waits until the register shows the bit or the time runs out; false when it ran out.
bool WaitForBit(uint16_t offset, uint8_t bit, int64_t limitMs) {
  // The bit is nearly always there already; the clock is read only when the wait is real.
  if (InPort(Reg(offset)) & bit) return true;
  int64_t start = ClockMillis();
  while (!(InPort(Reg(offset)) & bit)) {
    if (ClockMillis() - start >= limitMs) return false;
  }
  return true;
}

}  // namespace

uint8_t UartLineControl(uint8_t dataBits, char parity, uint8_t stopBits) {
  uint8_t control = 0;
  if (parity == 'E') control |= kLcrParityEnable | kLcrEvenParity;
  if (parity == 'O') control |= kLcrParityEnable;
  if (stopBits == 2) control |= kLcrTwoStopBits;
  control |= dataBits == 7 ? kLcrWordLength7 : kLcrWordLength8;
  return control;
}

uint16_t UartDivisor(uint32_t rate) {
  // A rate of 0 has no divisor; the latch is then left at 0 rather than dividing by zero.
  return rate == 0 ? 0 : static_cast<uint16_t>(kUartBaseRate / rate);
}

void UartReset() {
  UartState.portOpen = false;
  UartState.receiveHead = 0;
  UartState.receiveTail = 0;
  UartState.receiveCount = 0;
  UartState.xoffReceived = false;
  UartState.flowStalled = false;
  UartState.bytesDropped = 0;
}

void UartOpen(uint16_t port, uint32_t rate, uint16_t baseOverride, uint16_t irqOverride,
              uint16_t vectorOverride, uint8_t dataBits, char parity, uint8_t stopBits) {
  if (UartState.portOpen) UartClose();
  UartState.portNumber = port;
  if (irqOverride != 0) {
    UartState.irq = irqOverride;
    UartState.base = baseOverride;
    UartState.vector = vectorOverride;
  } else if (port >= 1 && port <= kTablePorts) {
    UartState.base = kTableBase[port];
    UartState.irq = kTableIrq[port];
    UartState.vector = static_cast<uint16_t>(UartState.irq + kPicFirstVector);
  } else {
    // No table entry and no override: there is no hardware to name, and a made-up IRQ 0 would
    // take the timer's vector, so nothing is programmed and the port stays closed.
    UartState.base = 0;
    UartState.irq = 0;
    UartState.vector = 0;
    return;
  }
  UartState.savedLineControl = InPort(Reg(kUartLineControl));
  OutPort(Reg(kUartLineControl), UartLineControl(dataBits, parity, stopBits));

  uint8_t vector = static_cast<uint8_t>(UartState.vector);
  UartState.savedVector = GetIntVec(vector);
  SetIntVec(vector, UartReceiveInterrupt);

  DisableInterrupts();
  OutPort(Reg(kUartLineControl),
          static_cast<uint8_t>(InPort(Reg(kUartLineControl)) & static_cast<uint8_t>(~kLcrDlab)));
  InPort(Reg(kUartLineStatus));  // stale status and byte are read and dropped
  InPort(Reg(kUartData));
  UartState.savedInterruptMask = InPort(kPicMaskPort);
  // The mask byte has bits for IRQ 0-7 only; a higher IRQ (on a slave 8259) leaves it as it is.
  uint8_t irqBit = UartState.irq < kPicIrqCount ? static_cast<uint8_t>(1u << UartState.irq) : 0;
  OutPort(kPicMaskPort, static_cast<uint8_t>(UartState.savedInterruptMask & ~irqBit));
  UartState.savedInterruptEnable = InPort(Reg(kUartInterruptEnable));
  OutPort(Reg(kUartInterruptEnable), kIerReceivedData);
  OutPort(Reg(kUartModemControl), static_cast<uint8_t>(InPort(Reg(kUartModemControl)) | kMcrOut2));
  EnableInterrupts();

  uint8_t control = static_cast<uint8_t>(InPort(Reg(kUartLineControl)) | kLcrDlab);
  OutPort(Reg(kUartLineControl), control);
  uint16_t divisor = UartDivisor(rate);
  OutPort(Reg(kUartData), static_cast<uint8_t>(divisor & 0xFF));
  OutPort(Reg(kUartInterruptEnable), static_cast<uint8_t>(divisor >> 8));
  OutPort(Reg(kUartLineControl), static_cast<uint8_t>(control & static_cast<uint8_t>(~kLcrDlab)));
  UartState.flowStalled = false;
  UartState.portOpen = true;
}

void UartClose() {
  if (!UartState.portOpen) return;
  DisableInterrupts();
  OutPort(Reg(kUartInterruptEnable), UartState.savedInterruptEnable);
  OutPort(Reg(kUartLineControl), UartState.savedLineControl);
  OutPort(kPicMaskPort, UartState.savedInterruptMask);
  EnableInterrupts();
  SetIntVec(static_cast<uint8_t>(UartState.vector), UartState.savedVector);
  UartState.portOpen = false;
}

void UartReceiveInterrupt() {
  EnableInterrupts();
  if (UartState.receiveCount < kReceiveLimit) {
    uint8_t byte = InPort(Reg(kUartData));
    if (byte == kXoff) {
      UartState.xoffReceived = true;
    } else if (byte == kXon) {
      UartState.xoffReceived = false;
    } else {
      UartState.xoffReceived = false;
      UartState.receiveBuffer[UartState.receiveHead] = byte;
      UartState.receiveHead = NextSlot(UartState.receiveHead);
      ++UartState.receiveCount;
    }
  } else {
    // A full ring loses the byte, but the data register is still read: an 8250 holds its receive
    // interrupt until it is, and reception would stop for good.
    InPort(Reg(kUartData));
    ++UartState.bytesDropped;
  }
  DisableInterrupts();
  OutPort(kPicCommandPort, kPicNonSpecificEoi);
}

bool UartByteWaiting() {
  return UartState.receiveCount != 0;
}

uint8_t UartReceiveByte() {
  uint8_t byte = UartState.receiveBuffer[UartState.receiveTail];
  UartState.receiveTail = NextSlot(UartState.receiveTail);
  --UartState.receiveCount;
  return byte;
}

void UartPurgeInput() {
  while (UartByteWaiting()) UartReceiveByte();
}

void UartSendByte(uint8_t byte) {
  if (NoHardware()) return;
  OutPort(Reg(kUartModemControl), kMcrSending);
  // A wait that ran out once is not repeated for every byte (a dead line would cost seconds per
  // character); seeing CTS and THRE again brings the waits back.
  if (UartState.flowStalled) {
    if ((InPort(Reg(kUartModemStatus)) & kMsrCts) && (InPort(Reg(kUartLineStatus)) & kLsrThrEmpty)) {
      UartState.flowStalled = false;
    }
  } else if (!WaitForBit(kUartModemStatus, kMsrCts, kCtsWaitMs) ||
             !WaitForBit(kUartLineStatus, kLsrThrEmpty, kThreWaitMs)) {
    UartState.flowStalled = true;
  }
  if (UartState.xoffReceived) {
    int64_t start = ClockMillis();
    while (UartState.xoffReceived && UartCarrier()) {
      if (ClockMillis() - start >= kXoffWaitMs) {
        // The XON got lost or the peer forgot it: resume rather than freeze the door.
        UartState.xoffReceived = false;
        break;
      }
    }
  }
  DisableInterrupts();
  OutPort(Reg(kUartData), byte);
  EnableInterrupts();
}

bool UartCarrier() {
  if (NoHardware()) return false;
  for (int i = 0; i < kCarrierReads; ++i) {
    if (InPort(Reg(kUartModemStatus)) & kMsrDcd) return true;
  }
  return false;
}

bool UartRing() {
  return !NoHardware() && (InPort(Reg(kUartModemStatus)) & kMsrRi) != 0;
}

void UartHangUp() {
  if (NoHardware()) return;
  OutPort(Reg(kUartModemControl), kMcrAllOff);
  Delay(kHangUpMs);
  OutPort(Reg(kUartModemControl), kMcrLinesUp);
}
