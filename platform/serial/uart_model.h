// The 8250 UART register model, one per COM port at the PC's table addresses, wired to a HostLine.
// It follows the data sheet: DLAB and the divisor latch, MCR outputs, LSR and MSR with delta bits,
// loopback, and an edge-triggered interrupt output gated by OUT2 into the 8259 (PicRequest).
#pragma once

#include <cstdint>

#include "platform/serial/host_line.h"

inline constexpr int kComPortCount = 8;  // COM1..COM8; index 0 of ComUart is unused

struct Uart8250Record {
  uint16_t base;              // I/O base address (3F8h for COM1, ...)
  int irq;                    // 8259 input the card's interrupt line is wired to
  uint8_t rbr;                // receive buffer register: the last byte received
  bool dataReady;             // LSR DR: rbr holds a byte not yet read
  uint8_t lsrErrors;          // LSR error bits (overrun, ...) until the next LSR read
  uint8_t thr;                // last byte written to the transmit holding register
  uint8_t ier;                // interrupt enable register (low nibble)
  uint8_t lcr;                // line control register
  uint8_t mcr;                // modem control register
  uint8_t msr;                // modem status: lines (high nibble) and deltas since the last read
  uint8_t scratch;            // scratch register
  uint8_t divisorLow;         // divisor latch, low byte (DLL)
  uint8_t divisorHigh;        // divisor latch, high byte (DLM)
  bool thrEmptyPending;       // a transmitter-empty interrupt is waiting to be identified
  bool interruptLine;         // the chip's INTRPT output after the OUT2 gate, as last driven
  bool lineDtr;               // DTR as last told to the host line
  bool lineRts;               // RTS as last told to the host line
  uint32_t configuredRate;    // bit/s last told to the host line, 0 = never configured
  uint8_t configuredControl;  // line control last told to the host line
  uint32_t bytesSent;         // bytes written to THR and passed to the host line
  uint32_t bytesReceived;     // bytes taken from the host line into rbr
};
extern Uart8250Record ComUart[kComPortCount + 1];

// Port tables of the machine: base address and IRQ of COM1..COM8.
uint16_t ComBaseAddress(int port);
int ComIrq(int port);
// Rewires a port's interrupt line (a card jumpered to another IRQ); tests and settings use it.
void SetComIrq(int port, int irq);

int UartModelAt(uint16_t ioPort);  // COM port whose registers cover ioPort, 0 for none
uint8_t UartModelRead(int com, uint16_t reg);
void UartModelWrite(int com, uint16_t reg, uint8_t value);
// A full service point of one port (idle polls): modem status refreshed from the line, one byte
// pulled from it into an empty receive buffer while the received-data interrupt is enabled, the
// interrupt line driven, requests still pending at the 8259 served.
void UartModelService(int com);
// The same without asking the line for its modem status.
void UartModelSettle(int com);

// One register access from the I/O bus, decoded to the UART whose addresses cover ioPort, with the
// service points around it and the port log entry in between (so the log shows the access before
// any interrupt that it lets through). Each brings up to date only what that access can observe or
// change, so a byte sent costs the host one status query (the MSR read), a receive poll per read
// and the byte's write:
// - before a read: the lines are asked for their status only when MSR is read, the modem-status
//   interrupt is enabled or the chip is in loopback; a waiting byte is pulled and its interrupt
//   delivered (so a driver spinning on a status register still receives, e.g. an XON);
// - after a read: the interrupt line follows what the read cleared; only an RBR read frees the
//   receive buffer for the next byte;
// - a write: nothing runs before it (a write observes nothing); after it, a THR write drives the
//   interrupt line and a write that changed IER or MCR serves the port as a full settle does.
// Both answer false, and do nothing, when no UART's registers cover ioPort.
bool UartModelIn(uint16_t ioPort, uint8_t& value);
bool UartModelOut(uint16_t ioPort, uint8_t value);

// Registers the service hooks of the attached ports again; for tests that called ClearServices
// (AttachComLine registers a port's hook only the first time, so the table never fills).
void SerialRegisterServices();

// Start state of the whole serial machine: the eight UARTs as the BBS leaves them (DTR and RTS up,
// everything else 0), lines detached, vectors empty, the 8259 as the BIOS sets it, logs off.
void SerialMachineReset();
