// The free memory figure: the fixed default without a host probe, one measurement per installed
// probe, and the host probe's bound by the process's data-segment limit (measured in a child
// process, so the limit does not stay).
#include "host/memory_info.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

#include "platform/memory.h"

namespace {

TEST(FreeMemory, DefaultWithoutAProbeIsConventionalMemory) {
  SetFreeMemoryProbe(nullptr);
  EXPECT_EQ(FreeHeapBytes(), 655360u);
}

TEST(FreeMemory, HostProbeMeasuresSomethingReal) {
  InstallMemoryInfo();
  EXPECT_GT(FreeHeapBytes(), 0u);
  EXPECT_NE(FreeHeapBytes(), kDefaultFreeHeapBytes);
  SetFreeMemoryProbe(nullptr);
}

int probeCalls = 0;
uint64_t CountingProbe() {
  return static_cast<uint64_t>(++probeCalls) << 20;  // each measurement a different figure
}

TEST(FreeMemory, MeasuredOncePerProbeAndKept) {
  probeCalls = 0;
  SetFreeMemoryProbe(&CountingProbe);
  EXPECT_EQ(FreeHeapBytes(), 1u << 20);
  EXPECT_EQ(FreeHeapBytes(), 1u << 20);
  EXPECT_EQ(FreeHeapBytes(), 1u << 20);
  EXPECT_EQ(probeCalls, 1);
  // Installing again is what measures afresh.
  SetFreeMemoryProbe(&CountingProbe);
  EXPECT_EQ(FreeHeapBytes(), 2u << 20);
  EXPECT_EQ(probeCalls, 2);
  SetFreeMemoryProbe(nullptr);
  EXPECT_EQ(FreeHeapBytes(), kDefaultFreeHeapBytes);
}

// Sets the data limit to what is in use plus `room` and exits with the figure in MiB.
[[noreturn]] void ExitWithFigureUnderDataLimit(uint64_t room) {
  InstallMemoryInfo();
  uint64_t before = FreeHeapBytes();
  FILE* f = std::fopen("/proc/self/status", "r");
  unsigned long long dataKb = 0;
  char line[256];
  while (f && std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmData: %llu", &dataKb) == 1) break;
  if (f) std::fclose(f);
  rlimit limit{};
  getrlimit(RLIMIT_DATA, &limit);
  limit.rlim_cur = static_cast<rlim_t>(dataKb * 1024 + room);
  if (setrlimit(RLIMIT_DATA, &limit) != 0) std::_Exit(1);
  InstallMemoryInfo();  // the figure is kept per installation: measure again under the new limit
  uint64_t after = FreeHeapBytes();
  std::_Exit(after < before && after <= room && after > room / 2 ? 0 : 2);
}

TEST(FreeMemory, HostProbeIsBoundByTheDataLimit) {
  EXPECT_EXIT(ExitWithFigureUnderDataLimit(64ull << 20), ::testing::ExitedWithCode(0), "");
}

}  // namespace
