// The local node of the console end-to-end tests: BBS files through the bbsfiles library, the door
// as a child process. Waits are bounded polls of real time.
#include "tests/e2e/console/local_node.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/support.h"
#include "tools/bbsfiles/bbsfiles.h"

// Builds a throwaway node directory and runs the door on it as a child process. The LocalNode
// constructor writes both node files, so the object is ready for DoorRun::Start or, through
// EnvArgs, for a command line that starts the door elsewhere. Start forks and Wait polls; pid
// links them and is positive only while a child is still to be reaped. Deadlines use the steady
// clock, so a change of system time cannot stretch or cut them. The node must outlive the door,
// because its destructor deletes the door's directory.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

LocalNode::LocalNode(bool remote) {
  char tmpl[] = "/tmp/graffo-console-e2e-XXXXXX";
  root = mkdtemp(tmpl);
  doorDir = root + "/door";
  std::filesystem::create_directory(doorDir);
  std::string config = "boardName = Test Board\nsysopName = The Sysop\nsystemDir = " + root +
                       "\ndataDir = " + root + "\nlogDir = " + root + "\nconfInfoDir = " + root +
                       "\nscreen25 = true\nstatusColorA = 15\nstatusColorB = 1\n" +
                       (remote ? "portSpeed = 38400\ncommDriver = 2\ncommPort = 1\nparity = N\ndataBits = 8\n"
                                 "stopBits = 1\n"
                               : "portSpeed = 0\n");
  const std::string clock = LocalClockNow();
  std::string drop =
      "userName = Sysop Sam\nuserLocation = Testville\ngraphicsMode = ANS\npageLength = 24\n"
      "timeLeftSeconds = 3600\ntimeBaseClock = " +
      clock + "\nstatusLineOn = true\nlanguage = 1\nnodeNumber = 1\n" + (remote ? "" : "localMode = true\n");
  std::string error;
  if (!WriteNodeConfigFile(root + "/CONFIG.1", config, &error)) ADD_FAILURE() << error;
  if (!WriteDropFile(root + "/QUODOOR.1", drop, &error)) ADD_FAILURE() << error;
}

LocalNode::~LocalNode() {
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

std::string LocalNode::ReadDoorFile(const std::string& name) const {
  std::ifstream in(doorDir + "/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Nothing is quoted, so values must be free of spaces and shell characters. With root /tmp/x and
// DOOR_CONSOLE set to tty the result is "QUORIN=/tmp/x DOOR_CONSOLE=tty".
std::string LocalNode::EnvArgs(const std::map<std::string, std::string>& settings) const {
  std::string s = "QUORIN=" + root;
  for (const auto& [k, v] : settings) s += " " + k + "=" + v;
  return s;
}

void DoorRun::Start(const LocalNode& node, const std::map<std::string, std::string>& settings) {
  pid = fork();
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    setsid();  // no controlling terminal: only the chosen console may show the screen
    if (chdir(node.doorDir.c_str()) != 0) _exit(127);
    setenv("QUORIN", node.root.c_str(), 1);
    // Applied after QUORIN and with overwrite on, so an entry of the same name replaces the value
    // set before.
    for (const auto& [k, v] : settings) setenv(k.c_str(), v.c_str(), 1);
    std::string bin = std::string(GRAFFO_BINARY_DIR) + "/graffo";
    execl(bin.c_str(), "graffo", "1", static_cast<char*>(nullptr));
    _exit(127);
  }
}

// Death by a signal is reported as a shell does, 128 plus its number: SIGKILL (9) gives 137.
// Clearing pid keeps the destructor from signalling a reaped process.
int DoorRun::Wait(int timeoutMs) {
  int64_t end = NowMs() + timeoutMs;
  for (;;) {
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (pid <= 0 || NowMs() >= end) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

DoorRun::~DoorRun() {
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}
