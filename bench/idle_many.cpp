// Whole-process measurement of many doors waiting at the tag prompt at once: N real graffo
// processes per binary, each on its own socket line (DOOR_COM1=fd:3, DOOR_CONSOLE=none), all
// idle together. Reports per binary the processor time each session used over the idle window
// (from /proc/<pid>/schedstat, nanoseconds on a CPU), the total share of one core, and the mean
// resident memory. Give a second binary (a baseline build's graffo) to measure both in the same
// window, so the machine's load falls on both alike.
//   bench_idle_many [sessions] [seconds] [graffo ...]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/whole_run.h"

namespace {

struct Door {
  pid_t pid = -1;
  int fd = -1;  // our end of the caller's line
  std::string received;
  bool atPrompt = false;
};

// One BBS tree for all the doors of a binary: they only read it while they wait.
std::string WriteTree() {
  const std::string root = MakeTreeRoot("graffo-bench-many");
  if (root.empty() || !WriteNodeFiles("bench_idle_many", root, 1, BenchNodeConfig(root),
                                      BenchDropFile("Bench Caller", 1, 86000, ClockAgo())))
    return {};
  return root;
}

Door StartDoor(const std::string& graffo, const std::string& root) {
  Door d;
  const LineChild c = ForkOnSocketLine([&] { ExecGraffo(graffo, root, 1); });
  d.pid = c.pid;
  d.fd = c.fd;
  if (d.fd >= 0) fcntl(d.fd, F_SETFL, O_NONBLOCK);
  return d;
}

// Reads what the doors sent until every one shows the tag prompt (or the time is up).
bool WaitForPrompts(std::vector<Door>& doors, int ms) {
  const int64_t end = MonotonicNs() + static_cast<int64_t>(ms) * 1000000;
  for (;;) {
    bool all = true;
    for (Door& d : doors) {
      char buf[8192];
      ssize_t n;
      while ((n = read(d.fd, buf, sizeof buf)) > 0) d.received.append(buf, static_cast<size_t>(n));
      if (!d.atPrompt && d.received.find("Write Your Tag") != std::string::npos) d.atPrompt = true;
      all = all && d.atPrompt;
    }
    if (all) return true;
    if (MonotonicNs() > end) return false;
    poll(nullptr, 0, 20);
  }
}

struct Group {
  std::string graffo;
  std::string root;
  std::vector<Door> doors;
  std::vector<int64_t> cpu0;
};

}  // namespace

int main(int argc, char** argv) {
  const int sessions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;
  std::vector<Group> groups;
  for (int i = 3; i < argc; ++i) groups.push_back({argv[i], {}, {}, {}});
  if (groups.empty()) groups.push_back({std::string(GRAFFO_BINARY_DIR) + "/graffo", {}, {}, {}});

  for (Group& g : groups) {
    g.root = WriteTree();
    if (g.root.empty()) return 1;
    for (int i = 0; i < sessions; ++i) g.doors.push_back(StartDoor(g.graffo, g.root));
  }
  bool ready = true;
  for (Group& g : groups) ready = WaitForPrompts(g.doors, 60000) && ready;
  if (!ready) std::fprintf(stderr, "bench_idle_many: not every door reached the tag prompt\n");
  // A moment for the last screens to go out, then the idle window.
  poll(nullptr, 0, 1000);
  for (Group& g : groups) {
    for (Door& d : g.doors) g.cpu0.push_back(ProcessCpuNs(d.pid));
  }
  const int64_t wall0 = MonotonicNs();
  poll(nullptr, 0, seconds * 1000);
  const double wallNs = static_cast<double>(MonotonicNs() - wall0);

  std::printf("%d sessions per binary at the tag prompt, idle for %.1f s\n", sessions, wallNs / 1e9);
  for (Group& g : groups) {
    double total = 0, worst = 0;
    long rss = 0;
    int alive = 0;
    for (size_t i = 0; i < g.doors.size(); ++i) {
      const int64_t now = ProcessCpuNs(g.doors[i].pid);
      if (now < 0 || g.cpu0[i] < 0) continue;
      const double share = static_cast<double>(now - g.cpu0[i]) / wallNs;
      total += share;
      worst = std::max(worst, share);
      rss += ProcessRssKb(g.doors[i].pid);
      ++alive;
    }
    if (alive == 0) {
      std::printf("%s: no door alive\n", g.graffo.c_str());
      continue;
    }
    std::printf(
        "%s: per session %.5f%% of a core (worst %.5f%%), all %d together %.2f%% of a core, "
        "mean RSS %ld KB\n",
        g.graffo.c_str(), 100 * total / alive, 100 * worst, alive, 100 * total, rss / alive);
  }
  for (Group& g : groups) {
    for (Door& d : g.doors) {
      if (d.pid > 0) kill(d.pid, SIGKILL);
    }
    for (Door& d : g.doors) {
      if (d.pid > 0) waitpid(d.pid, nullptr, 0);
      if (d.fd >= 0) close(d.fd);
    }
    std::error_code ec;
    std::filesystem::remove_all(g.root, ec);
  }
  return ready ? 0 : 1;
}
