// The kit's own interrupt-driven 8250 driver: programs the UART and the 8259 through the I/O port
// bus, hooks the port's IRQ vector and fills an 8 KB receive ring from its interrupt handler.
// Only CommPort calls these operations.
#pragma once

#include <cstdint>

#include "platform/serial/interrupts.h"

inline constexpr int kReceiveSlots = 8193;       // ring slots, indices 0..8192
inline constexpr uint16_t kReceiveLimit = 8192;  // bytes the ring holds at most
inline constexpr uint8_t kXon = 0x11;
inline constexpr uint8_t kXoff = 0x13;

// Bounded waits of UartSendByte, so that a line whose peer is gone cannot hold the door forever.
inline constexpr int64_t kCtsWaitMs = 3000;    // for clear-to-send
inline constexpr int64_t kThreWaitMs = 3000;   // for the transmitter holding register
inline constexpr int64_t kXoffWaitMs = 30000;  // for the XON that ends an XOFF (carrier still up)
inline constexpr int kCarrierReads = 1000;     // modem status reads of one carrier test

// Interrupts are delivered at the machine's service points in the one program thread, so the
// handler never runs in the middle of a main-flow statement; plain fields suffice.
struct UartStateRecord {
  bool portOpen;                         // a port is programmed and its vector is ours
  uint16_t portNumber;                   // as passed to UartOpen
  uint16_t base;                         // I/O base address in use
  uint16_t irq;                          // IRQ in use (0-7 on the master 8259)
  uint16_t vector;                       // interrupt vector in use
  uint8_t savedLineControl;              // LCR as found at open
  uint8_t savedInterruptEnable;          // IER as found at open
  uint8_t savedInterruptMask;            // 8259 IMR as found at open
  InterruptHandler savedVector;          // the vector's previous handler
  uint8_t receiveBuffer[kReceiveSlots];  // receive ring
  uint16_t receiveHead;                  // next slot the handler writes
  uint16_t receiveTail;                  // next slot the main flow reads
  uint16_t receiveCount;                 // bytes waiting, 0..8192
  bool xoffReceived;                     // the peer sent XOFF and nothing since resumed output
  bool flowStalled;                      // a CTS or THRE wait ran out; later bytes go without waiting
  uint32_t bytesDropped;                 // bytes that arrived while the ring was full
};
extern UartStateRecord UartState;

void UartReset();
void UartOpen(uint16_t port, uint32_t rate, uint16_t baseOverride, uint16_t irqOverride,
              uint16_t vectorOverride, uint8_t dataBits, char parity, uint8_t stopBits);
void UartClose();
bool UartByteWaiting();
uint8_t UartReceiveByte();
void UartPurgeInput();
void UartSendByte(uint8_t byte);
bool UartCarrier();
bool UartRing();
void UartHangUp();
void UartReceiveInterrupt();  // installed at the port's vector; runs on its IRQ

// The line control value of UartOpen (parity, stop bits, word length) and the divisor latch value.
uint8_t UartLineControl(uint8_t dataBits, char parity, uint8_t stopBits);
uint16_t UartDivisor(uint32_t rate);
