// The launcher's system calls: folders and locks, descriptor facts, and the door as a child process
// waited for with sigwaitinfo, so signals and the child's end are handled in one place. A private
// tree's lock outlives neither its launcher nor its door, which is how a later run tells a tree left
// by a killed launcher from one in use.
#include "launch/launch_process.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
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
constexpr char kTreePrefix[] = "graffo-node";       // a private tree's name: prefix, node, '-', six more
constexpr char kTreeLock[] = "graffo-launch.lock";  // the lock file in each private tree
// A tree with no lock file is a killed launcher's only once it has stopped changing for this long: a
// live launcher goes from making the folder to its renamed lock in a moment.
constexpr time_t kLocklessAfterSeconds = 60;

sigset_t WaitedSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGTERM, SIGHUP, SIGINT, SIGCHLD}) sigaddset(&set, s);
  return set;
}

std::string Errno(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

timespec Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t;
}

int MillisSince(const timespec& start) {
  const timespec now = Now();
  return static_cast<int>((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000);
}

}  // namespace

namespace {

bool maskSaved = false;  // savedMask holds the mask of the first block

void BlockSignals(const sigset_t& set) {
  sigset_t before;
  sigprocmask(SIG_BLOCK, &set, &before);
  if (!maskSaved) savedMask = before;
  maskSaved = true;
}

}  // namespace

void BlockPipeSignal() {
  // A caller gone before the busy notice is written must not kill the launcher without its exit code.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  BlockSignals(set);
}

void BlockLauncherSignals() {
  // SIG_IGN survives exec: glue that ignored SIGCHLD would have the door reaped unseen, leaving the
  // launcher nothing to wait for.
  signal(SIGCHLD, SIG_DFL);
  sigset_t set = WaitedSignals();
  sigaddset(&set, SIGPIPE);
  BlockSignals(set);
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

namespace {

// Who this process is, for a permission problem: the folder's owner and group tell the rest.
std::string AsUser() {
  const passwd* pw = getpwuid(geteuid());
  return pw ? std::string(pw->pw_name) : "uid " + std::to_string(geteuid());
}

std::string OwnerOf(const struct stat& st) {
  const passwd* pw = getpwuid(st.st_uid);
  const group* gr = getgrgid(st.st_gid);
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return std::string(pw ? pw->pw_name : std::to_string(st.st_uid)) + ":" +
         (gr ? gr->gr_name : std::to_string(st.st_gid)) + " " + mode;
}

// what, its owner, group and mode, this user, and the reason access() gave (read first: the user
// and group look-ups may change errno).
std::string PermissionProblem(const std::string& what, const struct stat& st) {
  const std::string reason = std::strerror(errno);
  return what + " (" + OwnerOf(st) + ") cannot be written by the user " + AsUser() + ": " + reason;
}

}  // namespace

std::string WritableFolderProblem(const std::string& what, const std::string& dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) return Errno(what + " " + dir);
  if (!S_ISDIR(st.st_mode)) return what + " " + dir + ": not a folder";
  if (access(dir.c_str(), W_OK | X_OK) != 0) return PermissionProblem(what + " " + dir, st);
  return "";
}

std::string ExecutableProblem(const std::string& what, const std::string& path) {
  if (access(path.c_str(), X_OK) != 0) return Errno(what + " " + path + " cannot be run");
  return "";
}

std::string WritableFileProblem(const std::string& what, const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return "";
  if (access(path.c_str(), R_OK | W_OK) != 0) return PermissionProblem(what + " " + path, st);
  return "";
}

std::string CurrentFolder() {
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  return ec ? "" : here.string();
}

