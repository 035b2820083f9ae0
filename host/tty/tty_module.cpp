// The tty console module's one exported entry point: hands the program a table of the front end's
// operations over plain C types, so no C++ runtime object crosses between the two.
#include "host/tty_module.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "host/tty/console_tty.h"

namespace {

// The table's functions end the program rather than let an exception out into the program's
// frames, which may unwind with another copy of the runtime.
int Start(char* error, size_t errorSize, int* fallback) noexcept {
  std::string why;
  ConsoleFallback kind = kConsoleNoFallback;
  const bool started = TtyConsoleStart(&why, &kind);
  *fallback = kind;
  if (errorSize > 0) {
    const size_t length = std::min(why.size(), errorSize - 1);
    std::memcpy(error, why.data(), length);
    error[length] = '\0';
  }
  return started ? 1 : 0;
}
void Poll() noexcept {
  TtyConsolePoll();
}
void Flush() noexcept {
  TtyConsoleFlush();
}
int WaitFd() noexcept {
  return TtyConsoleFd();
}
void Close() noexcept {
  TtyConsoleClose();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int GraffoTtyModule(const TtyHostRecord* host,
                                                                      TtyModuleRecord* module) {
  if (!host || host->version != kTtyModuleVersion) return 0;
  TtyConsoleUseHost(host);
  module->version = kTtyModuleVersion;
  module->start = Start;
  module->poll = Poll;
  module->flush = Flush;
  module->waitFd = WaitFd;
  module->close = Close;
  return 1;
}
