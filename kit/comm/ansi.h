// The local screen's ANSI emulator: collects escape sequences and writes everything else to the
// local console window with the current colours.
#pragma once

#include <cstdint>

#include "kit/text.h"

struct AnsiStateRecord {
  Str ansiSequence;           // the sequence collected so far; begins with ESC when not empty
  int16_t ansiForeground;     // 0-15, plus 16 when blink was folded in
  int16_t ansiBackground;     // only the low 3 bits reach the screen
  bool ansiBold;              // SGR 1 requested
  bool ansiBlink;             // SGR 5 requested
  bool ansiReverse;           // SGR 7 requested
  bool ansiAttrChanged;       // fold bold, blink and reverse before the next character
  int16_t savedCursorRow;     // window row stored by ESC [s; -1 = nothing stored
  int16_t savedCursorColumn;  // window column stored by ESC [s
};
extern AnsiStateRecord AnsiState;

void AnsiReset();  // start values
void AnsiPutChar(char ch);
