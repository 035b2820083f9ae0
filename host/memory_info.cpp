// The Linux side of the free memory figure: what this process could still allocate is bounded by
// the memory the kernel says is available and by the process's own address-space and data limits.
// Only this file reads /proc and getrlimit for it; the kit sees FreeHeapBytes() alone.
#include "host/memory_info.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstring>

#include "platform/memory.h"

namespace {

// Value of a "Name:   1234 kB" line of a /proc file, in bytes; false when absent.
bool ReadProcKb(const char* path, const char* name, uint64_t* bytes) {
  FILE* f = std::fopen(path, "r");
  if (!f) return false;
  char line[256];
  size_t nameLength = std::strlen(name);
  bool found = false;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, name, nameLength) == 0 && line[nameLength] == ':') {
      unsigned long long kb = 0;
      if (std::sscanf(line + nameLength + 1, "%llu", &kb) == 1) {
        *bytes = static_cast<uint64_t>(kb) * 1024;
        found = true;
      }
      break;
    }
  }
  std::fclose(f);
  return found;
}

// Room left under a resource limit, given what the process already uses of it.
void LimitHeadroom(int resource, const char* usedName, uint64_t* best) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  uint64_t used = 0;
  ReadProcKb("/proc/self/status", usedName, &used);
  uint64_t cap = static_cast<uint64_t>(limit.rlim_cur);
  uint64_t room = cap > used ? cap - used : 0;
  if (room < *best) *best = room;
}

uint64_t ProbeFreeMemory() {
  uint64_t best = UINT64_MAX;
  uint64_t available = 0;
  if (ReadProcKb("/proc/meminfo", "MemAvailable", &available)) best = available;
  LimitHeadroom(RLIMIT_AS, "VmSize", &best);
  LimitHeadroom(RLIMIT_DATA, "VmData", &best);
  return best == UINT64_MAX ? kDefaultFreeHeapBytes : best;
}

}  // namespace

void InstallMemoryInfo() {
  SetFreeMemoryProbe(&ProbeFreeMemory);
}