std::string ClockNow() {
  const time_t t = time(nullptr);
  tm local{};
  localtime_r(&t, &local);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

std::string TreeFolder(const std::string& parent) {
  if (!parent.empty()) return parent;
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

namespace {

enum class TryResult { kMade, kRetry, kFailed };

// One try at a tree: its folder, then its lock under a passing name, then the lock's own name. A
// sweep at the same moment may take the lock's passing name first; that try then fails and the next
// makes a fresh tree. A folder that cannot be made is no use trying again.
TryResult TryPrivateTree(const std::string& dir, int node, PrivateTree* tree, std::string* error) {
  std::string path = dir + "/" + kTreePrefix + std::to_string(node) + "-XXXXXX";
  if (!mkdtemp(path.data())) {
    *error = Errno("cannot make a private tree in " + dir);
    return TryResult::kFailed;
  }
  // The lock is taken under a passing name and only then given the name a sweep looks for, so no
  // sweep ever finds this tree's lock file free while this launcher lives.
  const std::string taking = path + "/" + kTreeLock + ".new";
  const int fd = open(taking.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0 ||
      rename(taking.c_str(), (path + "/" + kTreeLock).c_str()) != 0) {
    *error = Errno("cannot lock the private tree " + path);
    if (fd >= 0) close(fd);
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    return TryResult::kRetry;
  }
  tree->path = path;
  tree->lockFd = fd;
  return TryResult::kMade;
}

}  // namespace

bool MakePrivateTree(const std::string& parent, int node, PrivateTree* tree, std::string* error) {
  const std::string dir = TreeFolder(parent);
  constexpr int kTries = 3;
  for (int tries = 1;; ++tries) {
    const TryResult result = TryPrivateTree(dir, node, tree, error);
    if (result == TryResult::kMade) return true;
    if (result == TryResult::kFailed || tries == kTries) return false;
  }
}

void RemovePrivateTree(PrivateTree* tree) {
  if (!tree->path.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(tree->path, ec);
  }
  if (tree->lockFd >= 0) close(tree->lockFd);
  *tree = {};
}

void SweepStaleTrees(const std::string& parent) {
  const std::string dir = TreeFolder(parent);
  const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return;
  const std::string taking = std::string(kTreeLock) + ".new";
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(kTreePrefix, 0) != 0) continue;
    // Opened without following a link and judged by what was opened, so a link to some other
    // folder never passes for a tree.
    const int treeFd = openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (treeFd < 0) continue;
    struct stat tree {};
    const bool ours = fstat(treeFd, &tree) == 0 && tree.st_uid == geteuid() && (tree.st_mode & 07777) == 0700;
    if (!ours) {
      close(treeFd);
      continue;
    }
    // The lock a live launcher holds: under its own name, or under the passing name while the tree
    // is made. A tree with neither, unchanged for a while, was left half made, or half removed, by
    // a killed launcher; a young one may be a live launcher's between its folder and its lock.
    int lockFd = openat(treeFd, kTreeLock, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (lockFd < 0 && errno == ENOENT)
      lockFd = openat(treeFd, taking.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    const bool lockless =
        lockFd < 0 && errno == ENOENT && time(nullptr) - tree.st_mtime >= kLocklessAfterSeconds;
    close(treeFd);
    if (lockFd < 0 && !lockless) continue;
    // Held while the tree goes, so a second sweep at the same moment passes it by.
    if (lockless || flock(lockFd, LOCK_EX | LOCK_NB) == 0) {
      std::error_code removeError;
      std::filesystem::remove_all(it->path(), removeError);
    }
    if (lockFd >= 0) close(lockFd);
  }
  close(dirFd);
}

void ShareWithTheFoldersGroup(const std::string& folder) {
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0 || !(st.st_mode & S_ISGID)) return;
  // inetd, socat or a shell hand down 022: the first caller's wall and log would then shut out
  // every other member's doors.
  const mode_t mask = umask(0);
  umask(mask & ~S_IRWXG);
}

bool PrivateLockFolder(const std::string& lockDir, std::string* error) {
  const std::string dir = lockDir.empty() ? "." : lockDir;
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0) {
    *error = Errno("lock-dir " + dir);
    return false;
  }
  // Anyone may delete or replace the locks of a folder that all may write without the sticky bit.
  if ((st.st_mode & S_IWOTH) && !(st.st_mode & S_ISVTX)) {
    *error = "lock-dir " + dir +
             " may be written by every user and has no sticky bit: any of them could "
             "take the node locks; use a folder of the door's own user";
    return false;
  }
  return true;
}

int LockFreeNode(const std::string& lockDir, int first, int last, int* node, bool* busy,
                 std::vector<std::string>* skipped, std::string* error) {
  *busy = false;
  const std::string dir = lockDir.empty() ? "." : lockDir;
  // Only the folder's user and group can make files in a folder that not everyone may write (the
  // package's wall folder, shared with the group graffo): its locks are theirs alike, and made so
  // that the group can open them. In a folder everyone may write, another user's lock is theirs to
  // hold for as long as they like, so the node is not ours.
  struct stat folder {};
  const bool everyoneWrites = stat(dir.c_str(), &folder) != 0 || (folder.st_mode & S_IWOTH);
  bool anyBusy = false;
  for (int n = first; n <= last; ++n) {
    const std::string path = dir + "/graffo-node" + std::to_string(n) + ".lock";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0660);
    if (fd < 0) {
      skipped->push_back(Errno("node " + std::to_string(n) + " skipped: cannot open the node lock " + path));
      continue;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || (everyoneWrites && st.st_uid != geteuid() && st.st_uid != 0)) {
      skipped->push_back("node " + std::to_string(n) + " skipped: the node lock " + path +
                         " belongs to another user");
      close(fd);
      continue;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      *node = n;
      return fd;
    }
    anyBusy = true;
    close(fd);
  }
  const std::string nodes = std::to_string(first) + "-" + std::to_string(last);
  *busy = anyBusy;
  *error = anyBusy ? "all nodes " + nodes + " are busy"
                   : "no node of " + nodes + " has a lock this user can take in " + dir;
  return -1;
}

