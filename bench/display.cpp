// A 200 KB display file (colour codes, macros, ANSI sequences, 80-column lines) shown through
// DisplayFile to a headless local screen, with no line and with a remote caller on a socket line
// (UART driver, 8250 model, descriptor line, a reader draining the far end): the whole path of
// file, pieces, translation, the local ANSI emulator, video memory and, for the caller, the line.
#include "kit/output/display.h"

#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench/com1_uart.h"
#include "host/line/fd.h"
#include "host/posix_files.h"
#include "kit/comm/ansi.h"
#include "kit/comm/comm_port.h"
#include "kit/comm/uart.h"
#include "kit/frame/records.h"
#include "platform/serial/uart_model.h"
#include "platform/service.h"
#include "platform/video/video.h"
#include "tests/support/kit_reset.h"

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

void ResetSession() {
  ResetKitState();
  SessionRecord.graphicsMode = "ANS";
  SessionRecord.userName = "JOHN SMITH";
  SessionRecord.timeLeftSeconds = 3600;
  NodeConfig.boardName = "The Board";
}

void BM_DisplayFile200K(benchmark::State& state) {
  InstallPosixFileSystem();
  static const std::string path = WriteBenchFile();
  ResetSession();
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

// The same with a remote caller on COM1 (UART driver at 38400) whose line is a Unix socket; a
// thread reads the far end as fast as it comes.
void BM_DisplayFile200KToSocketLine(benchmark::State& state) {
  InstallPosixFileSystem();
  static const std::string path = WriteBenchFile();
  ResetSession();
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) {
    state.SkipWithError("no socket pair");
    return;
  }
  AttachComLine(1, FdHostLine(NewFdLine(sv[0], sv[0], &kDescriptorLineOps)));
  ConfigureCom1Uart38400();
  OpenLine();
  std::atomic<bool> done{false};
  std::atomic<uint64_t> arrived{0};
  std::thread reader([&] {
    char buf[65536];
    while (!done) {
      pollfd p{sv[1], POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      ssize_t n = read(sv[1], buf, sizeof buf);
      if (n <= 0) break;
      arrived += static_cast<uint64_t>(n);
    }
  });
  const Str name(path);
  for (auto _ : state) {
    KitState.pagePauseOn = false;
    if (!DisplayFile(name)) {
      state.SkipWithError("the display file did not open");
      break;
    }
    ServiceFlush();
  }
  done = true;
  reader.join();
  CloseLine();
  ReleaseHostLines();
  SerialMachineReset();
  close(sv[1]);
  state.counters["line_bytes_per_run"] =
      static_cast<double>(arrived.load()) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 200 * 1024);
}
BENCHMARK(BM_DisplayFile200KToSocketLine)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
