// Whole-process measurement of a door waiting at a prompt: the real graffo binary on a socket line,
// idle at the tag prompt. Reports the processor time it uses while nobody types (percent of one
// core) and how long a caller's key takes to come back as its echo (median and 95th percentile),
// and that echo beside a bare socat echo loop (socat FD:3 PIPE) and, when GRAFFO_BASELINE names
// another build's graffo, beside that build's door, keys sent to each in turn.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/whole_run.h"

namespace {

int64_t MonotonicUs() {
  return MonotonicNs() / 1000;
}

struct Door {
  std::string root;
  pid_t pid = -1;
  int fd = -1;  // our end of the caller's line
  std::string received;

  // sessionMinutes: how long ago the BBS handed the caller over (timeBaseClock), so the time check
  // counts that many minutes on every pass of the wait.
  bool Start(int sessionMinutes, const std::string& bin = std::string(GRAFFO_BINARY_DIR) + "/graffo") {
    root = MakeTreeRoot("graffo-bench-idle");
    if (root.empty()) return false;
    const std::string config = BenchNodeConfig(root, "sysopName = The Sysop\nconfInfoDir = " + root + "\n");
    const std::string drop =
        BenchDropFile("Bench Caller", 1, 86000, ClockAgo(sessionMinutes), "userLocation = Here\n");
    if (!WriteNodeFiles("bench_idle", root, 1, config, drop)) return false;
    const LineChild c = ForkOnSocketLine([&] { ExecGraffo(bin, root, 1); });
    pid = c.pid;
    fd = c.fd;
    return pid > 0;
  }

  // Reads what arrives within ms; true when something came.
  bool Pump(int ms) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return false;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    received.append(buf, static_cast<size_t>(n));
    return true;
  }

  bool WaitFor(const std::string& text, int ms) {
    const int64_t end = MonotonicUs() + ms * 1000LL;
    while (received.find(text) == std::string::npos) {
      if (MonotonicUs() >= end) return false;
      Pump(20);
    }
    return true;
  }

  ~Door() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (fd >= 0) close(fd);
    std::error_code ec;
    if (!root.empty()) std::filesystem::remove_all(root, ec);
  }
};

int IdleSeconds() {
  const char* s = std::getenv("IDLE_SECONDS");
  int v = s ? std::atoi(s) : 10;
  return v > 0 ? v : 10;
}

void BM_DoorWaitingAtPrompt(benchmark::State& state) {
  for (auto _ : state) {
    Door door;
    if (!door.Start(static_cast<int>(state.range(0))) || !door.WaitFor("Write Your Tag", 10000)) {
      state.SkipWithError("the door did not reach the tag prompt");
      return;
    }
    while (door.Pump(300)) {
    }  // the rest of the panel and the cursor moves

    // Idle: nobody types.
    const int seconds = IdleSeconds();
    const int64_t cpu0 = ProcessCpuNs(door.pid);
    const int64_t wall0 = MonotonicUs();
    while (MonotonicUs() - wall0 < seconds * 1000000LL) door.Pump(100);
    const int64_t cpu1 = ProcessCpuNs(door.pid);
    const int64_t wall1 = MonotonicUs();
    const double cpuSeconds = static_cast<double>(cpu1 - cpu0) / 1e9;
    const double wallSeconds = static_cast<double>(wall1 - wall0) / 1e6;

    // Echo: one key at a time, each after a short pause so the door is idle again when it comes.
    std::vector<double> echoMs;
    for (int i = 0; i < 50; ++i) {
      door.Pump(20);
      door.received.clear();
      const char key = static_cast<char>('a' + i % 26);
      const int64_t sent = MonotonicUs();
      if (write(door.fd, &key, 1) != 1) break;
      while (door.received.find(key) == std::string::npos && MonotonicUs() - sent < 1000000) door.Pump(50);
      if (door.received.find(key) == std::string::npos) break;
      echoMs.push_back(static_cast<double>(MonotonicUs() - sent) / 1000.0);
    }
    if (echoMs.empty()) {
      state.SkipWithError("no echo came back");
      return;
    }
    std::sort(echoMs.begin(), echoMs.end());
    state.counters["idle_cpu_percent"] = 100.0 * cpuSeconds / wallSeconds;
    state.counters["idle_seconds"] = wallSeconds;
    state.counters["echo_median_ms"] = echoMs[echoMs.size() / 2];
    state.counters["echo_p95_ms"] = echoMs[echoMs.size() * 95 / 100];
    state.counters["echo_max_ms"] = echoMs.back();
    state.counters["echo_keys"] = static_cast<double>(echoMs.size());
  }
}

