// Hot paths of the platform core: byte reading through the DOS file buffer, DOS path mapping with
// and without letter-case repair, the key-pressed test, and the processor an idle key wait costs.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/idle.h"
#include "host/posix_files.h"
#include "host/real_clock.h"
#include "platform/dos/dos.h"
#include "platform/keyboard/keyboard.h"
#include "platform/service.h"

namespace {

// A tree like a BBS's: a home directory with a few dozen node files.
const std::string& Tree() {
  static const std::string root = [] {
    char pattern[] = "/tmp/graffo-bench-XXXXXX";
    std::string r = mkdtemp(pattern);
    std::filesystem::create_directories(r + "/Quorin/LANG1");
    for (int n = 1; n <= 40; ++n) std::ofstream(r + "/Quorin/NODE." + std::to_string(n)) << "x";
    std::ofstream(r + "/Quorin/CONFIG.7") << std::string(10000, 'c');
    std::ofstream big(r + "/graffo.dat", std::ios::binary);
    for (int i = 0; i < 4096; ++i) big << std::string(62, 'w') << "\r\n";
    InstallPosixFileSystem();
    return r;
  }();
  return root;
}

void BM_DosGetByteWholeFile(benchmark::State& state) {
  const std::string path = Tree() + "/graffo.dat";
  int64_t bytes = 0;
  for (auto _ : state) {
    DosFile f;
    DosOpen(f, path, DosOpenMode::kRead);
    int64_t n = 0;
    while (DosGetByte(f) >= 0) ++n;
    DosClose(f);
    bytes += n;
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_DosGetByteWholeFile);

void BM_DosHostPathAsWritten(benchmark::State& state) {
  const std::string path = Tree() + "/Quorin/CONFIG.7";
  for (auto _ : state) benchmark::DoNotOptimize(DosHostPath(path));
}
BENCHMARK(BM_DosHostPathAsWritten);

void BM_DosHostPathCaseRepaired(benchmark::State& state) {
  const std::string path = Tree() + "\\QUORIN\\config.7";
  for (auto _ : state) benchmark::DoNotOptimize(DosHostPath(path));
}
BENCHMARK(BM_DosHostPathCaseRepaired);

void BM_KeyPressedEmptyNoSleeper(benchmark::State& state) {
  ClearServices();
  SetIdleSleeper(nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(KeyPressed());
}
BENCHMARK(BM_KeyPressedEmptyNoSleeper);

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A door waiting for a key that does not come: the kit's busy loop over KeyPressed, for real time.
void BM_IdleKeyWaitCpu(benchmark::State& state) {
  ClearServices();
  InstallRealClock();
  InstallIdleSleeper();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu0 = CpuSeconds();
    int64_t polls = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1000)) {
      KeyPressed();
      ++polls;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["cpu_percent"] = 100.0 * (CpuSeconds() - cpu0) / wall;
    state.counters["polls_per_s"] = polls / wall;
  }
  SetIdleSleeper(nullptr);
}
BENCHMARK(BM_IdleKeyWaitCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Tree());
  return 0;
}
