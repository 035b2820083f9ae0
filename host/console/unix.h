// The attachable `unix:PATH` front end: the door listens on a Unix socket (mode 0600, so only the
// sysop's own account can attach) and serves the local screen to clients as snapshot frames and
// takes their keys into the BIOS keyboard buffer. Never blocks: slow or vanished clients cost
// nothing but their own frames.
#pragma once

#include <string>

#include "host/console/console.h"

inline constexpr int kMaxConsoleClients = 4;  // attached at once; a fifth is closed at once

// Creates the socket at path (a stale socket left by a killed door is replaced; a live one, *busy,
// or any other file is an error) without registering the service hooks.
bool UnixConsoleOpen(const std::string& path, std::string* error, bool* busy = nullptr);
void UnixConsolePoll();   // accept clients, read their keys and snapshot requests
void UnixConsoleFlush();  // send a snapshot to every client when the screen changed
int UnixConsoleFd();      // one descriptor that is readable when anything needs the poll, or -1
int UnixConsoleClientCount();
// Closes every client and the socket and removes the socket file.
void UnixConsoleClose();

// The front end: opens the socket, registers the service hooks and the exit hook. A socket that
// another door serves sets *fallback to kConsoleBusy.
bool StartUnixConsole(const std::string& path, std::string* error, ConsoleFallback* fallback);
