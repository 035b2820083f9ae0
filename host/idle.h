// The idle sleeper for the platform's service points: poll() on the backends' descriptors.
// Host side only.
#pragma once

// Installs a sleeper that waits in poll() until a descriptor is readable or the time is up.
void InstallIdleSleeper();
