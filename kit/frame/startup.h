// The kit's start-up: environment, command line, records, string table, start values, line,
// capture file, status line and the local window. Also the kit globals it fills.
#pragma once

#include <cstdint>

#include "platform/dos/dos.h"

extern uint8_t cmdNodeNumber;  // node number from the command line, 1..225
extern bool quickStart;        // second argument "QUICK": no string table
extern int startCursorX;       // local cursor column where the BBS left it (1-based)
extern int startCursorY;       // local cursor row where the BBS left it (1-based)
extern DosFile captureFile;    // QUOCAP.<node>, open while SessionRecord.captureOn
extern uint8_t* savedScreen;   // saved local screen (10002 bytes) or nullptr

// Runs the start-up; returns in session, or ends the program (errors A, B, C: exit code 1).
void KitStartup();
// The start-up's first steps alone: resets the ANSI emulator and ends the program with error A, B
// or C, else returns the node number. KitStartup runs them itself; main() also runs them before
// any line is attached, so a wrong start never waits for a caller.
int32_t CheckStartupErrors();
// Opens the capture file for appending (creating it when missing); an I/O error stops the program.
void OpenCaptureFile();
