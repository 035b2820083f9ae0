// The line chat's cost per typed character with a full substitution table (25 entries, none of
// which matches): local keys through ChatKey, wrap, the substitution tests and the translated
// print to a headless local screen with no line. Each iteration is one chat of 60 keys.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/posix_files.h"
#include "kit/comm/ansi.h"
#include "kit/frame/records.h"
#include "kit/frame/string_table.h"
#include "kit/session/line_chat.h"
#include "platform/clock/clock.h"
#include "platform/keyboard/keyboard.h"
#include "platform/video/video.h"
#include "tests/support/kit_reset.h"

namespace {

constexpr int kKeysPerChat = 60;

std::string& BenchDir() {
  static std::string dir;
  return dir;
}

std::string WriteTable() {
  char pattern[] = "/tmp/graffo-bench-XXXXXX";
  BenchDir() = mkdtemp(pattern);
  std::string table;
  for (int i = 0; i < 25; ++i) table += "zq" + std::to_string(i) + "word some_longer_replacement_text\r\n";
  std::FILE* f = std::fopen((BenchDir() + "/WORDWRAP.CFG").c_str(), "wb");
  std::fwrite(table.data(), 1, table.size(), f);
  std::fclose(f);
  std::atexit([] {
    std::remove((BenchDir() + "/WORDWRAP.CFG").c_str());
    rmdir(BenchDir().c_str());
  });
  return BenchDir();
}

void BM_LineChatPerCharacter(benchmark::State& state) {
  InstallPosixFileSystem();
  UseVirtualClock(2024, 5, 17, 10, 0, 0);
  static const std::string dir = WriteTable();
  ResetKitState();
  NodeConfig.systemDir = Str(dir);
  NodeConfig.languageTextDir[1] = Str(dir);
  SessionRecord.localMode = true;  // no log lines, no line
  SessionRecord.language = 1;
  SessionRecord.graphicsMode = "ANS";
  SessionRecord.timeBaseClock = "10:00:00";
  KitState.timeLimitSeconds = 3600;
  KitState.lastKeyClock = "10:00:00";
  KitState.screenLines = 25;
  StringTable.entries[10] = "@X0E";
  const std::string keys = "the quick brown fox jumps over the lazy dog and runs far away";
  for (auto _ : state) {
    for (int i = 0; i < kKeysPerChat; ++i) KeyboardPushChar(static_cast<uint8_t>(keys[i]));
    KeyboardPushChar(27);
    LineChat(1);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kKeysPerChat);
}
BENCHMARK(BM_LineChatPerCharacter)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
