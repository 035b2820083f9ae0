// Whole-process measurement of doors saving to one wall at the same moment: N real graffo
// processes on nodes 1..N of one BBS (each on its own socket line, DOOR_COM1=fd:3,
// DOOR_CONSOLE=none), all brought to the handle colour key, then given that last key together.
// The time runs from that moment until every door has exited. The ideal is the animation in
// parallel plus the saves one after another; it comes from one door saving alone in the same
// round: its whole time from the last key to its exit, plus N-1 more saves, where a save is what
// follows the animation (the door's delays: 30 ms, then ten dots 12 ms apart) until the exit.
// After each run the wall must hold every new tag once and the count must have grown by N.
//   bench_wall_savers [doors] [rounds] [graffo ...]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/whole_run.h"

namespace {

constexpr int kWallTags = 15;           // the wall is full before the run, so every save shifts it
constexpr double kLastDotDelayMs = 12;  // the animation's last delay, after its tenth dot

double Ms(int64_t ns) {
  return static_cast<double>(ns) / 1e6;
}

struct Door {
  int node = 0;
  pid_t pid = -1;
  int fd = -1;     // our end of the caller's line
  int pidfd = -1;  // readable once the door has exited
  std::string received;
  size_t mark = 0;  // where the output after the last key begins
  int64_t lastDotNs = -1;
  int64_t exitNs = -1;
  int status = -1;
};

std::string TagOf(int node) {
  return "Tag from node " + std::to_string(node);
}

// One BBS with nodes 1..nodes sharing the door folder, and a full wall of earlier tags.
std::string WriteTree(int nodes) {
  const std::string root = MakeTreeRoot("graffo-bench-savers");
  if (root.empty()) return {};
  const std::string clock = ClockAgo();
  for (int n = 1; n <= nodes; ++n) {
    if (!WriteNodeFiles("bench_wall_savers", root, n, BenchNodeConfig(root),
                        BenchDropFile("Caller " + std::to_string(n), n, 3600, clock)))
      return {};
  }
  std::ofstream wall(root + "/door/graffo.dat", std::ios::binary);
  for (int n = 1; n <= kWallTags; ++n) {
    wall << "  @X0" << (n % 7 + 1) << "Earlier tag " << n << " @X07Earlier caller " << n << "\r\n";
  }
  wall << kWallTags << "\r\n";
  return root;
}

Door StartDoor(const std::string& graffo, const std::string& root, int node) {
  Door d;
  d.node = node;
  const LineChild c = ForkOnSocketLine([&] {
    // What a door says on stderr is kept in the tree (not in the door's folder), for the report of
    // a failed run.
    const int err =
        open((root + "/stderr." + std::to_string(node)).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, 2);
    ExecGraffo(graffo, root, node);
  });
  if (c.pid < 0) return d;
  d.pid = c.pid;
  d.fd = c.fd;
  d.pidfd = static_cast<int>(syscall(SYS_pidfd_open, d.pid, 0));
  fcntl(d.fd, F_SETFL, O_NONBLOCK);
  return d;
}

void Drain(Door& d) {
  char buf[8192];
  ssize_t n;
  while (d.fd >= 0 && (n = read(d.fd, buf, sizeof buf)) > 0) d.received.append(buf, static_cast<size_t>(n));
}

void Send(const Door& d, const std::string& keys) {
  if (write(d.fd, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) std::perror("write");
}

// Types each door's tag, keeps the handle as alias and picks the tag colour, then reads until
// every door asks for the handle colour (or the time is up).
bool BringToLastKey(std::vector<Door>& doors, int ms) {
  for (const Door& d : doors) Send(d, TagOf(d.node) + "\r\r1");
  const int64_t end = MonotonicNs() + static_cast<int64_t>(ms) * 1000000;
  for (;;) {
    bool all = true;
    for (Door& d : doors) {
      Drain(d);
      all = all && d.received.find("Choose Handle Color") != std::string::npos;
      pollfd exited{d.pidfd, POLLIN, 0};
      if (!all && poll(&exited, 1, 0) == 1) return false;
    }
    if (all) return true;
    if (MonotonicNs() > end) return false;
    poll(nullptr, 0, 5);
  }
}

// The tenth dot after "Processing" in what arrived since the last key.
bool HasLastDot(const Door& d) {
  const size_t at = d.received.find("Processing", d.mark);
  if (at == std::string::npos) return false;
  int dots = 0;
  for (size_t i = at + 10; i < d.received.size() && dots < 10; ++i) dots += d.received[i] == '.';
  return dots == 10;
}

// Sends the last key to every door at once and waits for all of them to exit; returns the time of
// the first write.
int64_t SaveTogether(std::vector<Door>& doors, int ms) {
  for (Door& d : doors) {
    Drain(d);
    d.mark = d.received.size();
  }
  const int64_t start = MonotonicNs();
  for (const Door& d : doors) Send(d, "2");
  const int64_t end = start + static_cast<int64_t>(ms) * 1000000;
  for (;;) {
    std::vector<pollfd> fds;
    std::vector<Door*> owner;
    for (Door& d : doors) {
      if (d.fd >= 0) {
        fds.push_back({d.fd, POLLIN, 0});
        owner.push_back(&d);
      }
      if (d.exitNs < 0) {
        fds.push_back({d.pidfd, POLLIN, 0});
        owner.push_back(&d);
      }
    }
    if (fds.empty() || MonotonicNs() > end) break;
    poll(fds.data(), fds.size(), 100);
    const int64_t now = MonotonicNs();
    for (size_t i = 0; i < fds.size(); ++i) {
      Door& d = *owner[i];
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == d.pidfd) {
        waitpid(d.pid, &d.status, 0);
        d.exitNs = now;
        continue;
      }
      char buf[8192];
      const ssize_t n = read(d.fd, buf, sizeof buf);
      if (n > 0) {
        d.received.append(buf, static_cast<size_t>(n));
        if (d.lastDotNs < 0 && HasLastDot(d)) d.lastDotNs = now;
      } else if (n == 0 || errno != EAGAIN) {
        close(d.fd);
        d.fd = -1;
      }
    }
  }
  return start;
}

void Stop(std::vector<Door>& doors, const std::string& root) {
  for (Door& d : doors) {
    if (d.exitNs < 0 && d.pid > 0) {
      kill(d.pid, SIGKILL);
      waitpid(d.pid, nullptr, 0);
    }
    if (d.fd >= 0) close(d.fd);
    if (d.pidfd >= 0) close(d.pidfd);
  }
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

// Empty when the wall holds every door's tag once and the count grew by the number of doors.
std::string CheckWall(const std::string& root, const std::vector<Door>& doors) {
  std::ifstream f(root + "/door/graffo.dat", std::ios::binary);
  std::stringstream all;
  all << f.rdbuf();
  std::vector<std::string> lines;
  std::string text = all.str();
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  if (lines.size() != kWallTags + 1) return "the wall has " + std::to_string(lines.size()) + " lines";
  const int want = kWallTags + static_cast<int>(doors.size());
  if (lines[kWallTags] != std::to_string(want))
    return "count " + lines[kWallTags] + ", not " + std::to_string(want);
  for (const Door& d : doors) {
    const std::string tag = TagOf(d.node) + " ";  // the blank keeps node 1 apart from node 10
    const auto n = std::count_if(lines.begin(), lines.end(),
                                 [&](const std::string& l) { return l.find(tag) != std::string::npos; });
    if (n != 1) return TagOf(d.node) + " is on the wall " + std::to_string(n) + " times";
    if (!WIFEXITED(d.status) || WEXITSTATUS(d.status) != 0)
      return "node " + std::to_string(d.node) + " failed";
  }
  return {};
}

struct Run {
  double totalMs = -1;    // from the last key until the last door exited
  double lastDotMs = -1;  // from the last key until the tenth dot arrived (one door alone)
  std::string fault;
};

Run RunDoors(const std::string& graffo, int count) {
  Run run;
  const std::string root = WriteTree(count);
  if (root.empty()) {
    run.fault = "no tree";
    return run;
  }
  std::vector<Door> doors;
  for (int n = 1; n <= count; ++n) doors.push_back(StartDoor(graffo, root, n));
  if (!BringToLastKey(doors, 30000)) {
    run.fault = "not every door reached the colour keys";
    std::ifstream err(root + "/stderr.1");
    std::string line;
    if (std::getline(err, line)) run.fault += " (node 1: " + line + ")";
  } else {
    // A moment for every door to settle into its key wait, as a caller's door would be.
    poll(nullptr, 0, 200);
    const int64_t start = SaveTogether(doors, 30000);
    int64_t last = start;
    for (const Door& d : doors) {
      if (d.exitNs < 0) run.fault = "node " + std::to_string(d.node) + " did not exit";
      last = std::max(last, d.exitNs);
    }
    run.totalMs = Ms(last - start);
    if (doors[0].lastDotNs > 0) run.lastDotMs = Ms(doors[0].lastDotNs - start);
    if (run.fault.empty()) run.fault = CheckWall(root, doors);
  }
  Stop(doors, root);
  return run;
}

struct Binary {
  std::string graffo;
  std::vector<double> ratios;
  std::vector<double> saves;
  bool failed = false;
};

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  const int count = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::vector<Binary> binaries;
  // The doors start in their own folder, so a relative path is made whole first.
  for (int i = 3; i < argc; ++i)
    binaries.push_back({std::filesystem::absolute(argv[i]).string(), {}, {}, false});
  if (binaries.empty()) binaries.push_back({std::string(GRAFFO_BINARY_DIR) + "/graffo", {}, {}, false});

  std::printf("%d doors saving at once on one wall, %d rounds; times from the last key to the exits\n", count,
              rounds);
  // The binaries take turns within each round, so the machine's load falls on all of them alike.
  for (int r = 1; r <= rounds; ++r) {
    for (Binary& b : binaries) {
      std::vector<double> alone, saves;
      for (int i = 0; i < 3; ++i) {
        const Run one = RunDoors(b.graffo, 1);
        if (!one.fault.empty() || one.lastDotMs < 0) {
          std::printf("%s: one door alone: %s\n", b.graffo.c_str(),
                      one.fault.empty() ? "no dots" : one.fault.c_str());
          b.failed = true;
          continue;
        }
        alone.push_back(one.totalMs);
        saves.push_back(one.totalMs - one.lastDotMs - kLastDotDelayMs);
      }
      const Run many = RunDoors(b.graffo, count);
      if (!many.fault.empty() || alone.empty()) {
        std::printf("%s: %d doors: %s\n", b.graffo.c_str(), count, many.fault.c_str());
        b.failed = true;
        continue;
      }
      const double t1 = Median(alone), save = Median(saves);
      const double ideal = t1 + (count - 1) * save;
      b.ratios.push_back(many.totalMs / ideal);
      b.saves.push_back(save);
      std::printf(
          "round %d %s: one door %.1f ms (save and exit %.2f ms), ideal %.1f ms; %d doors %.1f ms (%.1f ms "
          "after one door alone): %.2fx; every tag on the wall\n",
          r, b.graffo.c_str(), t1, save, ideal, count, many.totalMs, many.totalMs - t1, many.totalMs / ideal);
      std::fflush(stdout);
    }
  }
  bool ok = true;
  for (const Binary& b : binaries) {
    ok = ok && !b.failed;
    if (b.ratios.empty()) continue;
    std::printf("%s: %d doors at once %.2fx the ideal (median of %zu rounds, %.2f-%.2f); one save %.2f ms\n",
                b.graffo.c_str(), count, Median(b.ratios), b.ratios.size(),
                *std::min_element(b.ratios.begin(), b.ratios.end()),
                *std::max_element(b.ratios.begin(), b.ratios.end()), Median(b.saves));
  }
  return ok ? 0 : 1;
}
