// DOS process services: the command line and environment, program exit (INT 21h 4Ch) with the
// exit hooks, the report line that exit texts use, and the runtime I/O error stop.
// Reports go to the local console (video module) and, as UTF-8, to stderr; never to stdout.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/service.h"
#include "platform/video/video.h"

namespace {

constexpr int kMaxExitHooks = 16;  // host backends and front ends that must tidy up

struct ProcessStateRecord {
  std::vector<std::string> args;  // argv as given, program name first
  ExitHook hooks[kMaxExitHooks];  // in registration order
  int hookCount;                  // hooks in use
  bool exiting;                   // DosExit is running its hooks
};

ProcessStateRecord& Process() {
  static ProcessStateRecord state = {};
  return state;
}

const char* RuntimeErrorText(uint16_t code) {
  switch (code) {
    case kDosFileNotFound:
      return "file not found";
    case kDosPathNotFound:
      return "path not found";
    case kDosTooManyOpenFiles:
      return "too many open files";
    case kDosAccessDenied:
      return "file access denied";
    case kDosLockViolation:
      return "lock violation";
    case kDosReadPastEnd:
      return "read past end of file";
    case kDosDiskWriteError:
      return "disk write error";
    case kDosFileNotOpen:
      return "file not open";
    case kDosNotOpenForInput:
      return "file not open for input";
    case kDosNotOpenForOutput:
      return "file not open for output";
    case kDosInvalidNumber:
      return "invalid numeric format";
    case kDosHeapOverflow:
      return "heap overflow";
    default:
      return "I/O error";
  }
}

}  // namespace

void SetCommandLine(int argc, char** argv) {
  Process().args.clear();
  for (int i = 0; i < argc; ++i) Process().args.emplace_back(argv[i] ? argv[i] : "");
}

int ParamCount() {
  return Process().args.empty() ? 0 : static_cast<int>(Process().args.size()) - 1;
}

std::string ParamStr(int index) {
  const auto& args = Process().args;
  if (index < 0 || index >= static_cast<int>(args.size())) return {};
  return args[static_cast<size_t>(index)];
}

std::string DosGetEnv(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value ? std::string(value) : std::string();
}

void AddExitHook(ExitHook hook) {
  ProcessStateRecord& p = Process();
  if (!hook || p.hookCount >= kMaxExitHooks) return;
  p.hooks[p.hookCount++] = hook;
}

void ClearExitHooks() {
  Process().hookCount = 0;
}

void DosExit(int code) {
  ProcessStateRecord& p = Process();
  // A hook that fails and stops the program again must not run the hooks a second time.
  if (!p.exiting) {
    p.exiting = true;
    ServiceFlush();
    for (int i = p.hookCount - 1; i >= 0; --i) p.hooks[i](code);
  }
  std::fflush(nullptr);
  std::_Exit(code);
}

void DosNoteLine(std::string_view cp437) {
  std::string utf8;
  utf8.reserve(cp437.size() + 1);
  for (char c : cp437) AppendUtf8(utf8, Cp437ToUnicode(static_cast<uint8_t>(c)));
  utf8 += '\n';
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  std::fflush(stderr);
}

void DosReportLine(std::string_view cp437) {
  // stderr first: it is the copy that survives whatever state the local console is in.
  DosNoteLine(cp437);
  CrtWrite(cp437);
  CrtWriteLn();
}

void RuntimeErrorStop(uint16_t code) {
  std::string line = "Runtime error " + std::to_string(code) + ": " + RuntimeErrorText(code);
  DosReportLine(line);
  DosExit(code);
}

void CheckIo(uint16_t result) {
  if (result != kDosOk) RuntimeErrorStop(result);
}
