// Free memory service: forwards to the probe the host installed, or answers the fixed default.
// The measuring itself is host code (host/memory_info.cpp); this file only holds the hook.
#include "platform/memory.h"

namespace {

FreeMemoryProbe installedProbe = nullptr;

}  // namespace

void SetFreeMemoryProbe(FreeMemoryProbe probe) {
  installedProbe = probe;
}

uint64_t FreeHeapBytes() {
  return installedProbe ? installedProbe() : kDefaultFreeHeapBytes;
}