BENCHMARK(BM_DoorWaitingAtPrompt)->Arg(0)->Arg(600)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// An echo loop that does nothing else: socat copying the line into a pipe and back.
struct SocatEcho {
  pid_t pid = -1;
  int fd = -1;
  bool Start() {
    const LineChild c =
        ForkOnSocketLine([] { execlp("socat", "socat", "FD:3", "PIPE", static_cast<char*>(nullptr)); });
    pid = c.pid;
    fd = c.fd;
    return pid > 0;
  }
  ~SocatEcho() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (fd >= 0) close(fd);
  }
};

// One key to fd and the time until it comes back, in ms; -1 when it does not within a second.
double EchoMs(int fd, char key) {
  char drain[4096];
  while (true) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || read(fd, drain, sizeof drain) <= 0) break;
  }
  const int64_t sent = MonotonicUs();
  if (write(fd, &key, 1) != 1) return -1;
  while (MonotonicUs() - sent < 1000000) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    ssize_t n = read(fd, drain, sizeof drain);
    if (n <= 0) return -1;
    if (!std::memchr(drain, key, static_cast<size_t>(n))) continue;
    const double ms = static_cast<double>(MonotonicUs() - sent) / 1000.0;
    // A backspace takes the key out again, so the tag field (58 characters) never fills up.
    const char backspace = '\b';
    if (write(fd, &backspace, 1) != 1) return -1;
    pollfd b{fd, POLLIN, 0};
    if (poll(&b, 1, 200) > 0 && read(fd, drain, sizeof drain) < 0) return -1;
    return ms;
  }
  return -1;
}

void BM_EchoBesideSocat(benchmark::State& state) {
  for (auto _ : state) {
    Door door, base;
    SocatEcho socat;
    const char* baseline = std::getenv("GRAFFO_BASELINE");
    if (baseline && !*baseline) baseline = nullptr;
    if (!door.Start(0) || !door.WaitFor("Write Your Tag", 10000) ||
        (baseline && (!base.Start(0, baseline) || !base.WaitFor("Write Your Tag", 10000))) ||
        !socat.Start()) {
      state.SkipWithError("a door did not reach the tag prompt, or socat did not start");
      return;
    }
    while (door.Pump(300) || (baseline && base.Pump(10))) {
    }
    // Keys in turn, each after a pause, so every loop is idle (asleep) when its key comes.
    std::vector<double> doorMs, baseMs, socatMs;
    const int keys = static_cast<int>(state.range(0));
    for (int i = 0; i < keys; ++i) {
      const char key = static_cast<char>('a' + i % 26);
      poll(nullptr, 0, 20);
      doorMs.push_back(EchoMs(door.fd, key));
      poll(nullptr, 0, 20);
      socatMs.push_back(EchoMs(socat.fd, key));
      if (baseline) {
        poll(nullptr, 0, 20);
        baseMs.push_back(EchoMs(base.fd, key));
      }
    }
    for (const auto* v : {&doorMs, &socatMs, &baseMs}) {
      if (std::count(v->begin(), v->end(), -1.0)) {
        state.SkipWithError(v == &socatMs ? "socat's echo did not come back"
                                          : "a door's echo did not come back");
        return;
      }
    }
    state.counters["door_median_ms"] = Median(doorMs);
    state.counters["socat_median_ms"] = Median(socatMs);
    state.counters["door_vs_socat"] = Median(doorMs) / Median(socatMs);
    if (baseline) {
      state.counters["baseline_median_ms"] = Median(baseMs);
      state.counters["baseline_vs_socat"] = Median(baseMs) / Median(socatMs);
    }
  }
}
BENCHMARK(BM_EchoBesideSocat)->Arg(200)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
