// The kit's start-up: environment, command line, records, string table, start values, line,
// capture file, status line and the local window. The globals it fills are StartupState's fields
// (kit/frame/records.h).
#pragma once

#include <cstdint>

// Runs the start-up; returns in session, or ends the program (errors A, B, C: exit code 1).
void KitStartup();
// The start-up's first steps alone: resets the ANSI emulator and ends the program with error A, B
// or C, else returns the node number. KitStartup runs them itself; main() also runs them before
// any line is attached, so a wrong start never waits for a caller.
int32_t CheckStartupErrors();
// Sets KitState's start values from NodeConfig, SessionRecord and the clock, as start-up does once
// the records are read. Tests that build a session by hand start from the same values.
void SetKitStartValues();
