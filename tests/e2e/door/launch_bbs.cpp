// The BBS side of the launcher's end-to-end tests; see launch_bbs.h.
#include "tests/e2e/door/launch_bbs.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

// Sets up what a door test needs around the launcher: folders, a loopback listener, child
// processes, pseudo-terminals and drop-file text. A remote session runs in order: the listener
// accepts a caller, a drop file is written, and StartInWall forks the program with that socket.
// DoorProcess then carries the child's pid and the read end of its stderr pipe back to the test.
Bbs::Bbs() {
  std::filesystem::create_directory(trees);
}

std::string Bbs::Write(const std::string& name, const std::string& text) const {
  std::ofstream(tree.root + "/" + name, std::ios::binary) << text;
  return tree.root + "/" + name;
}

bool Bbs::NoTreeLeft() const {
  return std::filesystem::is_empty(trees);
}

std::vector<std::string> Bbs::Trees() const {
  std::vector<std::string> names;
  std::error_code ec;
  // The error code makes a missing folder yield an empty list instead of an exception. Directory
  // order is unspecified, hence the sort.
  for (const auto& e : std::filesystem::directory_iterator(trees, ec)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

Listener::Listener() : fd(socket(AF_INET, SOCK_STREAM, 0)) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still 0 here, so the kernel picks a free one, which getsockname reads back.
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(fd, 8);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
}

Listener::~Listener() {
  close(fd);
}

int Listener::Call(Caller& caller) const {
  if (!caller.ConnectTelnet(port, kLaunchStartMs)) return -1;
  pollfd p{fd, POLLIN, 0};
  // The backlog completes the connection before accept runs, so one thread can play both sides.
  return poll(&p, 1, kLaunchStartMs) == 1 ? accept(fd, nullptr, nullptr) : -1;
}

void StartInWall(DoorProcess* p, const Bbs& bbs, const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& env, int inheritFd, int stdioFd) {
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  p->pid = fork();
  if (p->pid == 0) {
    // Parent and child both set the group, so it exists whichever runs first after the fork.
    setpgid(0, 0);
    dup2(err[1], 2);
    const int null = open("/dev/null", O_RDWR);
    dup2(stdioFd >= 0 ? stdioFd : null, 0);
    dup2(stdioFd >= 0 ? stdioFd : null, 1);
    // Runs after the dup2 calls, since it also closes the originals of stdioFd and the pipe.
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != inheritFd) close(fd);
    if (chdir(bbs.tree.doorDir.c_str()) != 0) _exit(127);
    unsetenv("QUORIN");
    setenv("TMPDIR", bbs.trees.c_str(), 1);
    setenv("DOOR_CONSOLE", "none", 1);
    // Applied last, so env can override the defaults above.
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    execvp(argp[0], argp.data());
    _exit(127);
  }
  setpgid(p->pid, p->pid);
  // With the parent's write end open, the pipe would never report end of file.
  close(err[1]);
  p->stderrFd = err[0];
  fcntl(p->stderrFd, F_SETFL, O_NONBLOCK);
}

bool OpenTerminal(int rows, int* master, std::string* slave) {
  *master = posix_openpt(O_RDWR | O_NOCTTY);
  if (*master < 0 || grantpt(*master) != 0 || unlockpt(*master) != 0) return false;
  *slave = ptsname(*master);
  struct winsize size = {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = 80;
  return ioctl(*master, TIOCSWINSZ, &size) == 0;
}

pid_t StartOnTerminal(const std::vector<std::string>& argv, const std::string& slave,
                      const std::function<bool()>& prepare) {
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // Only a session leader without a controlling terminal can take one with TIOCSCTTY.
    setsid();
    const int fd = open(slave.c_str(), O_RDWR);
    if (fd < 0 || ioctl(fd, TIOCSCTTY, 0) != 0) _exit(126);
    for (int n = 0; n <= 2; ++n) dup2(fd, n);
    for (int n = 3; n < 1024; ++n) close(n);
    if (prepare && !prepare()) _exit(125);
    execv(argp[0], argp.data());
    _exit(127);
  }
  return pid;
}

bool Accepting(int port) {
  // The successful probe is itself a call that the listener sees.
  for (int64_t end = NowMs() + kLaunchStartMs; NowMs() < end; usleep(20000)) {
    Caller probe;
    if (probe.ConnectTelnet(port, 1)) return true;
  }
  return false;
}

std::string UnitValue(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  std::string line;
  // Only a match at the line's start counts, and the first wins: key "Exec" skips "ExecStart=x".
  while (std::getline(in, line))
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return "";
}

std::string DoorSys(const std::string& alias, const std::vector<std::pair<int, std::string>>& lines) {
  std::vector<std::string> l(52, "0");
  l[0] = "COM1:";
  l[1] = "38400";
  l[3] = "2";
  l[9] = "Mary Real";
  l[14] = "80";
  l[17] = "1800";
  l[18] = "30";
  l[19] = "GR";
  l[20] = "24";
  l[34] = "Big Sysop";
  l[35] = alias;
  for (const auto& [index, text] : lines) l[static_cast<size_t>(index)] = text;
  std::string s;
  for (const std::string& x : l) s += x + "\r\n";
  return s;
}

void WriteTag(Caller& caller, const std::string& tag) {
  // A failed assertion returns only from this function; the calling test carries on.
  ASSERT_TRUE(caller.WaitForText("Aborts.", kLaunchStartMs)) << caller.Screen();
  ASSERT_TRUE(EnterTag(caller, tag, "", '4', '7', kLaunchStepMs)) << caller.Screen();
}

std::string StoredTag(const std::string& tag, const std::string& handle) {
  return StoredLine("@X01", tag, "@X07", handle);
}
