// A caller and a sysop on the virtual clock: inputs handed over at set moments, time that passes
// only at the machine's service points, and an idle sleeper that sleeps on that clock. Idle time
// passes the same way with the sleep on or off, so a session run both ways must leave the same
// record: the door's bytes (marked with the clock second they left in), the local screen and the
// stored files. A sleep taken while input waits shows as output that left later.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "host/syscalls.h"
#include "platform/clock/clock.h"
#include "platform/keyboard/keyboard.h"
#include "platform/service.h"
#include "platform/video/video.h"

struct TimedInput {
  int64_t atMs;          // from the start of the script
  std::string caller;    // bytes the caller sends, in one write
  std::string keys;      // ordinary local keys, queued at once
  uint8_t extended = 0;  // an extended local key queued before keys, 0 for none
};

struct TimedScript {
  static constexpr int64_t kIdleStepMs = 4;        // time that passes at each service poll
  static constexpr int64_t kMaxPolls = 2'000'000;  // a session that never ends stops here

  std::vector<TimedInput> inputs;
  size_t next = 0;
  int64_t startMs = 0;
  std::function<void(const std::string&)> sendCaller;  // delivers the caller's bytes to the line
  std::string wire;                                    // the door's bytes with their clock marks
  int64_t markedSecond = -1;                           // the clock second of the last mark
  int sleeps = 0;                                      // idle sleeps taken
  int64_t polls = 0;
  bool failed = false;
  std::vector<uint8_t> screenBeforeLast;  // video memory as the last input is handed over

  static TimedScript*& Current() {
    static TimedScript* current = nullptr;
    return current;
  }

  int64_t NextAtMs() const { return next < inputs.size() ? startMs + inputs[next].atMs : -1; }

  void Deliver(const TimedInput& in) {
    if (next == inputs.size()) {
      const uint8_t* memory = VideoMemory();
      screenBeforeLast.assign(memory, memory + 25 * kScreenColumns * 2);
    }
    if (!in.caller.empty()) sendCaller(in.caller);
    if (in.extended != 0) KeyboardPushExtended(in.extended);
    for (char c : in.keys) KeyboardPushChar(static_cast<uint8_t>(c));
  }

  // The door's bytes as they leave for the caller.
  void RecordWire(const void* data, size_t count) {
    const int64_t second = VirtualClock.nowMs / 1000;
    if (second != markedSecond) {
      markedSecond = second;
      const int32_t ms = ClockTimeOfDayMs();
      char mark[32];
      std::snprintf(mark, sizeof mark, "\n@%02d:%02d:%02d\n", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60);
      wire += mark;
    }
    wire.append(static_cast<const char*>(data), count);
  }

  // A service poll: an input whose moment has come is handed over, else a little time passes, never
  // beyond the next input or the next whole second (so every run meets each minute at its start).
  // The poll whose step reaches an input's moment hands it over too, so it arrives at the same point
  // of a pass whether the sleeper or the steps brought the clock there.
  static void Poll(void*) {
    TimedScript& s = *Current();
    if (++s.polls > kMaxPolls) {
      // Nothing can end the session from here: stop the test program with what it had sent.
      std::fprintf(stderr, "the session did not end; the door sent:\n%s\n", s.wire.c_str());
      std::abort();
    }
    const int64_t at = s.NextAtMs();
    if (at >= 0 && VirtualClock.nowMs >= at) {
      ++s.next;
      s.Deliver(s.inputs[s.next - 1]);
      return;
    }
    int64_t step = kIdleStepMs;
    const int64_t toSecond = 1000 - VirtualClock.nowMs % 1000;
    if (toSecond < step) step = toSecond;
    if (at >= 0 && at - VirtualClock.nowMs < step) step = at - VirtualClock.nowMs;
    VirtualClock.nowMs += step;
    if (at >= 0 && VirtualClock.nowMs >= at) {
      ++s.next;
      s.Deliver(s.inputs[s.next - 1]);
    }
  }

  // The idle sleeper: up to maxMs, cut short by the next input (which a descriptor would report),
  // and not at all while a descriptor it was given is readable already.
  static void Sleep(const int* fds, int count, int maxMs) {
    TimedScript& s = *Current();
    ++s.sleeps;
    std::vector<pollfd> pfds;
    for (int i = 0; i < count; ++i) pfds.push_back({fds[i], POLLIN, 0});
    if (!pfds.empty() && poll(pfds.data(), pfds.size(), 0) > 0) return;
    int64_t end = maxMs >= 0 ? VirtualClock.nowMs + maxMs : -1;
    const int64_t at = s.NextAtMs();
    if (at >= 0 && (end < 0 || at < end)) end = at;
    if (end < 0) {
      if (!s.failed) ADD_FAILURE() << "an idle sleep without end, and nothing left to come";
      s.failed = true;
      end = VirtualClock.nowMs + 60000;
    }
    if (end > VirtualClock.nowMs) VirtualClock.nowMs = end;
  }

  // Registers the poll (after every backend already registered) and installs the sleeper; with
  // sleepOff the sleeper is installed too, so a sleep that should not happen would still count.
  // The door's bytes are taken as they are written to doorFd (a descriptor line's output).
  void RecordWritesTo(int doorFd) {
    recordFd() = doorFd;
    Syscalls.write = [](int fd, const void* data, size_t count) -> ssize_t {
      const ssize_t n = ::write(fd, data, count);
      if (n > 0 && fd == recordFd() && Current()) Current()->RecordWire(data, static_cast<size_t>(n));
      return n;
    };
    Syscalls.send = [](int fd, const void* data, size_t count, int flags) -> ssize_t {
      const ssize_t n = ::send(fd, data, count, flags);
      if (n > 0 && fd == recordFd() && Current()) Current()->RecordWire(data, static_cast<size_t>(n));
      return n;
    };
  }
  static int& recordFd() {
    static int fd = -1;
    return fd;
  }

  void Start(bool sleepOff) {
    Current() = this;
    startMs = VirtualClock.nowMs;
    ServiceHooks hooks;
    hooks.poll = Poll;
    RegisterService(hooks);
    SetIdleSleeper(Sleep);
    SetIdleSleepOff(sleepOff);
  }
  static void Stop() {
    ResetSyscalls();
    recordFd() = -1;
    SetIdleSleeper(nullptr);
    SetIdleSleepOff(false);
    Current() = nullptr;
  }
};

// The local screen's 25 rows, characters and attributes, as text for comparison.
inline std::string LocalScreenText() {
  const uint8_t* memory = VideoMemory();
  std::string text;
  for (int row = 0; row < 25; ++row) {
    std::string chars, attrs;
    for (int column = 0; column < kScreenColumns; ++column) {
      chars += static_cast<char>(memory[(row * kScreenColumns + column) * 2]);
      const uint8_t a = memory[(row * kScreenColumns + column) * 2 + 1];
      attrs += "0123456789ABCDEF"[a >> 4];
      attrs += "0123456789ABCDEF"[a & 15];
    }
    text += chars + "|" + attrs + "\n";
  }
  return text;
}
