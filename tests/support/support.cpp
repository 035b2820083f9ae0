// Shared test support: the global environment every test program gets, the per-test resets, and
// the temp-directory, file and child-process helpers declared in support.h.
#include "tests/support/support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/line/telnet.h"
#include "host/posix_files.h"
#include "host/tty/console_tty.h"
#include "host/tty_module_loader.h"
#include "platform/clock/clock.h"
#include "platform/keyboard/keyboard.h"
#include "tests/support/kit_reset.h"

// Puts the machine state that tests share back to a fixed start, and gives them temp directories,
// whole-file helpers, a lock probe and a child-process runner. The reset is hooked into gtest by a
// static object built before main(), so linking this code is enough to get it. Timeouts are
// counted on CLOCK_MONOTONIC, so a change of the host's wall clock can't stretch or cut them.
// Set-up failures are reported with ADD_FAILURE and an empty or default result, and the caller
// runs on.
extern char** environ;

namespace {

void ResetMachineForTest() {
  InstallPosixFileSystem();  // a test that wrapped the table and failed half-way leaves no trace
  UseVirtualClock(kTestYear, kTestMonth, kTestDay, kTestHour, 0, 0);
  KeyboardClear();
  ResetKitState();
}

class PlatformEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ResetMachineForTest(); }
};

class PerTestReset : public ::testing::EmptyTestEventListener {
 public:
  // gtest sends this event before it constructs the fixture, so what a fixture or its SetUp sets
  // is not undone here.
  void OnTestStart(const ::testing::TestInfo&) override { ResetMachineForTest(); }
};

// Registered before main() runs; AddGlobalTestEnvironment takes ownership.
struct Registrar {
  Registrar() {
    ::testing::AddGlobalTestEnvironment(new PlatformEnvironment);
    // The tty front end is linked in directly here; it draws this program's screen, as in the door.
    TtyConsoleUseHost(ProgramTtyHost());
    // So is the telnet code: the test programs' telnet lines load no module.
    UseLinkedTelnet(GraffoTelnetModule);
    ::testing::UnitTest::GetInstance()->listeners().Append(new PerTestReset);
  }
};
const Registrar kRegistrar;

int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

TempDir::TempDir() {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array. On failure
  // path_ stays empty, which tells the destructor that there is nothing to remove.
  char pattern[] = "/tmp/graffo-test-XXXXXX";
  char* made = mkdtemp(pattern);
  if (!made) {
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    return;
  }
  path_ = made;
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::File(const std::string& name) const {
  return path_ + "/" + name;
}

std::string LocalClockNow() {
  const std::time_t t = std::time(nullptr);
  std::tm lt{};
  localtime_r(&t, &lt);
  char clock[16];
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", lt.tm_hour, lt.tm_min, lt.tm_sec);
  return clock;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  std::ostringstream s;
  // An empty file inserts nothing and sets failbit on s, but str() still returns the empty string.
  s << in.rdbuf();
  return s.str();
}

bool HostFileExists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

// The colon and the blank make the inode number match as a whole field: 123 is searched as ":123
// ", which is not found in ":4123 " or ":1234 ". /proc/locks is opened anew for each look, and the
// first look happens even with a timeout of 0.
bool WaitForLockWaiter(const std::string& path, int timeoutMs) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  // A blocked request reads "N: -> OFDLCK ADVISORY WRITE -1 MAJ:MIN:INODE START END".
  const std::string inode = ":" + std::to_string(st.st_ino) + " ";
  const int64_t deadline = MonotonicMs() + timeoutMs;
  do {
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
      if (line.find("-> ") != std::string::npos && line.find(inode) != std::string::npos) return true;
    }
    usleep(2000);
  } while (MonotonicMs() < deadline);
  return false;
}

