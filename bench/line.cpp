// The caller's line through the whole stack (PrintLine/SendText, UART driver, 8250 model, TCP line):
// writes per wall screen, a 1 MB SendText stream against raw write() calls of the same bytes, a key's
// way to CharReady, and the processor share of an idle open line.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/com1_uart.h"
#include "host/idle.h"
#include "host/line/lines.h"
#include "host/real_clock.h"
#include "host/syscalls.h"
#include "kit/comm/ansi.h"
#include "kit/comm/comm_port.h"
#include "kit/comm/uart.h"
#include "kit/frame/records.h"
#include "kit/output/print.h"
#include "platform/keyboard/keyboard.h"
#include "platform/serial/uart_model.h"
#include "platform/service.h"
#include "platform/video/video.h"
#include "tests/support/kit_reset.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// A remote ANSI caller on COM1 through the UART driver at 38400, its line a loopback TCP socket.
struct Session {
  int caller = -1;  // the caller's end of the socket
};

int ConnectTo(const std::string& address) {
  int port = std::stoi(address.substr(address.rfind(':') + 1));
  struct sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (connect(fd, reinterpret_cast<struct sockaddr*>(&a), sizeof a) != 0) return -1;
  return fd;
}

Session StartSession() {
  static bool installed = false;
  if (!installed) {
    InstallRealClock();
    installed = true;
  }
  ReleaseHostLines();
  ResetKitState();
  InstallIdleSleeper();  // the reset took the sleeper away with the rest of the service table
  ConfigureCom1Uart38400();
  SessionRecord.graphicsMode = "ANS";
  SessionRecord.userName = "BENCH CALLER";
  SessionRecord.timeLeftSeconds = 3600;
  KitState.screenLines = 25;

  Session s;
  int listenFd = -1;
  std::string address, error;
  if (!ListenForCaller("127.0.0.1", "0", &listenFd, &address, &error)) return s;
  s.caller = ConnectTo(address);
  FdLine* line = AcceptCaller(listenFd, false, &error);
  if (!line || s.caller < 0) return s;
  AttachComLine(1, FdHostLine(line));
  OpenLine();
  return s;
}

void EndSession(Session& s) {
  CloseLine();
  ReleaseHostLines();
  SerialMachineReset();
  if (s.caller >= 0) close(s.caller);
}

