// The platform's own settings, read once from the environment at start: where the DOS drives are,
// what each COM port is wired to, whether a FOSSIL is resident, the local console and its rows.
// Every DOOR_* value is parsed here and nowhere else; main() hands the results down.
#pragma once

#include <cstdint>
#include <string>

// What a DOOR_COMn value asks for.
enum class LineBackend : uint8_t { kNone, kSerial, kStdio, kFd, kListen, kConnect, kPty };
struct LineSpec {
  LineBackend backend = LineBackend::kNone;
  bool telnet = false;     // speak telnet on it
  int fd = -1;             // fd:N
  std::string host;        // listen: address to bind (127.0.0.1 when not given); connect: to call
  std::string port;        // listen: port number, 0 = any free one; connect: 1..65535
  std::string path;        // device path or pty link path
  bool noCarrier = false;  // device path ",nocarrier": the cable carries no DCD
};
// Parses a value; false with a message for a value that names no backend.
bool ParseLineSpec(const std::string& value, LineSpec* spec, std::string* error);

// The caller's character set (DOOR_CHARSET).
enum class LineCharset : uint8_t {
  kCp437,  // bytes unchanged
  kUtf8,   // code page 437 out as UTF-8, UTF-8 in folded back
  kAuto,   // asks the caller's terminal at the start of the call
};

struct HostSettings {
  std::string driveDir[26];  // DOOR_DRIVE_A..Z: host directory of drive letter, index letter - 'A'
  std::string com[9];        // DOOR_COM1..8 as given, index 1..8 (0 unused); empty: not wired
  LineSpec line[9];          // com[n] parsed; kNone where it is empty or not understood
  std::string lineError[9];  // why com[n] was not understood, empty when it was
  LineCharset charset = LineCharset::kCp437;  // DOOR_CHARSET cp437|utf8|auto, every wired line
  bool fossilResident = true;                 // DOOR_FOSSIL on|off
  std::string console = "none";               // DOOR_CONSOLE: "tty", "none" or "unix:PATH"
  bool consoleGiven = false;                  // DOOR_CONSOLE was set (else console is the default)
  int screenRows = 25;                        // DOOR_SCREEN_ROWS: 25 or 50
  bool standalone = false;                    // DOOR_STANDALONE on|off: no BBS to return the caller to
  std::string error;  // the first setting that was not understood (its default stands)
};

HostSettings ReadHostSettings();
// Sets DOOR_COMn (port 1..8) to a value and parses it.
void SetLineSetting(HostSettings& settings, int port, const std::string& value);
// The host directory for a drive letter (either case); empty when the setting is not there.
const std::string& DriveDir(const HostSettings& settings, char letter);
// Hands the drive map to the DOS layer's path mapping.
void InstallDriveMap(const HostSettings& settings);
