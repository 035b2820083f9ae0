// Service points: the registered host backends (lines, console front ends) and the idle sleeper.
// Nothing here knows what a backend is; it only calls the hooks in the order they registered.
#include "platform/service.h"

namespace {

constexpr int kMaxServices = 16;  // lines (up to 8) plus console front ends, with room to spare
constexpr int kMaxIdleFds = kMaxServices;

struct ServiceTableRecord {
  ServiceHooks hooks[kMaxServices];  // registered backends, in registration order
  int count;                         // entries in use
  IdleSleeper sleeper;               // host's idle sleep; nullptr: idle returns at once
};

ServiceTableRecord ServiceTable = {};

}  // namespace

void RegisterService(const ServiceHooks& hooks) {
  // A full table drops the newcomer: more backends than ports and consoles is a wiring error,
  // and losing a poll is better than writing past the table.
  if (ServiceTable.count >= kMaxServices) return;
  ServiceTable.hooks[ServiceTable.count++] = hooks;
}

void ClearServices() {
  ServiceTable.count = 0;
  for (ServiceHooks& h : ServiceTable.hooks) h = ServiceHooks{};
}

void SetIdleSleeper(IdleSleeper sleeper) {
  ServiceTable.sleeper = sleeper;
}

void ServicePoll() {
  for (int i = 0; i < ServiceTable.count; ++i) {
    const ServiceHooks& h = ServiceTable.hooks[i];
    if (h.poll) h.poll(h.ctx);
  }
}

void ServiceFlush() {
  for (int i = 0; i < ServiceTable.count; ++i) {
    const ServiceHooks& h = ServiceTable.hooks[i];
    if (h.flush) h.flush(h.ctx);
  }
}

void ServiceIdle(int maxMs) {
  // Output first: the caller must see everything before the door goes to sleep waiting for them.
  ServiceFlush();
  if (!ServiceTable.sleeper) return;
  int fds[kMaxIdleFds];
  int n = 0;
  for (int i = 0; i < ServiceTable.count; ++i) {
    const ServiceHooks& h = ServiceTable.hooks[i];
    if (!h.waitFd) continue;
    int fd = h.waitFd(h.ctx);
    if (fd >= 0) fds[n++] = fd;
  }
  ServiceTable.sleeper(fds, n, maxMs);
}