// Reads n bytes from fd (bounded by 10 s); the count that came.
size_t ReadBytes(int fd, size_t n) {
  std::vector<char> b(65536);
  size_t got = 0;
  auto t0 = Clock::now();
  while (got < n && SecondsSince(t0) < 10) {
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    ssize_t r = read(fd, b.data(), b.size());
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  return got;
}

std::atomic<int> SendCalls{0};
ssize_t CountingSend(int fd, const void* b, size_t n, int flags) {
  SendCalls.fetch_add(1, std::memory_order_relaxed);
  return send(fd, b, n, flags);
}

// The wall screen as the door prints it: a header, fifteen wall lines of colour-coded tags, the panel.
std::vector<Str> WallScreen() {
  std::vector<Str> lines;
  lines.push_back("@X0F@CLS@");
  for (int i = 0; i < 5; ++i) {
    lines.push_back(
        "@X0B    .-----. @X0C.-----.    @X0D.--.   @X0E.------. @X0A.------.  @X09.----.  @X0F  wall");
  }
  for (int i = 0; i < 7; ++i)
    lines.push_back(Str("@X1F  " + std::string(70, static_cast<char>(0xb0 + i % 3)) + "@X07"));
  for (int i = 0; i < 15; ++i) {
    std::string tag = "Tag number " + std::to_string(i) + " written on the wall by a caller who";
    tag.resize(58, ' ');
    lines.push_back(Str(std::string("  @X0") + char('1' + i % 7) + tag + " @X0" + char('1' + (i + 3) % 7) +
                        "Handle " + std::to_string(i) + "         "));
  }
  lines.push_back("@X07 .------------------------------------------w w------------------------------.");
  lines.push_back(
      "@X07 |  @X0EgRAFF0 wALL!! v1.0@X07                      | |  tOTAL tAGS wRITTEN:    042  |");
  lines.push_back("@X07 `------------------------------------------w w------------------------------'");
  lines.push_back("@X0A  Write Your Tag. 58 Chrs Maximum. (Enter) Aborts.");
  return lines;
}

void BM_WallScreenThroughPrintLine(benchmark::State& state) {
  Session s = StartSession();
  if (s.caller < 0) {
    state.SkipWithError("no loopback line");
    return;
  }
  const std::vector<Str> screen = WallScreen();
  // Once untimed, to learn how many bytes a screen is on the wire.
  for (const Str& l : screen) PrintLine(l);
  ServiceFlush();
  char sink[65536];
  struct pollfd p = {s.caller, POLLIN, 0};
  size_t screenBytes = poll(&p, 1, 2000) > 0 ? static_cast<size_t>(read(s.caller, sink, sizeof sink)) : 0;
  if (screenBytes == 0 || screenBytes == static_cast<size_t>(-1)) {
    state.SkipWithError("the screen did not arrive");
    EndSession(s);
    return;
  }
  Syscalls.send = CountingSend;
  int worstWrites = 0;
  for (auto _ : state) {
    KitState.pagePauseOn = false;
    SendCalls = 0;
    for (const Str& l : screen) PrintLine(l);
    ServiceFlush();  // what the wait for the caller's tag does first
    worstWrites = std::max(worstWrites, SendCalls.load());
    if (ReadBytes(s.caller, screenBytes) != screenBytes) {
      state.SkipWithError("the screen did not arrive whole");
      break;
    }
  }
  state.counters["screen_bytes"] = static_cast<double>(screenBytes);
  state.counters["writes_per_screen"] = worstWrites;
  if (worstWrites > 3) state.SkipWithError("more than three writes for one screen");
  EndSession(s);
}
BENCHMARK(BM_WallScreenThroughPrintLine)->Unit(benchmark::kMicrosecond);

// Seconds for raw send() calls of chunk bytes each, the same texts, on a fresh loopback socket.
double RawSeconds(const Str& text, size_t texts, int chunk) {
  int listenFd = -1;
  std::string address, error;
  if (!ListenForCaller("127.0.0.1", "0", &listenFd, &address, &error)) return 0;
  int peer = ConnectTo(address);
  int raw = accept(listenFd, nullptr, nullptr);
  close(listenFd);
  const size_t bytes = texts * Str::kMaxLength;
  std::thread reader([&] { ReadBytes(peer, bytes); });
  auto t0 = Clock::now();
  for (size_t i = 0; i < texts; ++i) {
    for (int at = 0; at < Str::kMaxLength; at += chunk) {
      int n = std::min(chunk, Str::kMaxLength - at);
      if (send(raw, text.Data() + at, static_cast<size_t>(n), MSG_NOSIGNAL) != n) break;
    }
  }
  reader.join();
  double seconds = SecondsSince(t0);
  close(raw);
  close(peer);
  return seconds;
}

// 1 MB as 255-character texts through SendText, against raw writes of the same bytes: one write()
// per byte (what the UART path costs without the line's buffer) and one per text.
void BM_SendTextStreamVersusRawWrite(benchmark::State& state) {
  constexpr size_t kTotal = 1 << 20;
  Str text;
  for (int i = 0; i < Str::kMaxLength; ++i) text.Append(Str::Of(static_cast<char>('!' + i % 90)));
  const size_t texts = kTotal / Str::kMaxLength;
  const size_t bytes = texts * Str::kMaxLength;
  double kitSeconds = 0, perByteSeconds = 0, perTextSeconds = 0;
  for (auto _ : state) {
    Session s = StartSession();
    if (s.caller < 0) {
      state.SkipWithError("no loopback line");
      return;
    }
    std::atomic<size_t> arrived{0};
    std::thread reader([&] { arrived = ReadBytes(s.caller, bytes); });
    auto t0 = Clock::now();
    for (size_t i = 0; i < texts; ++i) SendText(text);
    ServiceFlush();
    reader.join();
    kitSeconds += SecondsSince(t0);
    EndSession(s);
    if (arrived != bytes) state.SkipWithError("the stream did not arrive whole");
    perByteSeconds += RawSeconds(text, texts, 1);
    perTextSeconds += RawSeconds(text, texts, Str::kMaxLength);
  }
  double total = static_cast<double>(bytes) * static_cast<double>(state.iterations());
  state.counters["kit_MBps"] = total / kitSeconds / 1e6;
  state.counters["raw_byte_MBps"] = total / perByteSeconds / 1e6;
  state.counters["raw_text_MBps"] = total / perTextSeconds / 1e6;
  state.counters["kit_vs_raw_byte"] = perByteSeconds / kitSeconds;
  state.counters["kit_vs_raw_text"] = perTextSeconds / kitSeconds;
  if (perByteSeconds / kitSeconds < 0.5)
    state.SkipWithError("SendText below half the raw per-byte write rate");
}
BENCHMARK(BM_SendTextStreamVersusRawWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

// A key from the caller until CharReady answers true, while the kit waits as WaitRawKey does
// (key-pressed tests with their idle yield). Median over the iterations.
void BM_CallerKeyToCharReady(benchmark::State& state) {
  Session s = StartSession();
  if (s.caller < 0) {
    state.SkipWithError("no loopback line");
    return;
  }
  std::vector<double> samplesUs;
  for (auto _ : state) {
    state.PauseTiming();
    // Idle first, as a real wait is when the caller types.
    auto idle = Clock::now();
    while (SecondsSince(idle) < 0.02) KeyPressed();
    state.ResumeTiming();
    auto t0 = Clock::now();
    if (write(s.caller, "k", 1) != 1) break;
    while (!CharReady()) {
      if (!CarrierDetected()) break;
      KeyPressed();
    }
    samplesUs.push_back(SecondsSince(t0) * 1e6);
    ReadChar();
  }
  std::sort(samplesUs.begin(), samplesUs.end());
  if (!samplesUs.empty()) {
    double median = samplesUs[samplesUs.size() / 2];
    state.counters["median_us"] = median;
    state.counters["worst_us"] = samplesUs.back();
    if (median > 2000) state.SkipWithError("median key latency above 2 ms");
  }
  EndSession(s);
}
BENCHMARK(BM_CallerKeyToCharReady)->Unit(benchmark::kMicrosecond)->Iterations(200);

// A real idle wait on an open line for three seconds: processor time over wall time.
void BM_IdleOpenLineCpu(benchmark::State& state) {
  Session s = StartSession();
  if (s.caller < 0) {
    state.SkipWithError("no loopback line");
    return;
  }
  double cpuShare = 0;
  for (auto _ : state) {
    struct rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    auto t0 = Clock::now();
    while (SecondsSince(t0) < 3.0) {
      if (CharReady()) ReadChar();
      CarrierDetected();
      KeyPressed();
    }
    getrusage(RUSAGE_SELF, &after);
    auto cpu = [](const struct rusage& r) {
      return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
             static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
    };
    cpuShare = (cpu(after) - cpu(before)) / SecondsSince(t0);
  }
  state.counters["cpu_percent"] = cpuShare * 100;
  std::fprintf(stderr, "idle: %.2f%% of a core\n", cpuShare * 100);
  if (cpuShare >= 0.01) state.SkipWithError("an idle line costs 1% of a core or more");
  EndSession(s);
}
BENCHMARK(BM_IdleOpenLineCpu)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
