// Benchmarks of the kit frame's hot or bounded paths: minute stepping at its longest, the record
// decoder over a whole CONFIG and drop-file record, words and numbers from text.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kit/frame/helpers.h"
#include "kit/frame/record_layout.h"
#include "kit/frame/records.h"
#include "tools/bbsfiles/bbsfiles.h"

static void BM_ClockSecondsBetweenLongest(benchmark::State& state) {
  // The end lies one minute before the start, so the count has to wrap past midnight: 24 * 60 - 1
  // steps.
  const Str from("10:16:00"), to("10:15:00");  // 1439 minute steps
  for (auto _ : state) benchmark::DoNotOptimize(ClockSecondsBetween(from, to));
}
BENCHMARK(BM_ClockSecondsBetweenLongest);

static void BM_DecodeNodeConfig(benchmark::State& state) {
  std::vector<uint8_t> bytes;
  std::string error;
  // Built once, ahead of the loop, so only the decoding is timed. The four backslashes of the
  // literal reach the builder as two.
  BuildNodeConfig("boardName = Wall\ndataDir = C:\\\\BBS\nsysopMacro[19] = bye\nportSpeed = 38400\n", &bytes,
                  &error);
  static NodeConfigRecord record;
  for (auto _ : state) {
    DecodeRecord(kNodeConfigLayout, bytes.data(), &record);
    // Nothing reads the record afterwards; the barrier makes the compiler treat the decoded fields
    // as needed, so their stores stay in the timing.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DecodeNodeConfig);

static void BM_DecodeDropFile(benchmark::State& state) {
  std::vector<uint8_t> bytes;
  std::string error;
  BuildDropFile("userName = JOHN\ntimeLeftSeconds = 600\ngraphicsMode = ANS\n", &bytes, &error);
  // One record serves all iterations, each decode writing over the last.
  static DropFileRecord record;
  for (auto _ : state) {
    DecodeRecord(kDropFileLayout, bytes.data(), &record);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DecodeDropFile);

static void BM_WordOf(benchmark::State& state) {
  const Str line("  CONF_FILEPATH C:\\BBS\\CONF 12 x");
  for (auto _ : state) benchmark::DoNotOptimize(WordOf(line, 3));
}
BENCHMARK(BM_WordOf);

static void BM_TextToInt(benchmark::State& state) {
  // Blanks, a sign and the $ of hexadecimal in one input: $7FFF is 32767, so the text stands for
  // -32767.
  const Str text("  -$7FFF");
  for (auto _ : state) benchmark::DoNotOptimize(TextToInt(text));
}
BENCHMARK(BM_TextToInt);

BENCHMARK_MAIN();
