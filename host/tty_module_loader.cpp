// Finding and loading the tty console module, and wiring its table to the platform's services. The
// host record hands it the video model's screen and the BIOS keyboard buffer of this program.
#include "host/tty_module_loader.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include "platform/dos/dos.h"
#include "platform/keyboard/keyboard.h"
#include "platform/service.h"

namespace {

// The installed module's folder under the prefix that holds bin/ (the build names the library tree).
constexpr char kTtyModuleInstallDir[] = GRAFFO_MODULE_DIR;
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

// The folder part of a path: "/usr/bin" of "/usr/bin/graffo", "." of a bare name.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string ProgramFolder() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n <= 0 ? "." : FolderOf(std::string(path, static_cast<size_t>(n)));
}

// The loader's reason without the file name it starts with, which the message gives already.
std::string LoaderReason(const std::string& path) {
  const char* why = dlerror();
  std::string reason = why ? why : "unknown error";
  if (reason.rfind(path + ": ", 0) == 0) reason.erase(0, path.size() + 2);
  return reason;
}

}  // namespace

const TtyHostRecord* ProgramTtyHost() {
  return &kProgramTtyHost;
}

std::string TtyModulePath() {
  const std::string folder = ProgramFolder();
  const std::string beside = folder + "/" + kTtyModuleFile;
  if (access(beside.c_str(), F_OK) == 0) return beside;
  const std::string prefix = FolderOf(folder);
  return (prefix == "/" ? "" : prefix) + "/" + kTtyModuleInstallDir + "/" + kTtyModuleFile;
}

bool LoadTtyModule(const std::string& path, TtyModuleRecord* module, std::string* error) {
  // Bound at once and kept to itself: a missing library shows now, not at the first draw.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    *error = "cannot load " + path + ": " + LoaderReason(path);
    return false;
  }
  auto entry = reinterpret_cast<TtyModuleEntry>(dlsym(handle, kTtyModuleEntryName));
  if (!entry) {
    *error = "cannot load " + path + ": " + LoaderReason(path);
    dlclose(handle);
    return false;
  }
  if (!entry(ProgramTtyHost(), module)) {
    *error = "cannot load " + path + ": it was built for another version of the program";
    dlclose(handle);
    return false;
  }
  // Never closed: the exit hook and the signal handlers it installs run from its code until the end.
  return true;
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
