// The reset every test starts from (support.cpp runs it before each test; benchmarks call it).
#include "tests/support/kit_reset.h"

#include "host/syscalls.h"
#include "kit/comm/ansi.h"
#include "kit/comm/status_line.h"
#include "kit/comm/uart.h"
#include "kit/frame/records.h"
#include "kit/frame/string_table.h"
#include "kit/output/translate.h"
#include "kit/session/input.h"
#include "kit/session/watchdog.h"
#include "platform/dos/dos.h"
#include "platform/memory.h"
#include "platform/serial/uart_model.h"
#include "platform/service.h"
#include "platform/video/video.h"

void ResetKitState() {
  // The session's two resources go first, while the records still say where they are.
  if (DosIsOpen(StartupState.captureFile)) DosClose(StartupState.captureFile);
  if (StartupState.savedScreen != nullptr) ReleaseSavedScreen();
  NodeConfig = {};
  SessionRecord = {};
  KitState = {};
  StringTable = {};
  StartupState = {};
  SysopKeyHook = nullptr;
  ForgetWatchdogReading();
  mciListHead = nullptr;  // the entries belong to the test that made them
  SerialMachineReset();
  // No port is attached now, so this only clears the ports' hook flags: the next attach registers.
  ResetServices();
  SerialRegisterServices();
  UartState = {};
  ResetSyscalls();
  AnsiReset();
  VideoReset(25);
  SetFreeMemoryProbe(nullptr);
}
