// The tty front end's redraw cost against a real pseudo-terminal: bytes sent to the terminal when
// one character is typed on the local screen (target: fewer than 64), a full repaint, and a
// service flush when nothing changed (the cost every wait pays).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/tty/console_tty.h"
#include "host/tty_module_loader.h"
#include "platform/video/video.h"

namespace {

struct Terminal {
  int master = -1;
  int slave = -1;
  std::string path;
};

bool OpenTerminal(Terminal& t) {
  winsize size = {};
  size.ws_row = 25;
  size.ws_col = 80;
  char name[256];
  if (openpty(&t.master, &t.slave, name, nullptr, &size) != 0) return false;
  t.path = name;
  fcntl(t.master, F_SETFL, fcntl(t.master, F_GETFL) | O_NONBLOCK);
  return true;
}

// Curses has written everything by the time the flush returns; a non-blocking read takes it all.
size_t DrainBytes(int master) {
  size_t total = 0;
  char buffer[16384];
  ssize_t n;
  while ((n = read(master, buffer, sizeof buffer)) > 0) total += static_cast<size_t>(n);
  return total;
}

// A door's screen: two status rows, then the wall.
void PaintDoorScreen() {
  VideoReset(25);
  CrtTextColor(15);
  CrtTextBackground(1);
  CrtGotoXY(1, 1);
  CrtWrite(" User:Sysop Sam                           Time:        60        Flags: [aSCqf-] ");
  CrtGotoXY(1, 2);
  CrtWrite(" Location:Somewhere, Earth              Heap memory: 512k                        ");
  CrtTextBackground(0);
  for (int y = 3; y <= 20; ++y) {
    CrtTextColor(y % 15 + 1);
    CrtGotoXY(1, y);
    CrtWrite("Sam: the tag wall line that a caller left here, in its own colour");
  }
  CrtTextColor(7);
  CrtGotoXY(1, 22);
  CrtWrite("Your tag: ");
}

bool StartConsole(Terminal& t, benchmark::State& state) {
  if (!OpenTerminal(t)) {
    state.SkipWithError("no pseudo-terminal");
    return false;
  }
  std::string error;
  TtyConsoleUseHost(ProgramTtyHost());
  if (!TtyConsoleOpen(t.path.c_str(), "xterm-256color", &error)) {
    state.SkipWithError(error.c_str());
    return false;
  }
  return true;
}

void StopConsole(Terminal& t) {
  TtyConsoleClose();
  close(t.master);
  close(t.slave);
}

void BM_TypeOneCharacter(benchmark::State& state) {
  Terminal t;
  if (!StartConsole(t, state)) return;
  PaintDoorScreen();
  TtyConsoleFlush();
  DrainBytes(t.master);
  size_t bytes = 0, typed = 0, worst = 0;
  for (auto _ : state) {
    // Echo of a typed key, as the door's line input does it, then the redraw before the next wait.
    if (CrtWhereX() > 58) {
      CrtGotoXY(11, 22);
      CrtClrEol();
      TtyConsoleFlush();
      DrainBytes(t.master);
    }
    CrtWriteChar(static_cast<char>('a' + typed % 26));
    TtyConsoleFlush();
    size_t n = DrainBytes(t.master);
    bytes += n;
    worst = n > worst ? n : worst;
    ++typed;
  }
  state.counters["bytes_per_char"] = static_cast<double>(bytes) / static_cast<double>(typed);
  state.counters["worst_bytes"] = static_cast<double>(worst);
  StopConsole(t);
}
BENCHMARK(BM_TypeOneCharacter);

void BM_FullRepaint(benchmark::State& state) {
  Terminal t;
  if (!StartConsole(t, state)) return;
  size_t bytes = 0, frames = 0;
  for (auto _ : state) {
    PaintDoorScreen();
    TtyConsoleFlush();
    bytes += DrainBytes(t.master);
    VideoState.refreshOn = false;  // the next paint starts from a black screen
    TtyConsoleFlush();
    DrainBytes(t.master);
    ++frames;
  }
  state.counters["bytes_per_screen"] = static_cast<double>(bytes) / static_cast<double>(frames);
  StopConsole(t);
}
BENCHMARK(BM_FullRepaint);

void BM_FlushWithNoChange(benchmark::State& state) {
  Terminal t;
  if (!StartConsole(t, state)) return;
  PaintDoorScreen();
  TtyConsoleFlush();
  DrainBytes(t.master);
  for (auto _ : state) TtyConsoleFlush();
  StopConsole(t);
}
BENCHMARK(BM_FlushWithNoChange);

}  // namespace

BENCHMARK_MAIN();
