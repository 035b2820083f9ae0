// Throughput of the local ANSI emulator over a 1 MB stream shaped like BBS ANSI art: colour
// changes every few characters, cursor positioning and relative moves, erase to end of line,
// save/restore cursor, line ends that scroll. Bytes per second is the figure that matters.
#include "kit/comm/ansi.h"

#include <benchmark/benchmark.h>

#include <string>

#include "kit/frame/records.h"
#include "platform/video/video.h"
#include "tests/support/kit_reset.h"

namespace {

std::string MakeArt(size_t size) {
  static const char* const kColours[] = {"\x1b[0;1;31m", "\x1b[32m", "\x1b[1;33;44m", "\x1b[0m",
                                         "\x1b[35;40m",  "\x1b[7m",  "\x1b[36m",      "\x1b[5;37m"};
  static const char kShade[] = {'\xB0', '\xB1', '\xB2', '\xDB', 'A', 'r', 't', ' '};
  std::string art;
  art.reserve(size + 256);
  unsigned seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  int line = 0;
  while (art.size() < size) {
    ++line;
    if (line % 7 == 0) art += "\x1b[" + std::to_string(line % 24 + 1) + ";1H";
    if (line % 11 == 0) art += "\x1b[s\x1b[10;40H*\x1b[u";
    int column = 0;
    while (column < 78) {
      art += kColours[next() % 8];
      int run = 3 + static_cast<int>(next() % 8);
      for (int i = 0; i < run && column < 78; ++i, ++column) art += kShade[next() % 8];
      if (next() % 16 == 0) {
        art += "\x1b[2C";
        column += 2;
      }
    }
    if (line % 5 == 0) art += "\x1b[K";
    art += "\r\n";
  }
  art.resize(size);
  return art;
}

void BM_AnsiPutCharArt(benchmark::State& state) {
  const std::string art = MakeArt(1 << 20);
  ResetKitState();
  NodeConfig.screen25 = true;
  KitState.screenLines = 25;
  SessionRecord.pageLength = 25;
  for (auto _ : state) {
    for (char c : art) AnsiPutChar(c);
    benchmark::DoNotOptimize(VideoMemory()[0]);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(art.size()));
}
BENCHMARK(BM_AnsiPutCharArt)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