namespace {

bool SameFile(int a, int b) {
  struct stat x {
  }, y{};
  return fstat(a, &x) == 0 && fstat(b, &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino &&
         x.st_rdev == y.st_rdev;
}

bool IsSocket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

void KeepMessagesOffTheLine(bool callerOnStdio) {
  if (!SameFile(1, 2) && !(callerOnStdio && SameFile(0, 2))) return;
  if (!callerOnStdio && !IsSocket(2)) return;
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  dup2(null, 2);
  close(null);
}

void TurnCallerAway(const std::string& text, int drainMs) {
  const timespec start = Now();
  size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = write(1, text.data() + sent, text.size() - sent);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN && MillisSince(start) < drainMs) {
      pollfd out{1, POLLOUT, 0};
      poll(&out, 1, drainMs - MillisSince(start));
    } else {
      break;  // the caller is gone
    }
  }
  struct stat st {};
  if (fstat(1, &st) == 0 && S_ISSOCK(st.st_mode)) {
    shutdown(1, SHUT_WR);
  } else {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      dup2(null, 1);  // the caller's end of a pipe reads its end
      close(null);
    }
  }
  char dropped[512];
  for (int left; (left = drainMs - MillisSince(start)) > 0;) {
    pollfd in{0, POLLIN, 0};
    const int ready = poll(&in, 1, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t n = read(0, dropped, sizeof dropped);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;
  }
}

int RunDoor(const DoorLaunch& launch, std::string* error, bool* stopped) {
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
  // SIGHUP is how the door learns its launcher is gone, so the door gets it unblocked and by default.
  sigset_t doorMask = savedMask;
  sigdelset(&doorMask, SIGHUP);
  const pid_t launcher = getpid();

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
    for (int fd : launch.keepFds) fcntl(fd, F_SETFD, 0);
    // A launcher killed outright passes nothing on: the kernel hangs the door up in its place. A
    // launcher that died before this was set has a new parent by now, and the door is not started.
    signal(SIGHUP, SIG_DFL);
    prctl(PR_SET_PDEATHSIG, SIGHUP);
    if (getppid() != launcher) _exit(128 + SIGHUP);
    sigprocmask(SIG_SETMASK, &doorMask, nullptr);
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

  // The launcher sleeps until a signal comes: the door's end (SIGCHLD) or a stop to pass on. Only
  // a passed-on stop starts a clock, the door's grace time; a waiting door costs its launcher nothing.
  const sigset_t waited = WaitedSignals();
  bool stopping = false, killed = false;
  timespec stopDeadline{};
  for (;;) {
    int status = 0;
    const pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) {
      if (stopped) *stopped = stopping;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // A door that cannot be waited for would leave the launcher asleep for ever.
    if (w < 0 && errno != EINTR) {
      *error = Errno("waiting for the door");
      return -1;
    }
    int sig;
    if (!stopping || killed) {
      sig = sigwaitinfo(&waited, nullptr);
    } else {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      timespec left{stopDeadline.tv_sec - now.tv_sec, stopDeadline.tv_nsec - now.tv_nsec};
      if (left.tv_nsec < 0) {
        left.tv_nsec += 1000000000;
        --left.tv_sec;
      }
      if (left.tv_sec < 0) {
        // The grace time is out: the door goes, and its SIGCHLD ends the wait.
        kill(pid, SIGKILL);
        killed = true;
        continue;
      }
      sig = sigtimedwait(&waited, nullptr, &left);
    }
    if (sig == SIGTERM || sig == SIGHUP || sig == SIGINT) {
      if (!killed) kill(pid, sig);
      if (!stopping) {
        stopping = true;
        clock_gettime(CLOCK_MONOTONIC, &stopDeadline);
        stopDeadline.tv_sec += kStopGraceSeconds;
      }
    }
  }
}
