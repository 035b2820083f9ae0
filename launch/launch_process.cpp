// The launcher's system calls: folders and locks, descriptor facts, and the door as a child process
// waited for with sigtimedwait, so signals and the child's end are handled in one place.
#include "launch/launch_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace {

sigset_t savedMask;                   // the mask the launcher started with; the door gets it back
constexpr int kStopGraceSeconds = 5;  // a door that outlives a passed-on stop signal by this is killed

sigset_t WaitedSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGTERM, SIGHUP, SIGINT, SIGCHLD}) sigaddset(&set, s);
  return set;
}

std::string Errno(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

}  // namespace

void BlockLauncherSignals() {
  sigset_t set = WaitedSignals();
  // A caller gone before the busy notice is written must not kill the launcher without its exit code.
  sigaddset(&set, SIGPIPE);
  sigprocmask(SIG_BLOCK, &set, &savedMask);
}

HandleFacts InspectHandle(int fd) {
  HandleFacts facts;
  if (fd < 0 || fcntl(fd, F_GETFD) == -1) return facts;
  facts.open = true;
  if (isatty(fd)) {
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
    if (n > 0 && path[0] == '/') facts.device.assign(path, static_cast<size_t>(n));
  }
  return facts;
}

std::string ProgramBeside(const std::string& name) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return name;
  return (self.parent_path() / name).string();
}

std::string ClockNow() {
  const time_t t = time(nullptr);
  tm local{};
  localtime_r(&t, &local);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

bool MakePrivateTree(const std::string& parent, int node, std::string* path, std::string* error) {
  std::string dir = parent;
  if (dir.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    dir = tmp && *tmp ? tmp : "/tmp";
  }
  std::string pattern = dir + "/graffo-node" + std::to_string(node) + "-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    *error = Errno("cannot make a private tree in " + dir);
    return false;
  }
  *path = pattern;
  return true;
}

void RemovePrivateTree(const std::string& path) {
  if (path.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

int LockFreeNode(const std::string& lockDir, int first, int last, int* node, bool* busy, std::string* error) {
  *busy = false;
  const std::string dir = lockDir.empty() ? "." : lockDir;
  for (int n = first; n <= last; ++n) {
    const std::string path = dir + "/graffo-node" + std::to_string(n) + ".lock";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      *error = Errno("cannot open the node lock " + path);
      return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      *node = n;
      return fd;
    }
    close(fd);
  }
  *busy = true;
  *error = "all nodes " + std::to_string(first) + "-" + std::to_string(last) + " are busy";
  return -1;
}

void KeepMessagesOffTheLine() {
  struct stat out {
  }, err{};
  if (fstat(1, &out) != 0 || fstat(2, &err) != 0 || !S_ISSOCK(err.st_mode)) return;
  if (out.st_dev != err.st_dev || out.st_ino != err.st_ino) return;
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  dup2(null, 2);
  close(null);
}

int RunDoor(const DoorLaunch& launch, std::string* error) {
  // Everything the child needs is built before fork.
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& set : launch.env) replaced |= set.substr(0, set.find('=')) == name;
    if (!replaced) envText.push_back(entry);
  }
  for (const std::string& set : launch.env)
    if (set.find('=') != std::string::npos) envText.push_back(set);
  std::vector<char*> envp;
  for (std::string& s : envText) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string program = launch.program, arg0 = "graffo", node = std::to_string(launch.node);
  char* argv[] = {arg0.data(), node.data(), nullptr};

  // The child reports a failed exec through this pipe; a successful exec closes it.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    *error = Errno("pipe");
    return -1;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    *error = Errno("fork");
    close(report[0]);
    close(report[1]);
    return -1;
  }
  if (pid == 0) {
    if (launch.keepFd >= 0) fcntl(launch.keepFd, F_SETFD, 0);
    sigprocmask(SIG_SETMASK, &savedMask, nullptr);
    execve(program.c_str(), argv, envp.data());
    const int code = errno;
    ssize_t ignored = write(report[1], &code, sizeof code);
    (void)ignored;
    _exit(127);
  }
  close(report[1]);
  int execError = 0;
  ssize_t got;
  while ((got = read(report[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof execError)) {
    waitpid(pid, nullptr, 0);
    errno = execError;
    *error = Errno("cannot run the door " + program);
    return -1;
  }

  const sigset_t waited = WaitedSignals();
  bool stopping = false;
  timespec stopDeadline{};
  for (;;) {
    int status = 0;
    const pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Bounded, so the grace time after a stop signal runs out even when nothing more arrives.
    timespec timeout{1, 0};
    const int sig = sigtimedwait(&waited, nullptr, &timeout);
    if (sig == SIGTERM || sig == SIGHUP || sig == SIGINT) {
      kill(pid, sig);
      if (!stopping) {
        stopping = true;
        clock_gettime(CLOCK_MONOTONIC, &stopDeadline);
        stopDeadline.tv_sec += kStopGraceSeconds;
      }
    }
    if (stopping) {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      if (now.tv_sec > stopDeadline.tv_sec ||
          (now.tv_sec == stopDeadline.tv_sec && now.tv_nsec >= stopDeadline.tv_nsec))
        kill(pid, SIGKILL);
    }
  }
}
