// Free memory service: forwards to the probe the host installed, or answers the fixed default.
// The measuring itself is host code (host/memory_info.cpp); this file only holds the hook and the
// figure the probe gave.
#include "platform/memory.h"

namespace {

FreeMemoryProbe installedProbe = nullptr;
// The host's probe reads /proc, and the start-up check and every status line draw ask for the
// figure: it is measured once per probe and kept, so a run reads /proc once and its screens agree.
bool measured = false;
uint64_t measuredBytes = 0;

}  // namespace

void SetFreeMemoryProbe(FreeMemoryProbe probe) {
  installedProbe = probe;
  measured = false;
}

uint64_t FreeHeapBytes() {
  if (!installedProbe) return kDefaultFreeHeapBytes;
  if (!measured) {
    measuredBytes = installedProbe();
    measured = true;
  }
  return measuredBytes;
}
