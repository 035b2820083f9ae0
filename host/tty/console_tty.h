// The sysop's terminal as the local screen: curses on /dev/tty (never stdin or stdout, which may be
// the caller's line) draws the screen image and reads keys for the BIOS keyboard buffer. The curses
// view is shared with the attachable console's client, which draws the same images.
#pragma once

#include <string>

#include "host/console/console.h"
#include "host/console/screen.h"
#include "host/tty/key_decode.h"
#include "host/tty_module.h"

// What one curses screen shows: the last image drawn, cell by cell, so a redraw touches only the
// cells that changed and curses sends only those.
struct CursesViewRecord {
  ScreenImage shown;   // the image as drawn last
  bool valid;          // false: nothing drawn yet (or the terminal was resized): redraw all
  bool colour;         // the terminal has colours
  bool colours16;      // sixteen colours with 256 pairs: bright colours are colours, not A_BOLD
  bool explicitPairs;  // a pair for every combination: pair 0 (the terminal's default) unused
  int cursorState;     // curs_set state last set, -1 before the first
  uint32_t toneCount;  // tones beeped so far
  int keptRows;        // image rows kept at the top of a terminal shorter than the image (status rows)
  int firstRow;        // the image row shown under the kept rows on such a terminal, else 0
  int shortRows;       // terminal rows the first time it was shorter than the image; 0: never
  int shortImageRows;  // the image's rows at that time
};

// Sets up colours on the current curses screen and forgets what was shown.
void CursesViewInit(CursesViewRecord& view);
// Draws the changed cells, the cursor and a beep for each new tone, then updates the terminal.
void CursesViewDraw(CursesViewRecord& view, const ScreenImage& image);
// Reads every key the terminal has ready (without waiting) and decodes them; returns the count.
// A terminal resize invalidates the view so the next draw repaints the whole screen.
int CursesReadPcKeys(CursesViewRecord& view, PcKey* out, int maxOut);
// What a sysop is told, once, when the terminal has been shorter than the screen (shortRows).
std::string ShortTerminalNote(const CursesViewRecord& view);

// Opens the terminal at devicePath with the terminal type termType (nullptr: $TERM) and starts
// curses on it. Does not register with the services (StartTtyConsole does). A terminal type that
// is unset, unknown or cannot place the cursor fails with *unfit set: nothing is sent to it.
bool TtyConsoleOpen(const char* devicePath, const char* termType, std::string* error, bool* unfit = nullptr);
void TtyConsolePoll();                           // keys into the BIOS keyboard buffer
void TtyConsoleFlush();                          // redraw what changed
int TtyConsoleReadKeys(PcKey* out, int maxOut);  // the poll's decoding without pushing (tests)
int TtyConsoleFd();                              // the terminal's input descriptor, -1 when closed
// Ends curses, restores the terminal and prints the screen's closing lines below the prompt.
void TtyConsoleClose();

// The program's screen and keyboard buffer, which the poll, the flush and the close use; the
// module's entry point sets them (and tests that link this code directly call it).
void TtyConsoleUseHost(const TtyHostRecord* host);

// The `tty` front end on /dev/tty, for a door in its terminal's foreground that no other door
// draws on (an exclusive lock on the terminal, held until the door ends). The program registers the
// service and exit hooks. When the session can go on without it, *fallback says why not.
bool TtyConsoleStart(std::string* error, ConsoleFallback* fallback);
