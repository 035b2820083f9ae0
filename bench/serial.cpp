// The serial machine on its own, with an in-memory line and no host: receive through the 8250
// model's interrupts into the UART driver's ring, per-byte sends (and the line calls each costs) by
// the UART and FOSSIL drivers, a 1 MB flood against a full ring with the peak memory before/after.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>

#include "kit/comm/fossil.h"
#include "kit/comm/uart.h"
#include "platform/clock/clock.h"
#include "platform/serial/uart_model.h"
#include "platform/service.h"

namespace {

// A line that produces `left` copies of one byte without storing them, and swallows what is sent.
struct CountingLine {
  uint64_t left;         // bytes still to deliver
  uint64_t sent;         // bytes the door wrote
  uint64_t reads;        // read calls (the model asking for a received byte)
  uint64_t statusCalls;  // modemStatus calls
};
CountingLine Line = {};

int Read(void*, uint8_t* buffer, int max) {
  ++Line.reads;
  int n = 0;
  while (n < max && Line.left > 0) {
    buffer[n++] = 'A';
    --Line.left;
  }
  return n;
}
void Write(void*, const uint8_t*, int count) {
  Line.sent += static_cast<uint64_t>(count);
}
uint8_t Status(void*) {
  ++Line.statusCalls;
  return kLineCts | kLineDsr | kLineDcd;
}

void Wire() {
  UseVirtualClock(2026, 12, 22, 12, 0, 0);
  SerialMachineReset();
  HostLine h;
  h.read = Read;
  h.write = Write;
  h.modemStatus = Status;
  AttachComLine(1, h);
  UartReset();
  UartOpen(1, 115200, 0, 0, 0, 8, 'N', 1);
}

long PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_ReceiveThroughInterrupts(benchmark::State& state) {
  Wire();
  constexpr uint64_t kChunk = 4096;
  for (auto _ : state) {
    Line.left = kChunk;
    while (Line.left > 0) ServicePoll();
    UartPurgeInput();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kChunk));
  UartClose();
}
BENCHMARK(BM_ReceiveThroughInterrupts);

// Also counts what one byte costs the host line: calls of each kind per byte sent.
void BM_UartSendByte(benchmark::State& state) {
  Wire();
  Line = {};
  for (auto _ : state) UartSendByte('x');
  double bytes = static_cast<double>(state.iterations());
  state.counters["line_reads_per_byte"] = static_cast<double>(Line.reads) / bytes;
  state.counters["status_calls_per_byte"] = static_cast<double>(Line.statusCalls) / bytes;
  state.counters["line_writes_per_byte"] = static_cast<double>(Line.sent) / bytes;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()));
  UartClose();
}
BENCHMARK(BM_UartSendByte);

void BM_FossilSendText(benchmark::State& state) {
  Wire();
  Str text = Str::Repeat('y', 255);
  for (auto _ : state) FossilSendText(1, text);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 255));
}
BENCHMARK(BM_FossilSendText);

void BM_FloodMegabyteIntoFullRing(benchmark::State& state) {
  Wire();
  long before = PeakRssKb();
  constexpr uint64_t kFlood = 1u << 20;
  for (auto _ : state) {
    Line.left = kFlood;
    while (Line.left > 0) ServicePoll();
    benchmark::DoNotOptimize(UartState.receiveCount);
  }
  state.counters["ring"] = UartState.receiveCount;
  state.counters["peakRssGrowthKb"] = static_cast<double>(PeakRssKb() - before);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFlood));
  UartPurgeInput();
  UartClose();
}
BENCHMARK(BM_FloodMegabyteIntoFullRing)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
