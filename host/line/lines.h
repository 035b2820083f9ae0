// The line backends that COM1..COM8 can be wired to (DOOR_COM1..DOOR_COM8): main() calls
// AttachLines once; the openers below are what it uses per value, also used directly by tests.
// Each line is a HostLine for the machine's 8250 and FOSSIL models; all of them live until exit.
#pragma once

#include <string>

#include "host/line/fd.h"
#include "host/settings.h"

// Builds the line of each DOOR_COMn that is set and wires it to COMn (AttachComLine, which also
// registers its flush and wait descriptor with the service points). Blocks for a caller on listen and pty
// lines, saying so on stderr, and under DOOR_CHARSET=auto for the caller's terminal to answer.
// false with a message naming the setting when a value is bad or a line cannot be opened. Ignores
// SIGPIPE (a caller who leaves mid-write is a lost carrier); the signals that end a door from
// outside set its terminals back first.
bool AttachLines(const HostSettings& settings, std::string* error);
// The same for raw values (tests); values[0..7] are DOOR_COM1..DOOR_COM8 (empty: not wired).
bool AttachLineValues(const std::string* values, int count, std::string* error);

// Openers. Each returns nullptr with a message on failure.
FdLine* OpenStdioLine(int inFd, int outFd, bool telnet, std::string* error);  // stdio: 0 and 1
FdLine* OpenInheritedLine(int fd, bool telnet, std::string* error);           // fd:N
// listen: binds and listens; *listenFd and *address (host:port actually bound) on success.
bool ListenForCaller(const std::string& host, const std::string& port, int* listenFd, std::string* address,
                     std::string* error);
// Waits for one caller on a listening socket, closes it, and makes the line.
FdLine* AcceptCaller(int listenFd, bool telnet, std::string* error);
// connect: calls HOST:PORT, where the caller's side listens, trying again for a few seconds while
// that side is still opening its port, and makes the line.
FdLine* ConnectToCaller(const std::string& host, const std::string& port, bool telnet, std::string* error);
// pty: opens a pseudo-terminal, raw, and links its slave at linkPath.
FdLine* OpenPtyLine(const std::string& linkPath, std::string* error);
// Blocks until a program opens the pty's slave.
void WaitForPtyCaller(FdLine* line);
