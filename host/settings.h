// The platform's own settings, read once from the environment at start: where the DOS drives are,
// what each COM port is wired to, whether a FOSSIL is resident, the local console and its rows.
// Host side only; main() and the host backends read the record, the kit never does.
#pragma once

#include <string>

struct HostSettings {
  std::string driveDir[26];      // DOOR_DRIVE_A..Z: host directory of drive letter, index letter - 'A'
  std::string com[9];            // DOOR_COM1..8 as given, index 1..8 (0 unused); empty: not wired
  bool fossilResident = true;    // DOOR_FOSSIL on|off
  std::string console = "none";  // DOOR_CONSOLE: "tty", "none" or "unix:PATH"
  bool consoleGiven = false;     // DOOR_CONSOLE was set (else console is the default)
  int screenRows = 25;           // DOOR_SCREEN_ROWS: 25 or 50
  std::string error;             // the first setting that was not understood (its default stands)
};

HostSettings ReadHostSettings();
// The host directory for a drive letter (either case); empty when the setting is not there.
const std::string& DriveDir(const HostSettings& settings, char letter);
