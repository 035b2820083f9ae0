// The kit's FOSSIL layer: turns the CommPort operations into INT 14h calls of the resident FOSSIL
// driver (revision 5). Ports are counted from 1 here and from 0 at the FOSSIL (DX = port - 1).
// Only CommPort calls these operations.
#pragma once

#include <cstdint>

#include "kit/text.h"

inline constexpr uint32_t kFossilDtrDropMs = 600;       // DTR held low by a hang-up
inline constexpr uint32_t kFossilCommandWaitMs = 3000;  // pause around "+++" and after "ATH0"
inline constexpr int kFossilHangUpAttempts = 3;

void FossilCheck(uint16_t port);  // ends the program (exit code 1) when no FOSSIL answers
void FossilInit(uint16_t port, uint32_t rate, uint8_t dataBits, char parity, uint8_t stopBits);
void FossilSetDtr(uint16_t port, uint8_t on);
bool FossilCarrier(uint16_t port);
void FossilFlushOutput(uint16_t port);
bool FossilCharReady(uint16_t port);
bool FossilRingCheck(uint16_t port);
void FossilSendByte(uint16_t port, uint8_t byte);
void FossilSendText(uint16_t port, const Str& text);
void FossilSendLine(uint16_t port, const Str& text);
uint8_t FossilReadChar(uint16_t port);
bool FossilHangUp(uint16_t port);  // true when the carrier is gone at the end

// AL of the port initialisation call: rate, parity, stop bits and word length.
uint8_t FossilLinePattern(uint32_t rate, uint8_t dataBits, char parity, uint8_t stopBits);
