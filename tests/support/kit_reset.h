// The one reset of the kit's and the machine's global state for tests and benchmarks: every
// single global record back where program start leaves it, so no test sees what another left.
#pragma once

// Closes a capture file left open and frees a saved screen, then zeroes NodeConfig, SessionRecord,
// KitState, StringTable and StartupState; takes away the sysop key hook, the MCI text list and the
// watchdog's previous clock reading; puts the line back to none (the serial machine, UART driver
// and host system calls), the service table to no backend, sleeper, probe or alarm, the ANSI
// emulator to its start values, the local screen to 25 cleared rows, and the free memory probe to
// none. Run before every test; a fixture sets only what its test needs on top.
void ResetKitState();
