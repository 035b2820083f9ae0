// A resident FOSSIL driver (revision 5) on INT 14h for COM1..COM8, reached as ports DX = 0..7 and
// wired to the same HostLines as the 8250 models. It answers functions 00h-0Ch that the kit uses;
// whether it is resident at all follows the setting DOOR_FOSSIL (FossilSetResident).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/registers.h"

inline constexpr uint16_t kFossilSignature = 0x1954;       // AX after function 04h when resident
inline constexpr uint8_t kFossilRevision = 5;              // BH after function 04h
inline constexpr uint8_t kFossilMaxFunction = 0x1B;        // BL after function 04h
inline constexpr uint16_t kFossilNothingWaiting = 0xFFFF;  // AX of function 0Ch on an empty buffer
inline constexpr uint16_t kFossilTimeout = 0x8000;         // AH bit 7: function 02h gave up (no carrier)

// Function numbers (AH).
inline constexpr uint8_t kFossilInitPort = 0x00;
inline constexpr uint8_t kFossilTransmit = 0x01;
inline constexpr uint8_t kFossilReceive = 0x02;
inline constexpr uint8_t kFossilStatus = 0x03;
inline constexpr uint8_t kFossilInitDriver = 0x04;
inline constexpr uint8_t kFossilDtr = 0x06;
inline constexpr uint8_t kFossilFlushOutput = 0x08;
inline constexpr uint8_t kFossilPeek = 0x0C;
inline constexpr uint8_t kFossilDtrOn = 0x01;  // AL of function 06h: raise DTR

// Status word of function 03h: AH line status, AL modem status.
inline constexpr uint16_t kFossilStatusDataReady = 0x0100;  // input waiting
inline constexpr uint16_t kFossilStatusOverrun = 0x0200;
inline constexpr uint16_t kFossilStatusRoom = 0x2000;         // output buffer has room
inline constexpr uint16_t kFossilStatusOutputEmpty = 0x4000;  // output buffer empty
inline constexpr uint16_t kFossilStatusAlwaysSet = 0x0008;    // AL bit 3 is always set
inline constexpr uint16_t kFossilStatusDcd = 0x0080;          // AL bit 7: carrier detect

// AL of function 00h: the line pattern.
inline constexpr uint8_t kFossilRateMask = 0xE0;
inline constexpr int kFossilRateShift = 5;
inline constexpr uint8_t kFossilParityMask = 0x18;
inline constexpr uint8_t kFossilParityOdd = 0x08;
inline constexpr uint8_t kFossilParityEven = 0x18;
inline constexpr uint8_t kFossilTwoStopBits = 0x04;
inline constexpr uint8_t kFossilWordLengthMask = 0x03;

void Int14h(Registers& regs);
// True while the FOSSIL holds input of COM port com (1..8) for the program: its look-ahead byte,
// or, once the port was initialised (function 00h), bytes waiting in the line's own buffers.
bool FossilInputWaiting(int com);
void FossilSetResident(bool resident);
bool FossilResident();
// The line rate a function 00h pattern selects (bits 7-5).
uint32_t FossilPatternRate(uint8_t pattern);

struct FossilCall {
  uint8_t function;  // AH on entry
  uint8_t al;        // AL on entry
  uint16_t dx;       // DX on entry: the FOSSIL port
  uint16_t bx;       // BX on entry
  uint16_t cx;       // CX on entry
  uint16_t result;   // AX on return
};

struct FossilLogRecord {
  bool enabled;                   // record calls while true
  std::vector<FossilCall> calls;  // in call order
};
extern FossilLogRecord FossilLog;

void FossilLogStart();  // clears the log and starts recording
void FossilLogStop();
// Resident again, buffers empty, DTR up on every port, log off.
void FossilModelReset();
