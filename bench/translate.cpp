// Throughput of the text translator on 255-character texts: colour-code-dense (an @X code every
// 8 characters) and macro-dense (data macros with and without alignment). Source bytes per second.
#include "kit/output/translate.h"

#include <benchmark/benchmark.h>

#include "kit/frame/records.h"
#include "tests/support/kit_reset.h"

namespace {

// The session is global state, so each benchmark sets it anew; otherwise the "ASC" left by the
// plain-mode run would carry over into the macro run.
void SetUpSession() {
  ResetKitState();
  SessionRecord.graphicsMode = "ANS";
  SessionRecord.userName = "JOHN SMITH";
  SessionRecord.userLocation = "Springfield";
  SessionRecord.callCount = 1234;
  SessionRecord.timeLeftSeconds = 3600;
  NodeConfig.boardName = "The Board";
}

// Append returning false ends the loop, so the last copy is usually partial: a 62-character unit
// fits four times (248) and leaves 7 characters of a fifth.
Str Repeated(const char* unit) {
  Str s;
  while (s.Append(unit)) {
  }
  return s;  // cut at 255
}

void Run(benchmark::State& state, const Str& text) {
  SetUpSession();
  for (auto _ : state) {
    TranslatedText t = TranslateText(text, true);
    benchmark::DoNotOptimize(t);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.Length());
}

// The unit is 24 characters, so 255 holds ten copies plus 15 characters, ending in "efg" with no
// code split.
void BM_TranslateColourDense(benchmark::State& state) {
  Run(state, Repeated("@X1Fabcd@x07efgh@X8E1234"));
}
BENCHMARK(BM_TranslateColourDense);

void BM_TranslateColourDensePlainMode(benchmark::State& state) {
  SetUpSession();
  // Must follow SetUpSession, which sets "ANS"; Run would undo this, so the timing loop is
  // repeated here.
  SessionRecord.graphicsMode = "ASC";
  const Str text = Repeated("@X1Fabcd@x07efgh@X8E1234");
  for (auto _ : state) {
    TranslatedText t = TranslateText(text, true);
    benchmark::DoNotOptimize(t);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.Length());
}
BENCHMARK(BM_TranslateColourDensePlainMode);

void BM_TranslateMacroDense(benchmark::State& state) {
  Run(state, Repeated("@USERNAME@ @CALLS@ @LOCATION:A14@ @TIMELEFT@ @BOARDNAME@:B12@ "));
}
BENCHMARK(BM_TranslateMacroDense);

// Without any @, this is the baseline for the dense texts.
void BM_TranslatePlainText(benchmark::State& state) {
  Run(state, Repeated("The quick brown fox jumps over the lazy dog. "));
}
BENCHMARK(BM_TranslatePlainText);

}  // namespace

BENCHMARK_MAIN();
