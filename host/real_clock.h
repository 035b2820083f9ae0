// The real system clock for the platform: local wall time and a real sleep.
// Host side only; the platform reads it through ClockSource.
#pragma once

// Installs the local wall clock (the machine's time zone) and nanosleep as the ClockSource.
void InstallRealClock();