std::string BuiltProgram(const std::string& name) {
  return std::string(GRAFFO_BINARY_DIR) + "/" + name;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const std::string& stdinText, int timeoutMs) {
  ProcessResult result;
  if (argv.empty()) {
    ADD_FAILURE() << "RunProcess without a program";
    return result;
  }
  int in[2], out[2], err[2];
  // Without O_CLOEXEC the child would keep its own copy of in[1] after exec and never see its
  // standard input end. The descriptors made by dup2 below don't carry the flag, so they stay
  // open.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return result;
  }
  // Everything the child needs is built before fork, so the child only calls async-signal-safe code.
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
  for (const std::string& setting : env) {
    // For "LANG=C" the name is "LANG": an inherited "LANG=..." goes, "LANGUAGE=..." stays, and the
    // setting is added. For a bare "LANG" find gives npos, substr takes it whole, and nothing is
    // added back.
    const std::string name = setting.substr(0, setting.find('='));
    std::erase_if(envStrings,
                  [&](const std::string& s) { return s.compare(0, name.size() + 1, name + "=") == 0; });
    if (setting.find('=') != std::string::npos) envStrings.push_back(setting);
  }
  std::vector<char*> envp, args;
  for (std::string& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argCopy = argv;
  for (std::string& s : argCopy) args.push_back(s.data());
  args.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return result;
  }
  if (pid == 0) {
    // Done here and again in the parent, so the group exists whichever runs first and kill(-pid)
    // also reaches processes the child started in it.
    setpgid(0, 0);
    signal(SIGPIPE, SIG_DFL);  // an ignored signal would survive exec
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    execvpe(args[0], args.data(), envp.data());
    // Reached only when exec fails. _exit skips the atexit handlers and stdio buffers that fork
    // copied from the test process.
    _exit(127);
  }
  setpgid(pid, pid);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  signal(SIGPIPE, SIG_IGN);

  size_t written = 0;
  int inFd = in[1];
  if (stdinText.empty()) {
    close(inFd);
    inFd = -1;
  } else {
    // A blocking write of a long text could hang against a child that is itself blocked on a full
    // output pipe. Non-blocking, it takes what fits and the loop goes on draining.
    fcntl(inFd, F_SETFL, O_NONBLOCK);
  }
  int outFd = out[0], errFd = err[0];
  const int64_t deadline = MonotonicMs() + timeoutMs;
  while (outFd >= 0 || errFd >= 0) {
    const int64_t left = deadline - MonotonicMs();
    if (left <= 0) {
      result.timedOut = true;
      kill(-pid, SIGKILL);
      break;
    }
    pollfd fds[3];
    int n = 0;
    if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
    if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
    if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
    if (poll(fds, n, static_cast<int>(left)) < 0 && errno != EINTR) break;
    for (int i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      const int fd = fds[i].fd;
      if (fd == inFd) {
        const ssize_t w = write(inFd, stdinText.data() + written, stdinText.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        // A child that closed its input gives EPIPE here; the rest of the text is dropped and its
        // output is still collected.
        if (w < 0 || written == stdinText.size()) {
          close(inFd);
          inFd = -1;
        }
        continue;
      }
      char buf[65536];
      const ssize_t r = read(fd, buf, sizeof buf);
      if (r > 0) {
        (fd == outFd ? result.stdoutText : result.stderrText).append(buf, static_cast<size_t>(r));
      } else if (r == 0 || errno != EINTR) {
        close(fd);
        (fd == outFd ? outFd : errFd) = -1;
      }
    }
  }
  if (inFd >= 0) close(inFd);
  if (outFd >= 0) close(outFd);
  if (errFd >= 0) close(errFd);

  // The pipes closed, but the child may still run (it closed its output, or was killed).
  int status = 0;
  for (;;) {
    // After a timeout the group has been sent SIGKILL, so this may block until the child is
    // reaped. Otherwise it looks once a millisecond until the deadline, then kills and comes back
    // here to block.
    const pid_t w = waitpid(pid, &status, result.timedOut ? 0 : WNOHANG);
    if (w == pid) break;
    if (w < 0 && errno != EINTR) break;
    if (w == 0) {
      if (MonotonicMs() >= deadline) {
        result.timedOut = true;
        kill(-pid, SIGKILL);
        continue;
      }
      usleep(1000);
    }
  }
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // A child killed by SIGKILL at the timeout gives 128 + 9 = 137.
    result.exitCode = 128 + WTERMSIG(status);
  }
  return result;
}
