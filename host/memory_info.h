// Host probe for the free memory the status line shows: installs itself as the platform's
// FreeMemoryProbe (platform/memory.h).
#pragma once

// The probe measures the smaller of MemAvailable (/proc/meminfo) and the headroom left under the
// address-space and data-segment limits; the platform runs it once per installation.
void InstallMemoryInfo();
