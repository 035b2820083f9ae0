// The idle sleeper: the key-pressed test's yield sleeps here, on the line and console descriptors,
// until a byte or key arrives or the waiting code's alarm is due, so an idle node costs no
// processor time until something can happen.
#include "host/idle.h"

#include <poll.h>

#include "platform/service.h"

namespace {

constexpr int kMaxFds = 16;  // as many as the service table holds

void PollSleep(const int* fds, int count, int maxMs) {
  pollfd pfds[kMaxFds];
  int n = 0;
  for (int i = 0; i < count && n < kMaxFds; ++i) pfds[n++] = {fds[i], POLLIN, 0};
  // A signal ends the sleep early; the caller polls again anyway, so there is nothing to resume.
  poll(n ? pfds : nullptr, static_cast<nfds_t>(n), maxMs);
}

}  // namespace

void InstallIdleSleeper() {
  SetIdleSleeper(PollSleep);
}
