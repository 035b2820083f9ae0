// Whole-process measurement of many doors waiting at the tag prompt at once: N real graffo
// processes per binary, each on its own socket line (DOOR_COM1=fd:3, DOOR_CONSOLE=none), all
// idle together. Reports per binary the processor time each session used over the idle window
// (from /proc/<pid>/schedstat, nanoseconds on a CPU), the total share of one core, the wake-ups a
// second, and the mean resident and proportional memory. Give a second binary (a baseline build's
// graffo) to measure both in the same window, so the machine's load falls on both alike. A binary
// named graffo-launch is a hosted session: the launcher with --stdio on the socket, its door the
// graffo beside it; the launchers and their doors are reported apart, and together. With
// IDLE_LINE=serial each door is on a serial device line instead: a pseudo-terminal pair, the door
// opening the slave as its port (DOOR_COM1=<slave>,nocarrier), the bench keeping the master as the
// caller's end; that takes graffo binaries only.
//   [IDLE_LINE=socket|serial] bench_idle_many [sessions] [seconds] [graffo|graffo-launch ...]
#include <fcntl.h>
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

struct Door {
  pid_t pid = -1;      // the door, or its launcher in a hosted session
  pid_t doorPid = -1;  // a hosted session's door (the launcher's child)
  int fd = -1;         // our end of the caller's line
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

bool IsLauncher(const std::string& program) {
  return std::filesystem::path(program).filename() == "graffo-launch";
}

// In a child from ForkOnSocketLine: graffo-launch --stdio with the socket as its caller, taking a
// free node of the wall at root, its locks and private trees there too.
[[noreturn]] void ExecLauncher(const std::string& launcher, const std::string& root) {
  const std::string wall = root + "/door";
  ExecLauncherOnLine(launcher, wall, {"--stdio", "--nodes", "1-225", "--wall-dir", wall, "--tree-dir", root});
}

// Forks a child on a fresh pseudo-terminal pair and runs exec(slave path) in it, which should not
// return; the child opens the slave itself, as a door opens its serial port, and we keep the master.
// Its stdin, stdout and stderr are /dev/null. pid stays -1 when there is no pair.
template <typename Exec>
LineChild ForkOnSerialLine(Exec exec) {
  LineChild c;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) return c;
  const char* slave = grantpt(master) == 0 && unlockpt(master) == 0 ? ptsname(master) : nullptr;
  if (!slave) {
    close(master);
    return c;
  }
  // Not inherited by the doors started after this one: each pair has its caller's end here alone.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  const std::string path = slave;
  c.pid = fork();
  if (c.pid == 0) {
    StdioToDevNull();
    exec(path);
    _exit(127);
  }
  c.fd = master;
  return c;
}

Door StartDoor(const std::string& graffo, const std::string& root, bool serial) {
  Door d;
  LineChild c;
  if (serial) {
    c = ForkOnSerialLine(
        [&](const std::string& slave) { ExecGraffo(graffo, root, 1, slave + ",nocarrier"); });
  } else {
    c = ForkOnSocketLine([&] {
      if (IsLauncher(graffo)) ExecLauncher(graffo, root);
      ExecGraffo(graffo, root, 1);
    });
  }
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
      if (!d.atPrompt && d.received.find("Write Your Tag") != std::string::npos) {
        d.atPrompt = true;
        if (d.doorPid < 0) d.doorPid = ChildOf(d.pid);
      }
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
  bool hosted = false;  // graffo is a launcher
};

// What one kind of process (the doors, or their launchers) did over the idle window.
struct Tally {
  std::vector<pid_t> pids;
  std::vector<int64_t> cpu0, runs0;

  void Start() {
    for (pid_t p : pids) {
      cpu0.push_back(ProcessCpuNs(p));
      runs0.push_back(ProcessRunCount(p));
    }
  }

