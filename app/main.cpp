// graffo <node> [QUICK]: reads the host settings, builds the host backends (files, clock, idle
// sleeper, local console, lines), wires the platform, resets the UART driver, runs the kit's
// start-up and then the door. The only place where the layers are put together.
#include <cstdio>
#include <string>

#include "door/door.h"
#include "host/console/console.h"
#include "host/idle.h"
#include "host/line/lines.h"
#include "host/memory_info.h"
#include "host/posix_files.h"
#include "host/program_options.h"
#include "host/real_clock.h"
#include "host/settings.h"
#include "kit/comm/uart.h"
#include "kit/frame/helpers.h"
#include "kit/frame/records.h"
#include "kit/frame/startup.h"
#include "platform/dos/dos.h"
#include "platform/serial/fossil_model.h"
#include "platform/video/video.h"

namespace {

constexpr ProgramHelpRecord kHelp = {
    "graffo",
    "usage: graffo NODE [QUICK]\n",
    "\n"
    "Runs the tag wall door for one caller on BBS node NODE (1..225; a leading $ makes it hexadecimal).\n"
    "QUICK skips loading the BBS's string table. The wall is graffo.dat in the current directory, its\n"
    "colours GRAFFO.INI there.\n"
    "\n"
    "Settings (environment):\n"
    "  QUORIN              the BBS's home directory, which holds CONFIG.<NODE>\n"
    "  DOOR_COM1..8        what COM n is wired to: a device, stdio, fd:N, telnet:fd:N, telnet:stdio,\n"
    "                      listen:HOST:PORT, telnet-listen:HOST:PORT, connect:HOST:PORT,\n"
    "                      telnet-connect:HOST:PORT, pty:PATH (a device may end in ,nocarrier);\n"
    "                      unset: no line\n"
    "  DOOR_CHARSET        the caller's characters: cp437 (default), utf8 or auto\n"
    "  DOOR_FOSSIL         on (default) or off: whether a FOSSIL driver is resident\n"
    "  DOOR_CONSOLE        the local screen: tty, none or unix:PATH (%n: the node)\n"
    "  DOOR_SCREEN_ROWS    rows of the local screen, 25 (default) or 50\n"
    "  DOOR_STANDALONE     on: no BBS takes the caller back; the door shows the wall once more and\n"
    "                      hangs up after a key or ten seconds (default off)\n"
    "  DOOR_DRIVE_X        host directory for the BBS's DOS drive X:\n"
    "\n"
    "Exit status: 0 done, 1 start-up error, 100 sysop exit with the caller connected, other numbers\n"
    "an I/O error of that number. See graffo(1).\n",
};

// A backend that cannot start ends the program as a start-up error does: text on stderr, code 1.
[[noreturn]] void HostFailure(const std::string& what, const std::string& error) {
  std::fprintf(stderr, "graffo: %s: %s\n", what.c_str(), error.c_str());
  DosExit(1);
}

// A remote session on a port that no DOOR_COMn wires ends at the first key wait with only "Lost
// carrier"; name the missing setting first. The session itself runs as before.
void WarnUnwiredPort(const HostSettings& settings) {
  const int port = NodeConfig.commPort;
  if (NodeConfig.portSpeed == 0 || SessionRecord.localMode || port < 1 || port > 8) return;
  if (!settings.com[port].empty()) return;
  std::fprintf(
      stderr,
      "graffo: CONFIG.%d has a line on COM%d (portSpeed %ld) but DOOR_COM%d is not set: the caller's "
      "carrier is absent; set DOOR_COM%d to the caller's line\n",
      StartupState.cmdNodeNumber, port, static_cast<long>(NodeConfig.portSpeed), port, port);
}

// An empty directory in CONFIG.<n> joins its per-node files with a bare backslash, which is the
// root of the Linux file system (an empty dataDir writes /NODE.<n>). One line names them all.
void WarnEmptyDirectories() {
  const std::string node = std::to_string(StartupState.cmdNodeNumber);
  const std::string bbsNode = std::to_string(SessionRecord.nodeNumber);
  struct Directory {
    const char* name;
    const Str& value;
    std::string files;
  } directories[] = {
      {"systemDir", NodeConfig.systemDir, "STRS" + std::to_string(SessionRecord.language) + "." + node},
      {"dataDir", NodeConfig.dataDir, "QUODOOR." + node + ", NODE." + node + ", EVENTS." + bbsNode},
      {"logDir", NodeConfig.logDir, "LOG" + bbsNode + ".TXT, QUOCAP." + bbsNode},
  };
  std::string fields;
  std::string files;
  for (const Directory& d : directories) {
    if (!d.value.Empty()) continue;
    fields += (fields.empty() ? "" : ", ") + std::string(d.name);
    files += (files.empty() ? "" : ", ") + d.files;
  }
  if (fields.empty()) return;
  std::fprintf(stderr, "graffo: warning: CONFIG.%s leaves %s empty, so %s are at the root directory /\n",
               node.c_str(), fields.c_str(), files.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (const int code = TakeStandardOptions(kHelp, argc, argv, OptionWords::kDashLetter); code >= 0)
    return code;
  const HostSettings settings = ReadHostSettings();
  if (!settings.error.empty()) std::fprintf(stderr, "graffo: %s\n", settings.error.c_str());

  InstallPosixFileSystem();
  InstallDriveMap(settings);
  InstallRealClock();
  InstallIdleSleeper();
  InstallMemoryInfo();

  // The local screen exists before any front end shows it.
  SetCommandLine(argc, argv);
  VideoReset(settings.screenRows);

  std::string error;
  // A socket path may name the node ("%n"); the kit checks the number itself at start-up.
  const int32_t node = TextToLong(Str(ParamStr(1)));
  if (!StartConsoleFrontEnd(settings, node, &error)) HostFailure("local console", error);
  // The start-up errors come before any line is opened: a listen or pty line would otherwise wait
  // for a caller only to drop him with the error.
  CheckStartupErrors();
  if (!AttachLines(settings, &error)) HostFailure("line", error);
  FossilSetResident(settings.fossilResident);

  UartReset();
  KitStartup();
  WarnEmptyDirectories();
  WarnUnwiredPort(settings);
  noBbsToReturnTo = settings.standalone;
  DoorMain();
}
