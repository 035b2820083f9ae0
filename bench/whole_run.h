// What the whole-process benchmarks share: a BBS tree for a node in a fresh temporary folder, a
// real graffo or graffo-launch (or any program) started on a socket line, the clock and a process's
// CPU time and memory read from /proc. Header only, since every bench/*.cpp is a program of its own.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/bbsfiles/bbsfiles.h"

inline int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Nanoseconds the process has run on a CPU (the first field of /proc/<pid>/schedstat), -1 when it
// is gone: the tick counts of /proc/<pid>/stat resolve only 10 ms, more than an idle door uses in a
// minute.
inline int64_t ProcessCpuNs(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = -1;
  if (!(f >> ns)) return -1;
  return ns;
}

// How many times the process has been put on a CPU (the third field of /proc/<pid>/schedstat): each
// wake-up from a sleep is one. -1 when it is gone.
inline int64_t ProcessRunCount(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = 0, waited = 0, runs = -1;
  if (!(f >> ns >> waited >> runs)) return -1;
  return runs;
}

// A "Key: value kB" line of a file under /proc/<pid>, 0 when the process or the line is gone.
inline long ProcessKb(pid_t pid, const char* file, const std::string& key) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/" + file);
  std::string word;
  while (f >> word) {
    if (word == key) {
      long kb = 0;
      f >> kb;
      return kb;
    }
    f.ignore(4096, '\n');
  }
  return 0;
}

// The resident memory of the process (VmRSS), 0 when it is gone.
inline long ProcessRssKb(pid_t pid) {
  return ProcessKb(pid, "status", "VmRSS:");
}

// The process's proportional share of memory (Pss): its own pages, and each shared page divided by
// the processes mapping it.
inline long ProcessPssKb(pid_t pid) {
  return ProcessKb(pid, "smaps_rollup", "Pss:");
}

// The first child of the process, -1 when it has none (yet).
inline pid_t ChildOf(pid_t pid) {
  const std::string p = std::to_string(pid);
  std::ifstream f("/proc/" + p + "/task/" + p + "/children");
  long child = -1;
  if (!(f >> child)) return -1;
  return static_cast<pid_t>(child);
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The local time minutesAgo minutes back as HH:MM:SS, the drop file's timeBaseClock.
inline std::string ClockAgo(int minutesAgo = 0) {
  std::time_t t = std::time(nullptr) - static_cast<std::time_t>(minutesAgo) * 60;
  std::tm lt{};
  localtime_r(&t, &lt);
  char clock[16];
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", lt.tm_hour, lt.tm_min, lt.tm_sec);
  return clock;
}

// A fresh /tmp/<prefix>-XXXXXX holding an empty door/ folder; empty when it cannot be made.
inline std::string MakeTreeRoot(const std::string& prefix) {
  std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
  if (!mkdtemp(tmpl.data())) return {};
  std::filesystem::create_directories(tmpl + "/door");
  return tmpl;
}

// The node configuration of a bench BBS at root: every folder is root, a caller on COM1 through the
// UART driver at 38400 8N1, 25 lines. extra is more "key = value" lines.
inline std::string BenchNodeConfig(const std::string& root, const std::string& extra = "") {
  return "boardName = Bench Board\nsystemDir = " + root + "\ndataDir = " + root + "\nlogDir = " + root +
         "\ncommDriver = 2\ncommPort = 1\nportSpeed = 38400\nparity = N\n"
         "dataBits = 8\nstopBits = 1\nscreen25 = true\n" +
         extra;
}

// The drop file of an ANSI caller on the node with the status line on, handed over at clock.
inline std::string BenchDropFile(const std::string& userName, int node, int timeLeftSeconds,
                                 const std::string& clock, const std::string& extra = "") {
  return "userName = " + userName +
         "\ngraphicsMode = ANS\npageLength = 24\ntimeLeftSeconds = " + std::to_string(timeLeftSeconds) +
         "\nstatusLineOn = true\nlanguage = 1\nnodeNumber = " + std::to_string(node) +
         "\ntimeBaseClock = " + clock + "\n" + extra;
}

// Writes CONFIG.<node> and QUODOOR.<node> into root; on failure says why on stderr, after who.
inline bool WriteNodeFiles(const char* who, const std::string& root, int node, const std::string& config,
                           const std::string& drop) {
  const std::string n = std::to_string(node);
  std::string error;
  if (WriteNodeConfigFile(root + "/CONFIG." + n, config, &error) &&
      WriteDropFile(root + "/QUODOOR." + n, drop, &error))
    return true;
  std::fprintf(stderr, "%s: %s\n", who, error.c_str());
  return false;
}

// A child process and our end of its line.
struct LineChild {
  pid_t pid = -1;
  int fd = -1;
};

// In a fresh child: standard input, output and error go to /dev/null, so the program's own
// messages stay off the bench's output.
inline void StdioToDevNull() {
  const int devnull = open("/dev/null", O_RDWR);
  dup2(devnull, 0);
  dup2(devnull, 1);
  dup2(devnull, 2);
}

// Forks a child whose fd 3 is one end of a fresh socket pair and whose stdin, stdout and stderr are
// /dev/null, and runs exec in it (which should not return); we keep the other end. pid stays -1
// when there is no socket pair. The pair is close-on-exec, so a child started later does not hold
// the lines of the earlier ones; dup2 onto fd 3 clears the flag there.
template <typename Exec>
LineChild ForkOnSocketLine(Exec exec) {
  LineChild c;
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return c;
  c.pid = fork();
  if (c.pid == 0) {
    StdioToDevNull();
    dup2(sv[1], 3);
    exec();
    _exit(127);
  }
  close(sv[1]);
  c.fd = sv[0];
  return c;
}

// In a child: makes the process ready to run graffo for the tree at root, its caller on the line
// com1 names (as DOOR_COM1 would) and no local console, in the door's own folder. Returns graffo as
// a whole path, since a relative one would no longer be found from there.
inline std::string EnterDoorTree(const std::string& graffo, const std::string& root,
                                 const std::string& com1) {
  const std::string program = std::filesystem::absolute(graffo).string();
  if (chdir((root + "/door").c_str()) != 0) _exit(127);
  setenv("QUORIN", root.c_str(), 1);
  setenv("DOOR_CONSOLE", "none", 1);
  setenv("DOOR_COM1", com1.c_str(), 1);
  return program;
}

// In a child from ForkOnSocketLine: becomes graffo for the node of the tree at root, its caller on
// fd 3 (or on the line com1 names) and no local console.
[[noreturn]] inline void ExecGraffo(const std::string& graffo, const std::string& root, int node,
                                    const std::string& com1 = "fd:3") {
  const std::string program = EnterDoorTree(graffo, root, com1);
  const std::string arg = std::to_string(node);
  execl(program.c_str(), "graffo", arg.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

// In a child from ForkOnSocketLine: becomes graffo-launch in the folder dir with the socket as its
// standard input and output (a caller for --stdio) and args after its name.
[[noreturn]] inline void ExecLauncherOnLine(const std::string& launcher, const std::string& dir,
                                            const std::vector<std::string>& args) {
  const std::string program = std::filesystem::absolute(launcher).string();
  dup2(3, 0);
  dup2(3, 1);
  close(3);
  if (chdir(dir.c_str()) != 0) _exit(127);
  std::vector<char*> argv{const_cast<char*>("graffo-launch")};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}
