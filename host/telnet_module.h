// The boundary between graffo and its telnet module (graffo-telnet.so), which alone links libtelnet
// and, through it, zlib. Plain records of function pointers and plain data only: the module may run
// on another copy of the C++ runtime, and it reaches a line's queues only through the program.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kTelnetModuleVersion = 1;
inline constexpr char kTelnetModuleFile[] = "graffo-telnet.so";         // the module's file name
inline constexpr char kTelnetModuleEntryName[] = "GraffoTelnetModule";  // the one exported symbol

// One connection's telnet state, the module's own; the program holds it by pointer only.
struct TelnetFilter;

// What the program lends the module: where a connection's events go. `line` is the program's
// pointer given to open, handed back untouched.
struct TelnetHostRecord {
  uint32_t version;                                          // kTelnetModuleVersion
  void (*data)(void* line, const uint8_t* data, int count);  // the caller's data, negotiation taken out
  void (*wire)(void* line, const uint8_t* data, int count);  // bytes for the caller: escaped data, answers
  void (*failed)(void* line);                                // the stream cannot be followed any more
};

// What the module offers: the telnet protocol for any number of connections.
struct TelnetModuleRecord {
  uint32_t version;                     // kTelnetModuleVersion
  TelnetFilter* (*open)(void* line);    // nullptr when out of memory
  void (*greet)(TelnetFilter* filter);  // our offers: echo, no go-ahead, binary
  void (*receive)(TelnetFilter* filter, const uint8_t* data, int count);  // wire bytes from the caller
  void (*send)(TelnetFilter* filter, const uint8_t* data, int count);     // the door's bytes to the caller
  void (*close)(TelnetFilter* filter);
};

// The module's entry point: fills *module and keeps host for the run. 0 when the versions differ.
extern "C" {
typedef int (*TelnetModuleEntry)(const TelnetHostRecord* host, TelnetModuleRecord* module);
int GraffoTelnetModule(const TelnetHostRecord* host, TelnetModuleRecord* module);
}
