// A serial line with no modem lines, end to end: socat joins two pseudo-terminals as a null modem,
// the real graffo has COM1 on one end as a serial device and the caller (libvterm) sits on the
// other. The caller's tag is stored; the caller closing the far end is a lost carrier.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/e2e/door/caller.h"

extern char** environ;

namespace {

constexpr int kStartMs = 10000;
constexpr int kStepMs = 5000;

// socat with a pty at each end; the caller's end waits for its terminal, so closing that terminal
// ends socat and with it the door's end.
struct NullModem {
  pid_t pid = -1;
  std::string doorEnd, callerEnd;
  explicit NullModem(const std::string& dir) : doorEnd(dir + "/com1"), callerEnd(dir + "/caller") {
    std::string a = "pty,raw,echo=0,link=" + doorEnd;
    std::string b = "pty,raw,echo=0,wait-slave,pty-interval=0.01,link=" + callerEnd;
    const char* argv[] = {"socat", a.c_str(), b.c_str(), nullptr};
    if (posix_spawnp(&pid, "socat", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid = -1;
  }
  bool Ready(int timeoutMs) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      if (access(doorEnd.c_str(), F_OK) == 0 && access(callerEnd.c_str(), F_OK) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  ~NullModem() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

struct SerialSession {
  BbsTree tree{"serial"};
  NullModem modem{tree.root};
  DoorProcess door;
  Caller caller;
  void Start() {
    ASSERT_GT(modem.pid, 0) << "socat did not start";
    ASSERT_TRUE(modem.Ready(kStartMs));
    tree.WriteNode(1);
    door.Start(tree, 1, {{"DOOR_COM1", modem.doorEnd}});
    ASSERT_TRUE(caller.OpenPty(modem.callerEnd, kStartMs));
    ASSERT_TRUE(caller.WaitForText("Aborts.", kStartMs)) << caller.Screen() << door.stderrText;
  }
};

TEST(SerialE2e, CallerOnANullModemWritesATag) {
  SerialSession s;
  s.Start();
  ASSERT_TRUE(EnterTag(s.caller, "Null modem", "", '4', '7', kStepMs)) << s.caller.Screen();
  EXPECT_EQ(s.door.Wait(kStepMs), 0) << s.door.stderrText;
  EXPECT_NE(s.tree.ReadDoorFile("graffo.dat").find("  @X01Null modem"), std::string::npos);
}

TEST(SerialE2e, ClosingTheFarEndIsALostCarrier) {
  SerialSession s;
  s.Start();
  s.caller.Send("gone");
  ASSERT_TRUE(s.caller.WaitForText("gone", kStepMs)) << s.caller.Screen();
  s.caller.Hangup();
  EXPECT_EQ(s.door.Wait(kStepMs), 0) << s.door.stderrText;
  EXPECT_NE(s.door.stderrText.find("Lost carrier"), std::string::npos) << s.door.stderrText;
  EXPECT_EQ(s.tree.ReadDoorFile("graffo.dat"), "");
}

}  // namespace
