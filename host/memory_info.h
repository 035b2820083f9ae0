// Host probe for the free memory the status line shows: installs itself as the platform's
// FreeMemoryProbe (platform/memory.h).
#pragma once

// Measures, on every call, the smaller of MemAvailable (/proc/meminfo) and the headroom left
// under the address-space and data-segment limits.
void InstallMemoryInfo();
