// DOOR_COMn values to line backends: parses each value, opens the backend, wires it to its COM port
// (whose wiring takes it to the service points: flush before waits, wake on the caller's bytes).
#include "host/lines.h"

#include <csignal>
#include <cstdio>

#include "host/line_serial.h"
#include "host/settings.h"
#include "platform/dos/dos.h"

namespace {

constexpr const char* kUsage =
    "a line is a device path, stdio, fd:N, telnet:stdio, telnet:fd:N, listen:HOST:PORT, "
    "telnet-listen:HOST:PORT or pty:PATH";

bool StartsWith(const std::string& s, const char* prefix, std::string* rest) {
  size_t n = std::char_traits<char>::length(prefix);
  if (s.compare(0, n, prefix) != 0) return false;
  *rest = s.substr(n);
  return true;
}

bool AllDigits(const std::string& s) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool ParseListen(const std::string& rest, LineSpec* spec, std::string* error) {
  size_t colon = rest.rfind(':');
  std::string host = colon == std::string::npos ? "" : rest.substr(0, colon);
  std::string port = colon == std::string::npos ? rest : rest.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (!AllDigits(port) || std::stoi(port) > 65535) {
    *error = "the port of a listening line is a number from 0 to 65535";
    return false;
  }
  spec->backend = LineBackend::kListen;
  spec->host = host.empty() ? "127.0.0.1" : host;
  spec->port = port;
  return true;
}

FdLine* OpenSpec(int port, const LineSpec& spec, std::string* error) {
  switch (spec.backend) {
    case LineBackend::kSerial:
      return OpenSerialLine(spec.path, error);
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

bool ParseLineSpec(const std::string& value, LineSpec* spec, std::string* error) {
  *spec = LineSpec();
  std::string rest;
  if (value.empty()) return true;
  if (value == "stdio" || value == "telnet:stdio") {
    spec->backend = LineBackend::kStdio;
    spec->telnet = value != "stdio";
    return true;
  }
  if (StartsWith(value, "fd:", &rest) || StartsWith(value, "telnet:fd:", &rest)) {
    if (!AllDigits(rest)) {
      *error = "fd: takes a descriptor number";
      return false;
    }
    spec->backend = LineBackend::kFd;
    spec->telnet = value[0] == 't';
    spec->fd = std::stoi(rest);
    return true;
  }
  if (StartsWith(value, "listen:", &rest)) return ParseListen(rest, spec, error);
  if (StartsWith(value, "telnet-listen:", &rest)) {
    spec->telnet = true;
    if (!ParseListen(rest, spec, error)) return false;
    spec->telnet = true;
    return true;
  }
  if (StartsWith(value, "pty:", &rest)) {
    if (rest.empty()) {
      *error = "pty: takes the path where the terminal's link goes";
      return false;
    }
    spec->backend = LineBackend::kPty;
    spec->path = rest;
    return true;
  }
  if (value[0] == '/') {
    spec->backend = LineBackend::kSerial;
    spec->path = value;
    return true;
  }
  *error = kUsage;
  return false;
}

bool AttachLineValues(const std::string* values, int count, std::string* error) {
  // A caller who leaves while the door writes is a lost carrier, never a killed door.
  std::signal(SIGPIPE, SIG_IGN);
  for (int i = 0; i < count && i < 8; ++i) {
    int port = i + 1;
    std::string name = "DOOR_COM" + std::to_string(port);
    LineSpec spec;
    std::string why;
    if (!ParseLineSpec(values[i], &spec, &why)) {
      *error = name + "=" + values[i] + ": " + why;
      return false;
    }
    if (spec.backend == LineBackend::kNone) continue;
    FdLine* line = OpenSpec(port, spec, &why);
    if (!line) {
      *error = name + "=" + values[i] + ": " + why;
      return false;
    }
    // The port's wiring registers the line's flush and wait descriptor with the service points.
    AttachComLine(port, FdHostLine(line));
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

bool AttachLines(const HostSettings& settings, std::string* error) {
  std::string values[8];
  for (int n = 1; n <= 8; ++n) values[n - 1] = settings.com[n];
  return AttachLineValues(values, 8, error);
}