  // Prints the figures; returns the processor time of all of them, ns.
  double Report(const std::string& what, double wallNs) const {
    double total = 0, worst = 0, runs = 0;
    long rss = 0, pss = 0;
    int alive = 0;
    for (size_t i = 0; i < pids.size(); ++i) {
      const int64_t now = ProcessCpuNs(pids[i]);
      if (now < 0 || cpu0[i] < 0) continue;
      const double share = static_cast<double>(now - cpu0[i]) / wallNs;
      total += share;
      worst = std::max(worst, share);
      runs += static_cast<double>(ProcessRunCount(pids[i]) - runs0[i]);
      rss += ProcessRssKb(pids[i]);
      pss += ProcessPssKb(pids[i]);
      ++alive;
    }
    if (alive == 0) {
      std::printf("%s: none alive\n", what.c_str());
      return 0;
    }
    std::printf(
        "%s: per session %.5f%% of a core (worst %.5f%%), all %d together %.2f%% of a core "
        "(%.1f ms a minute), %.3f wake-ups a second each, mean RSS %ld KB, PSS %ld KB\n",
        what.c_str(), 100 * total / alive, 100 * worst, alive, 100 * total, total * 60000,
        runs / alive / (wallNs / 1e9), rss / alive, pss / alive);
    return total * wallNs;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int sessions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;
  const char* lineKind = std::getenv("IDLE_LINE");
  if (!lineKind || !*lineKind) lineKind = "socket";
  const bool serial = std::strcmp(lineKind, "serial") == 0;
  if (!serial && std::strcmp(lineKind, "socket") != 0) {
    std::fprintf(stderr, "bench_idle_many: IDLE_LINE is socket or serial, not %s\n", lineKind);
    return 2;
  }
  std::vector<Group> groups;
  for (int i = 3; i < argc; ++i) groups.push_back({argv[i], {}, {}, IsLauncher(argv[i])});
  if (groups.empty()) groups.push_back({std::string(GRAFFO_BINARY_DIR) + "/graffo", {}, {}, false});
  if (serial && std::any_of(groups.begin(), groups.end(), [](const Group& g) { return g.hosted; })) {
    std::fprintf(stderr,
                 "bench_idle_many: a hosted session's line is its launcher's --stdio; "
                 "IDLE_LINE=serial takes graffo binaries only\n");
    return 2;
  }

  for (Group& g : groups) {
    g.root = WriteTree();
    if (g.root.empty()) return 1;
    for (int i = 0; i < sessions; ++i) g.doors.push_back(StartDoor(g.graffo, g.root, serial));
  }
  bool ready = true;
  for (Group& g : groups) ready = WaitForPrompts(g.doors, 60000) && ready;
  if (!ready) std::fprintf(stderr, "bench_idle_many: not every door reached the tag prompt\n");
  // A moment for the last screens to go out, then the idle window.
  poll(nullptr, 0, 1000);
  std::vector<Tally> doorTallies(groups.size()), launcherTallies(groups.size());
  for (size_t i = 0; i < groups.size(); ++i) {
    for (const Door& d : groups[i].doors) {
      doorTallies[i].pids.push_back(groups[i].hosted ? d.doorPid : d.pid);
      if (groups[i].hosted) launcherTallies[i].pids.push_back(d.pid);
    }
    doorTallies[i].Start();
    launcherTallies[i].Start();
  }
  const int64_t wall0 = MonotonicNs();
  poll(nullptr, 0, seconds * 1000);
  const double wallNs = static_cast<double>(MonotonicNs() - wall0);

  std::printf("%d sessions per binary at the tag prompt on %s lines, idle for %.1f s\n", sessions,
              serial ? "serial (pty pair)" : "socket", wallNs / 1e9);
  for (size_t i = 0; i < groups.size(); ++i) {
    const Group& g = groups[i];
    if (!g.hosted) {
      doorTallies[i].Report(g.graffo, wallNs);
      continue;
    }
    const double doors = doorTallies[i].Report(g.graffo + ", the doors", wallNs);
    const double launchers = launcherTallies[i].Report(g.graffo + ", the launchers", wallNs);
    std::printf("%s: launchers and doors together %.1f ms a minute (the doors alone %.1f ms)\n",
                g.graffo.c_str(), (doors + launchers) / wallNs * 60000, doors / wallNs * 60000);
  }
  for (Group& g : groups) {
    for (Door& d : g.doors) {
      if (d.doorPid > 0) kill(d.doorPid, SIGKILL);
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
