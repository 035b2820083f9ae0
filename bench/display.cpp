// A 200 KB display file (colour codes, macros, ANSI sequences, 80-column lines) shown through
// DisplayFile to a headless local screen with no line: the whole path of file, pieces,
// translation, the local ANSI emulator and video memory.
#include "kit/output/display.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/posix_files.h"
#include "kit/comm/ansi.h"
#include "kit/frame/records.h"
#include "platform/video/video.h"

namespace {

std::string MakeFile(size_t size) {
  static const char* const kLines[] = {
      "@X1F Welcome to @BOARDNAME@, @USERNAME@! @X07 You have @TIMELEFT@ minutes left today.      ",
      "@X0E\xB0\xB1\xB2\xDB\xDB\xB2\xB1\xB0 @X0BFiles@X07: new uploads since your last call    "
      "\x1b[1;33m*\x1b[0m",
      "\x1b[0;36m  .--------------------------------------------------------------------.  ",
      "@X4F News @X07 The wall is open again. Be nice, keep it short, no ads please.    ",
  };
  std::string text;
  int i = 0;
  while (text.size() < size) {
    text += kLines[i++ % 4];
    text += "\r\n";
  }
  return text;
}

std::string& BenchPath() {
  static std::string path;
  return path;
}

std::string WriteBenchFile() {
  char pattern[] = "/tmp/graffo-bench-XXXXXX";
  std::string dir = mkdtemp(pattern);
  std::string& path = BenchPath();
  path = dir + "/BIG.ANS";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::string bytes = MakeFile(200 * 1024);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  std::atexit([] { std::remove(BenchPath().c_str()); });
  return path;
}

void BM_DisplayFile200K(benchmark::State& state) {
  InstallPosixFileSystem();
  static const std::string path = WriteBenchFile();
  SessionRecord = {};
  NodeConfig = {};
  KitState = {};
  SessionRecord.graphicsMode = "ANS";
  SessionRecord.userName = "JOHN SMITH";
  SessionRecord.timeLeftSeconds = 3600;
  NodeConfig.boardName = "The Board";
  VideoReset(25);
  AnsiReset();
  const Str name(path);
  for (auto _ : state) {
    KitState.pagePauseOn = false;  // non-stop: no prompt waits for a key
    if (!DisplayFile(name)) {
      state.SkipWithError("the display file did not open");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 200 * 1024);
}
BENCHMARK(BM_DisplayFile200K)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
