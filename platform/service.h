// Service points: the moments at which the machine talks to its host. Every key-pressed test, every
// delay and every port access of a wire-backed device calls ServicePoll; every wait first calls
// ServiceFlush, so buffered line output and the local screen reach the host before the program waits.
// Host backends (lines, console front ends) register themselves here; tests may register nothing.
#pragma once

struct ServiceHooks {
  void* ctx = nullptr;
  void (*poll)(void* ctx) = nullptr;    // pull pending input without blocking (keys, line bytes)
  void (*flush)(void* ctx) = nullptr;   // push buffered output (line bytes, screen changes)
  int (*waitFd)(void* ctx) = nullptr;   // descriptor to sleep on while idle, -1 for none
};

// Sleeps until one of the descriptors is readable or maxMs passed; installed by the host.
using IdleSleeper = void (*)(const int* fds, int count, int maxMs);

void RegisterService(const ServiceHooks& hooks);
void ClearServices();  // tests: forget every registered backend
void SetIdleSleeper(IdleSleeper sleeper);

void ServicePoll();
void ServiceFlush();
// Called by the key-pressed test after a run of empty polls: flushes, then sleeps at most maxMs on
// the registered descriptors (or returns at once when no sleeper is installed, as in tests).
void ServiceIdle(int maxMs);
