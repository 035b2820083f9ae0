// Free memory as the kit may show it: how much more the program could still allocate. The host
// installs a probe that measures the real figure; without one the answer is a DOS program's
// conventional 640 KB, so tests and headless runs see a fixed value.
#pragma once

#include <cstdint>

inline constexpr uint64_t kDefaultFreeHeapBytes = 655360;  // 640 KB

using FreeMemoryProbe = uint64_t (*)();  // bytes the process may still take

// nullptr puts the fixed default back. Installing a probe (again) makes the next figure a new
// measurement.
void SetFreeMemoryProbe(FreeMemoryProbe probe);
// Bytes; 64 bits wide because a Linux host has far more than 4 GB to offer. The probe runs at the
// first call after it is installed; later calls answer the same figure.
uint64_t FreeHeapBytes();
