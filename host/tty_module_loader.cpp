// Finding and loading the tty console module, and wiring its table to the platform's services. The
// host record hands it the video model's screen and the BIOS keyboard buffer of this program.
#include "host/tty_module_loader.h"

#include "host/module_loader.h"
#include "platform/dos/dos.h"
#include "platform/keyboard/keyboard.h"
#include "platform/service.h"

namespace {

constexpr int kBackgroundLookMs = 20;  // how often a door in the background asks for the terminal

int KeyboardRoom() {
  return kKeyboardBufferSize - KeyboardBuffer.count;
}

const TtyHostRecord kProgramTtyHost = {kTtyModuleVersion, CaptureScreenImage, ActiveVideoCells, KeyboardRoom,
                                       KeyboardPush};

TtyModuleRecord TtyModule = {};  // the loaded module's operations

void TtyPollHook(void*) {
  TtyModule.poll();
}
void TtyFlushHook(void*) {
  TtyModule.flush();
}
int TtyWaitFdHook(void*) {
  return TtyModule.waitFd();
}
// No descriptor while the terminal is another job's: brought to the foreground without a stop, the
// door hears of it from nothing, so an idle door looks again as often as it always did.
int TtyPollEveryHook(void*) {
  return TtyModule.waitFd() < 0 ? kBackgroundLookMs : -1;
}
void TtyExitHook(int) {
  TtyModule.close();
}

}  // namespace

const TtyHostRecord* ProgramTtyHost() {
  return &kProgramTtyHost;
}

std::string TtyModulePath() {
  return ModulePath(kTtyModuleFile);
}

bool LoadTtyModule(const std::string& path, TtyModuleRecord* module, std::string* error) {
  // Never closed: the exit hook and the signal handlers it installs run from its code until the end.
  return LoadModule(path, kTtyModuleEntryName, ProgramTtyHost(), module, error);
}

bool StartTtyConsole(std::string* error, ConsoleFallback* fallback) {
  *fallback = kConsoleNoFallback;
  if (!TtyModule.start && !LoadTtyModule(TtyModulePath(), &TtyModule, error)) {
    TtyModule = {};
    *fallback = kConsoleUnavailable;
    return false;
  }
  char why[512];
  int kind = kConsoleNoFallback;
  if (!TtyModule.start(why, sizeof why, &kind)) {
    *error = why;
    *fallback = static_cast<ConsoleFallback>(kind);
    return false;
  }
  ServiceHooks hooks;
  hooks.poll = TtyPollHook;
  hooks.flush = TtyFlushHook;
  hooks.waitFd = TtyWaitFdHook;
  hooks.pollEveryMs = TtyPollEveryHook;
  RegisterService(hooks);
  AddExitHook(TtyExitHook);
  return true;
}
