// The kit's start-up: environment, command line, records, string table, start values, line,
// capture file, status line and the local window. Also the kit globals it fills.
#pragma once

#include <cstdint>

#include "platform/dos/dos.h"

extern uint8_t cmdNodeNumber;     // node number from the command line, 1..225
extern bool quickStart;           // second argument "QUICK": no string table
extern int startCursorX;          // local cursor column where the BBS left it (1-based)
extern int startCursorY;          // local cursor row where the BBS left it (1-based)
extern DosFile captureFile;       // QUOCAP.<node>, open while SessionRecord.captureOn
extern uint8_t* savedScreen;      // saved local screen (10002 bytes) or nullptr

// Runs the start-up; returns in session, or ends the program (errors A, B, C: exit code 1).
void KitStartup();
// Opens the capture file for appending (creating it when missing); an I/O error stops the program.
void OpenCaptureFile();
