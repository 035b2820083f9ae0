// graffo <node> [QUICK]: reads the host settings, builds the host backends (files, clock, idle
// sleeper, local console, lines), wires the platform, resets the UART driver, runs the kit's
// start-up and then the door. The only place where the layers are put together.
#include <cstdio>
#include <string>

#include "door/door.h"
#include "host/console.h"
#include "host/idle.h"
#include "host/lines.h"
#include "host/memory_info.h"
#include "host/posix_files.h"
#include "host/real_clock.h"
#include "host/settings.h"
#include "kit/comm/uart.h"
#include "kit/frame/records.h"
#include "kit/frame/startup.h"
#include "platform/dos/dos.h"
#include "platform/serial/fossil_model.h"
#include "platform/video/video.h"

namespace {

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
      cmdNodeNumber, port, static_cast<long>(NodeConfig.portSpeed), port, port);
}

// An empty directory in CONFIG.<n> joins its per-node files with a bare backslash, which is the
// root of the Linux file system (an empty dataDir writes /NODE.<n>). One line names them all.
void WarnEmptyDirectories() {
  const std::string node = std::to_string(cmdNodeNumber);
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
  const HostSettings settings = ReadHostSettings();
  if (!settings.error.empty()) std::fprintf(stderr, "graffo: %s\n", settings.error.c_str());

  InstallPosixFileSystem();
  InstallRealClock();
  InstallIdleSleeper();
  InstallMemoryInfo();

  // The local screen exists before any front end shows it.
  SetCommandLine(argc, argv);
  VideoReset(settings.screenRows);

  std::string error;
  if (!StartConsoleFrontEnd(settings, &error)) HostFailure("local console", error);
  // The start-up errors come before any line is opened: a listen or pty line would otherwise wait
  // for a caller only to drop him with the error.
  CheckStartupErrors();
  if (!AttachLines(settings, &error)) HostFailure("line", error);
  FossilSetResident(settings.fossilResident);

  UartReset();
  KitStartup();
  WarnEmptyDirectories();
  WarnUnwiredPort(settings);
  DoorMain();
}
