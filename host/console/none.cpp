// The headless front end. It draws nothing and reads no keys; its one duty is the screen dump at
// exit, which lets the end-to-end tests read the local screen of a finished door.
#include "host/console/none.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/console/screen.h"
#include "host/cp437_utf8.h"
#include "platform/dos/dos.h"

namespace {

std::string DumpPath;  // DOOR_CONSOLE_DUMP at start; empty: no dump

void NoConsoleExitHook(int) {
  std::string error;
  if (!DumpPath.empty() && !DumpScreenText(DumpPath, &error))
    std::fprintf(stderr, "graffo: console dump: %s\n", error.c_str());
}

}  // namespace

bool DumpScreenText(const std::string& path, std::string* error) {
  // The dump shows video memory even while the blanker has refresh off: it is a record, not a view.
  int rows;
  const uint8_t* memory = ActiveVideoCells(&rows);
  std::string text = ScreenTextUtf8(memory, rows);
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) {
    if (error) *error = path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok && error) *error = path + ": write failed";
  return ok;
}

bool StartNoConsole(std::string*) {
  const char* path = std::getenv("DOOR_CONSOLE_DUMP");
  DumpPath = path ? path : "";
  AddExitHook(NoConsoleExitHook);
  return true;
}
