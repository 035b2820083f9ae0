// The 8250 UART's register map and bits, as the chip's data sheet names them, and the 8259 PIC's
// ports and commands. Shared by the register model (platform/serial) and the kit's UART driver,
// which programs the model only through InPort/OutPort at these offsets.
#pragma once

#include <cstdint>

// Register offsets from a UART's base address.
inline constexpr uint16_t kUartData = 0;             // RBR (read), THR (write); DLL while DLAB is set
inline constexpr uint16_t kUartInterruptEnable = 1;  // IER; DLM while DLAB is set
inline constexpr uint16_t kUartInterruptId = 2;      // IIR (read only; the FIFO control write is ignored)
inline constexpr uint16_t kUartLineControl = 3;      // LCR
inline constexpr uint16_t kUartModemControl = 4;     // MCR
inline constexpr uint16_t kUartLineStatus = 5;       // LSR
inline constexpr uint16_t kUartModemStatus = 6;      // MSR
inline constexpr uint16_t kUartScratch = 7;          // SCR
inline constexpr uint16_t kUartRegisterCount = 8;

// IER: interrupt enable.
inline constexpr uint8_t kIerReceivedData = 0x01;   // received data available
inline constexpr uint8_t kIerTransmitEmpty = 0x02;  // transmitter holding register empty
inline constexpr uint8_t kIerLineStatus = 0x04;     // receiver line status
inline constexpr uint8_t kIerModemStatus = 0x08;    // modem status change
inline constexpr uint8_t kIerWritable = 0x0F;       // the high nibble reads as 0 on an 8250

// IIR: interrupt identification (bit 0 clear while an interrupt is pending).
inline constexpr uint8_t kIirNoInterrupt = 0x01;
inline constexpr uint8_t kIirModemStatus = 0x00;
inline constexpr uint8_t kIirTransmitEmpty = 0x02;
inline constexpr uint8_t kIirReceivedData = 0x04;
inline constexpr uint8_t kIirLineStatus = 0x06;

// LCR: line control.
inline constexpr uint8_t kLcrWordLength5 = 0x00;
inline constexpr uint8_t kLcrWordLength6 = 0x01;
inline constexpr uint8_t kLcrWordLength7 = 0x02;
inline constexpr uint8_t kLcrWordLength8 = 0x03;
inline constexpr uint8_t kLcrWordLengthMask = 0x03;
inline constexpr uint8_t kLcrTwoStopBits = 0x04;
inline constexpr uint8_t kLcrParityEnable = 0x08;
inline constexpr uint8_t kLcrEvenParity = 0x10;
inline constexpr uint8_t kLcrStickParity = 0x20;
inline constexpr uint8_t kLcrBreak = 0x40;
inline constexpr uint8_t kLcrDlab = 0x80;  // divisor latch access

// MCR: modem control.
inline constexpr uint8_t kMcrDtr = 0x01;
inline constexpr uint8_t kMcrRts = 0x02;
inline constexpr uint8_t kMcrOut1 = 0x04;
inline constexpr uint8_t kMcrOut2 = 0x08;  // on a PC: gates the UART's interrupt line to the 8259
inline constexpr uint8_t kMcrLoop = 0x10;  // local loopback
inline constexpr uint8_t kMcrWritable = 0x1F;

// LSR: line status.
inline constexpr uint8_t kLsrDataReady = 0x01;
inline constexpr uint8_t kLsrOverrun = 0x02;
inline constexpr uint8_t kLsrParityError = 0x04;
inline constexpr uint8_t kLsrFramingError = 0x08;
inline constexpr uint8_t kLsrBreak = 0x10;
inline constexpr uint8_t kLsrThrEmpty = 0x20;          // THRE: a byte may be written
inline constexpr uint8_t kLsrTransmitterEmpty = 0x40;  // TEMT: nothing left to shift out

// MSR: modem status (high nibble the lines, low nibble their changes since the last read).
inline constexpr uint8_t kMsrDeltaCts = 0x01;
inline constexpr uint8_t kMsrDeltaDsr = 0x02;
inline constexpr uint8_t kMsrTrailingRi = 0x04;  // RI went from on to off
inline constexpr uint8_t kMsrDeltaDcd = 0x08;
inline constexpr uint8_t kMsrCts = 0x10;
inline constexpr uint8_t kMsrDsr = 0x20;
inline constexpr uint8_t kMsrRi = 0x40;
inline constexpr uint8_t kMsrDcd = 0x80;
inline constexpr uint8_t kMsrLines = kMsrCts | kMsrDsr | kMsrRi | kMsrDcd;

// The divisor latch divides this clock (1.8432 MHz / 16) down to the line rate.
inline constexpr uint32_t kUartBaseRate = 115200;

// The master 8259 interrupt controller.
inline constexpr uint16_t kPicCommandPort = 0x20;  // OCW2 (EOI), OCW3 (register select)
inline constexpr uint16_t kPicMaskPort = 0x21;     // IMR: bit n set = IRQ n masked
inline constexpr uint8_t kPicNonSpecificEoi = 0x20;
inline constexpr uint8_t kPicSpecificEoi = 0x60;     // OR the IRQ level
inline constexpr uint8_t kPicEoiCommandMask = 0xF8;  // OCW2 command bits of an EOI write
inline constexpr uint8_t kPicEoiLevelMask = 0x07;    // OCW2 level bits of a specific EOI
inline constexpr uint8_t kPicReadIrr = 0x0A;         // OCW3: the next read of 20h gives IRR
inline constexpr uint8_t kPicReadIsr = 0x0B;         // OCW3: the next read of 20h gives ISR
inline constexpr uint8_t kPicIcw1 = 0x10;            // bit 4 of a command write starts initialisation
inline constexpr uint8_t kPicFirstVector = 0x08;     // IRQ n is served at vector 08h + n
inline constexpr int kPicIrqCount = 8;
