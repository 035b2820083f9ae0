// Whole-process check of what kill -9 leaves behind: standalone sessions (graffo-launch --stdio on
// a socket pair, one after the other on one wall) each killed outright, launcher and door together,
// at a moment drawn from a fixed sequence: most while the tag is being saved (from the last key to
// well past the save), the rest while the launcher starts. After every kill the wall must be whole
// (fifteen lines the door writes and a count); at the end, after one more session that runs to its
// end, no private tree may be left and every stored tag must have its line in graffo.log.
//   bench_killed_saves [kills] [graffo-launch]
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/whole_run.h"

namespace fs = std::filesystem;

namespace {

constexpr int kStepMs = 5000;         // the longest a session is given to reach its next prompt
constexpr int kSaveWindowMs = 300;    // kills during the save land this long after the last key
constexpr int kEarlyWindowUs = 8000;  // early kills land this long after the launcher starts
constexpr size_t kStoredLine = 2 + 4 + 58 + 1 + 4 + 16;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Session {
  pid_t pid = -1;
  int fd = -1;
  std::string received;
};

Session StartLauncher(const std::string& launcher, const std::string& root, const std::string& user) {
  const LineChild c = ForkOnSocketLine([&] {
    setpgid(0, 0);  // the kill takes the launcher and its door together
    setenv("TMPDIR", (root + "/trees").c_str(), 1);
    setenv("DOOR_CONSOLE", "none", 1);
    ExecLauncherOnLine(launcher, root + "/wall",
                       {"--stdio", "--lock-dir", root + "/locks", "--nodes", "1-4", "--user", user});
  });
  if (c.pid > 0) setpgid(c.pid, c.pid);
  return {c.pid, c.fd, {}};
}

// Reads until the text has arrived; false when the line closed or kStepMs passed.
bool WaitFor(Session& s, const std::string& text) {
  const int64_t end = MonotonicNs() + int64_t{kStepMs} * 1000000;
  while (s.received.find(text) == std::string::npos) {
    const int64_t left = (end - MonotonicNs()) / 1000000;
    if (left <= 0) return false;
    pollfd p{s.fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(s.fd, buf, sizeof buf);
    if (n <= 0) return false;
    s.received.append(buf, static_cast<size_t>(n));
  }
  return true;
}

void Send(Session& s, const std::string& bytes) {
  (void)!send(s.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

// Brings the session to its last key and gives it; false when a prompt did not come.
bool EnterTag(Session& s, const std::string& tag) {
  if (!WaitFor(s, "Aborts.")) return false;
  Send(s, tag + "\r");
  if (!WaitFor(s, "Alias")) return false;
  Send(s, "\r");
  if (!WaitFor(s, "Tag Color")) return false;
  Send(s, "4");
  if (!WaitFor(s, "Handle Color")) return false;
  Send(s, "7");
  return true;
}

int End(Session& s) {
  int status = 0;
  waitpid(s.pid, &status, 0);
  close(s.fd);
  return status;
}

// Whether graffo.dat is as the door writes it: fifteen lines, each empty or a stored tag, and a count
// (or empty, as a new wall starts).
bool WallWhole(const std::string& wall, int* count) {
  *count = 0;
  if (wall.empty()) return true;  // the wall a first start makes, before any tag
  size_t at = 0;
  for (int n = 1; n <= 16; ++n) {
    const size_t end = wall.find("\r\n", at);
    if (end == std::string::npos) return false;
    const std::string line = wall.substr(at, end - at);
    if (n <= 15 && !line.empty() && (line.size() != kStoredLine || line.rfind("  @X", 0) != 0)) return false;
    if (n == 16) {
      if (line.empty() || line.find_first_not_of("0123456789") != std::string::npos) return false;
      *count = std::atoi(line.c_str());
    }
    at = end + 2;
  }
  return at == wall.size();
}

}  // namespace

int main(int argc, char** argv) {
  const int kills = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
  const std::string launcher =
      fs::absolute(argc > 2 ? argv[2] : std::string(GRAFFO_BINARY_DIR) + "/graffo-launch").string();
  const std::string root = MakeTreeRoot("graffo-bench-kills");
  if (root.empty()) return 1;
  for (const char* d : {"wall", "trees", "locks"}) fs::create_directories(root + "/" + d);

  unsigned seed = 19;  // a fixed sequence, so every run kills at the same moments
  auto next = [&seed](unsigned range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % range;
  };
  int tornSeen = 0, early = 0, duringSave = 0, unreached = 0;
  for (int i = 1; i <= kills; ++i) {
    const bool killEarly = next(3) == 0;
    Session s = StartLauncher(launcher, root, "Caller " + std::to_string(i));
    if (killEarly) {
      usleep(next(kEarlyWindowUs));
      ++early;
    } else {
      if (!EnterTag(s, "Kill " + std::to_string(i))) ++unreached;
      usleep(next(kSaveWindowMs * 1000));
      ++duringSave;
    }
    kill(-s.pid, SIGKILL);
    End(s);
    int count = 0;
    const std::string wall = ReadAll(root + "/wall/graffo.dat");
    if (fs::exists(root + "/wall/graffo.dat") && !WallWhole(wall, &count)) ++tornSeen;
  }

  // One session to its end: its sweep takes what the killed ones left.
  Session last = StartLauncher(launcher, root, "Last caller");
  const bool lastStored = EnterTag(last, "The last tag") && WaitFor(last, "done!");
  shutdown(last.fd, SHUT_WR);
  End(last);

  int count = -1;
  const std::string wall = ReadAll(root + "/wall/graffo.dat");
  const bool whole = WallWhole(wall, &count);
  std::vector<std::string> logLines;
  std::istringstream log(ReadAll(root + "/wall/graffo.log"));
  for (std::string line; std::getline(log, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    logLines.push_back(line);
  }
  // Every tag on the wall names itself ("Kill N"), so its log line can be looked for; every stored
  // tag, on the wall or pushed off it, raised the count by one.
  int onWallUnlogged = 0;
  for (size_t at = 0; (at = wall.find("@X01", at)) != std::string::npos; at += 4) {
    std::string tag = wall.substr(at + 4, 58);
    tag.erase(tag.find_last_not_of(' ') + 1);
    bool found = false;
    const std::string field = "\t" + tag;
    for (const std::string& l : logLines)
      found |= l.size() >= field.size() && l.compare(l.size() - field.size(), field.size(), field) == 0;
    if (!found) ++onWallUnlogged;
  }
  int treesLeft = 0;
  for (const auto& e : fs::directory_iterator(root + "/trees")) treesLeft += e.is_directory() ? 1 : 0;

  std::printf("kills: %d (%d while saving, %d while starting; %d sessions did not reach the last key)\n",
              kills, duringSave, early, unreached);
  std::printf("torn walls seen after a kill: %d; wall whole at the end: %s\n", tornSeen,
              whole ? "yes" : "NO");
  std::printf("tags stored: %d; log lines: %d; stored tags on the wall without a log line: %d\n", count,
              static_cast<int>(logLines.size()), onWallUnlogged);
  std::printf("stored tags without a log line (count - lines, at least): %d\n",
              std::max(0, count - static_cast<int>(logLines.size())));
  std::printf("private trees left: %d; last session stored: %s\n", treesLeft, lastStored ? "yes" : "NO");
  std::error_code ec;
  fs::remove_all(root, ec);
  const bool ok = tornSeen == 0 && whole && onWallUnlogged == 0 &&
                  count <= static_cast<int>(logLines.size()) && treesLeft == 0 && lastStored;
  return ok ? 0 : 1;
}
