// CommPort: the kit's one door to the caller's line, dispatching on portSpeed and commDriver to the
// FOSSIL driver (1) or the internal UART driver (2); with no line every operation answers "nothing".
#pragma once

#include <cstdint>

#include "kit/text.h"

void OpenLine();
bool CharReady();
bool RingDetected();
bool CarrierDetected();
void SendText(const Str& text);
void SendLine(const Str& text);
uint8_t ReadChar();
void FlushLine();
void CloseLine();
void HangUp();
