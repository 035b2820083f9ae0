// DOOR_COMn lines (parsed by the settings) to line backends: opens each backend and wires it to its
// COM port (whose wiring takes it to the service points: flush before waits, wake on the caller's
// bytes).
#include "host/line/lines.h"

#include <csignal>
#include <cstdio>

#include "host/line/charset.h"
#include "host/line/serial.h"
#include "host/line/telnet.h"
#include "platform/dos/dos.h"

namespace {

FdLine* OpenSpec(int port, const LineSpec& spec, std::string* error) {
  // The telnet module is loaded before anything is opened: a listener would otherwise wait for a
  // caller only to drop him.
  if (spec.telnet && !TelnetReady(error)) return nullptr;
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
    case LineBackend::kConnect:
      std::fprintf(stderr, "graffo: COM%d is calling %s:%s\n", port, spec.host.c_str(), spec.port.c_str());
      return ConnectToCaller(spec.host, spec.port, spec.telnet, error);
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

// The signals that end a door from outside (kill, a closed terminal, Ctrl-C or Ctrl-\ from a shell
// that still has the terminal cooked). The handler sets a raw terminal back and lets the signal do
// what it would have done.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
struct sigaction PreviousAction[NSIG];

void RestoreTerminalsOnSignal(int sig) {
  RestoreLineTerminals();
  const struct sigaction& previous = PreviousAction[sig];
  if (previous.sa_flags & SA_SIGINFO) {
    previous.sa_sigaction(sig, nullptr, nullptr);
    return;
  }
  if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(sig);
    return;
  }
  // Raised again with the default action; it arrives as the handler returns.
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void CatchEndingSignals() {
  for (int sig : kEndingSignals) {
    struct sigaction action = {};
    action.sa_handler = RestoreTerminalsOnSignal;
    sigemptyset(&action.sa_mask);
    if (sigaction(sig, nullptr, &PreviousAction[sig]) != 0) continue;
    if (PreviousAction[sig].sa_handler == SIG_IGN) continue;  // started to ignore it: it stays ignored
    sigaction(sig, &action, nullptr);
  }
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
      // still leave, terminals be restored and pty links go. A signal from outside restores the
      // terminals too.
      AddExitHook(ReleaseLinesAtExit);
      CatchEndingSignals();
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
