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

}  // namespace

int main(int argc, char** argv) {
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
  if (!StartConsoleFrontEnd(settings, &error)) HostFailure("local console", error);
  if (!AttachLines(settings, &error)) HostFailure("line", error);
  FossilSetResident(settings.fossilResident);

  UartReset();
  KitStartup();
  DoorMain();
}
