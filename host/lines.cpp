// DOOR_COMn lines (parsed by the settings) to line backends: opens each backend and wires it to its
// COM port (whose wiring takes it to the service points: flush before waits, wake on the caller's
// bytes).
#include "host/lines.h"

#include <csignal>
#include <cstdio>

#include "host/line_charset.h"
#include "host/line_serial.h"
#include "platform/dos/dos.h"

namespace {

FdLine* OpenSpec(int port, const LineSpec& spec, std::string* error) {
  switch (spec.backend) {
    case LineBackend::kSerial:
      return OpenSerialLine(spec.path, error, spec.noCarrier);
    case LineBackend::kStdio:
      return OpenStdioLine(0, 1, spec.telnet, error);
    case LineBackend::kFd:
      return OpenInheritedLine(spec.fd, spec.telnet, error);
    case LineBackend::kListen: {
      int listenFd = -1;
      std::string address;
      if (!ListenForCaller(spec.host, spec.port, &listenFd, &address, error)) return nullptr;
      std::fprintf(stderr, "graffo: COM%d is waiting for a caller on %s\n", port, address.c_str());
      return AcceptCaller(listenFd, spec.telnet, error);
    }
    case LineBackend::kPty: {
      FdLine* line = OpenPtyLine(spec.path, error);
      if (!line) return nullptr;
      std::fprintf(stderr, "graffo: COM%d is the pseudo-terminal %s, linked at %s; waiting for a terminal\n",
                   port, line->linkTarget.c_str(), spec.path.c_str());
      WaitForPtyCaller(line);
      return line;
    }
    case LineBackend::kNone:
      break;
  }
  return nullptr;
}

void ReleaseLinesAtExit(int) {
  ReleaseHostLines();
}

}  // namespace

bool AttachLines(const HostSettings& settings, std::string* error) {
  // A caller who leaves while the door writes is a lost carrier, never a killed door.
  std::signal(SIGPIPE, SIG_IGN);
  for (int port = 1; port <= 8; ++port) {
    std::string name = "DOOR_COM" + std::to_string(port) + "=" + settings.com[port] + ": ";
    if (!settings.lineError[port].empty()) {
      *error = name + settings.lineError[port];
      return false;
    }
    const LineSpec& spec = settings.line[port];
    if (spec.backend == LineBackend::kNone) continue;
    std::string why;
    FdLine* line = OpenSpec(port, spec, &why);
    if (!line) {
      *error = name + why;
      return false;
    }
    // The port's wiring registers the line's flush and wait descriptor with the service points.
    AttachComLine(port, CharsetHostLine(FdHostLine(line), settings.charset));
    static bool releaseAtExit = false;
    if (!releaseAtExit) {
      // The program ends through DosExit, which skips static destructors: the closing lines must
      // still leave, terminals be restored and pty links go.
      AddExitHook(ReleaseLinesAtExit);
      releaseAtExit = true;
    }
  }
  return true;
}

bool AttachLineValues(const std::string* values, int count, std::string* error) {
  HostSettings settings;
  for (int i = 0; i < count && i < 8; ++i) SetLineSetting(settings, i + 1, values[i]);
  return AttachLines(settings, error);
}
