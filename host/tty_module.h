// The boundary between graffo and its tty console module (graffo-tty.so), which alone links curses.
// Plain records of function pointers and plain data only: the module may run on another copy of
// the C++ runtime, and it reaches video memory and the keyboard buffer only through the program.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/console/screen.h"

inline constexpr uint32_t kTtyModuleVersion = 1;
inline constexpr char kTtyModuleFile[] = "graffo-tty.so";         // the module's file name
inline constexpr char kTtyModuleEntryName[] = "GraffoTtyModule";  // the one exported symbol

// What the program lends the module.
struct TtyHostRecord {
  uint32_t version;                                           // kTtyModuleVersion
  void (*captureScreen)(ScreenImage* image);                  // the local screen as the video model has it
  const uint8_t* (*activeCells)(int* rows);                   // the active segment's cells and rows
  int (*keyboardRoom)();                                      // keys the BIOS keyboard buffer can still take
  void (*keyboardPush)(uint8_t character, uint8_t scanCode);  // one key into that buffer
};

// What the module offers: the `tty` front end on /dev/tty.
struct TtyModuleRecord {
  uint32_t version;  // kTtyModuleVersion
  // Opens the terminal and starts curses on it: 1 when started; 0 with a message in error (at most
  // errorSize bytes with the NUL) and *fallback a ConsoleFallback.
  int (*start)(char* error, size_t errorSize, int* fallback);
  void (*poll)();   // keys into the keyboard buffer
  void (*flush)();  // redraw what changed
  int (*waitFd)();  // the terminal's input descriptor, -1 when the door must not wait on it
  void (*close)();  // ends curses, gives the terminal back, leaves the closing lines
};

// The module's entry point: fills *module and keeps host for the run. 0 when the versions differ.
extern "C" {
typedef int (*TtyModuleEntry)(const TtyHostRecord* host, TtyModuleRecord* module);
int GraffoTtyModule(const TtyHostRecord* host, TtyModuleRecord* module);
}
