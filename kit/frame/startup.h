// The kit's start-up: environment, command line, records, string table, start values, line,
// capture file, status line and the local window. The globals it fills are StartupState's fields
// (kit/frame/records.h).
#pragma once

// Runs the start-up; returns in session, or ends the program (errors A, B, C: exit code 1).
void KitStartup();
// Sets KitState's start values from NodeConfig, SessionRecord and the clock, as start-up does once
// the records are read. Tests that build a session by hand start from the same values.
void SetKitStartValues();
