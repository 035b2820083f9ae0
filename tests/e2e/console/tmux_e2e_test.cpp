// The tty front end in a real terminal: graffo on a local node runs in a detached tmux session with
// DOOR_CONSOLE=tty, the test reads the pane with capture-pane and types with send-keys. Also the
// graffo-console client in a pane, attached to a door that runs with the Unix socket console.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/console/local_node.h"
#include "tests/support/support.h"

namespace {

constexpr int kStartMs = 10000;
constexpr int kStepMs = 5000;

// A private tmux server (own socket, no user configuration). The pane's shell writes the program's
// exit status to a file and then idles, so the terminal keeps what the program left on it (tmux's
// own remain-on-exit would scroll a line of its notice into the pane).
class Tmux {
 public:
  explicit Tmux(const std::string& dir)
      : socket_(dir + "/tmux.sock"), config_(dir + "/tmux.conf"), status_(dir + "/pane.status") {
    std::ofstream(config_) << "set -g status off\n";
  }
  ~Tmux() { Run({"kill-server"}); }
  ProcessResult Run(std::vector<std::string> args) const {
    std::vector<std::string> argv = {"tmux", "-u", "-S", socket_, "-f", config_};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, {"LC_ALL=C.UTF-8", "TMUX"}, "", 5000);
  }
  bool Start(const std::string& dir, const std::string& command) const {
    std::string wrapped = command + "; echo $? > " + status_ + "; sleep 60";
    return Run({"new-session", "-d", "-x", "80", "-y", "25", "-s", "t", "-c", dir, wrapped}).exitCode == 0;
  }
  std::vector<std::string> Rows() const {
    std::string text = Run({"capture-pane", "-p", "-N", "-t", "t"}).stdoutText;
    std::vector<std::string> rows;
    size_t start = 0, nl;
    while ((nl = text.find('\n', start)) != std::string::npos) {
      rows.push_back(text.substr(start, nl - start));
      start = nl + 1;
    }
    return rows;
  }
  std::string Screen() const {
    std::string s;
    for (const std::string& r : Rows()) s += r + "\n";
    return s;
  }
  // Waits until the 0-based row (any row when negative) contains text.
  bool WaitForText(int row, const std::string& text, int timeoutMs) const {
    int64_t end = NowMs() + timeoutMs;
    while (NowMs() < end) {
      std::vector<std::string> rows = Rows();
      for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        if ((row < 0 || r == row) && rows[r].find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  void Keys(std::vector<std::string> keys) const {
    std::vector<std::string> args = {"send-keys", "-t", "t"};
    args.insert(args.end(), keys.begin(), keys.end());
    Run(args);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The pane's program exit status once it has ended, -1 while it runs (after timeoutMs).
  int WaitForExit(int timeoutMs) const {
    int64_t end = NowMs() + timeoutMs;
    while (NowMs() < end) {
      std::ifstream in(status_);
      int status = -1;
      if (in >> status) return status;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }

 private:
  std::string socket_;
  std::string config_;
  std::string status_;  // the pane program's exit status, written when it ends
};

std::string Graffo() {
  return std::string(GRAFFO_BINARY_DIR) + "/graffo";
}

TEST(TtyConsoleE2e, StatusRowInTheTerminalThenTheTagAndTheClosingLines) {
  LocalNode node;
  Tmux tmux(node.root);
  ASSERT_TRUE(
      tmux.Start(node.doorDir, "env " + node.EnvArgs({{"DOOR_CONSOLE", "tty"}}) + " " + Graffo() + " 1"));
  ASSERT_TRUE(tmux.WaitForText(12, ">:", kStartMs)) << tmux.Screen();
  std::vector<std::string> rows = tmux.Rows();
  ASSERT_GE(rows.size(), 25u);
  // Row 1: the caller's name from column 7, the flags in columns 72-80.
  EXPECT_EQ(rows[0].substr(6, 9), "Sysop Sam") << rows[0];
  ASSERT_GE(rows[0].size(), 80u) << rows[0];
  EXPECT_EQ(rows[0].substr(71, 9), "[Ascqf-] ") << rows[0];
  // Code page 437 lines of the panel arrive as Unicode box glyphs.
  EXPECT_NE(tmux.Screen().find("\u2248"), std::string::npos) << tmux.Screen();

  tmux.Keys({"h", "i", "Enter"});
  ASSERT_TRUE(tmux.WaitForText(-1, "Return=Handle", kStepMs)) << tmux.Screen();
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText(-1, "Choose Tag Color", kStepMs)) << tmux.Screen();
  tmux.Keys({"1"});
  ASSERT_TRUE(tmux.WaitForText(-1, "Choose Handle Color", kStepMs)) << tmux.Screen();
  tmux.Keys({"2"});
  EXPECT_EQ(tmux.WaitForExit(kStepMs), 0) << tmux.Screen();
  // The door's last screen stays readable after curses has given the terminal back.
  EXPECT_NE(tmux.Screen().find("Processing..........done!"), std::string::npos) << tmux.Screen();
  EXPECT_NE(node.ReadDoorFile("graffo.dat").find("@X04hi"), std::string::npos);
}

TEST(TtyConsoleE2e, ConsoleClientAttachesFromAnotherTerminal) {
  LocalNode node;
  std::string path = node.root + "/console.sock";
  DoorRun door;
  door.Start(node, {{"DOOR_CONSOLE", "unix:" + path}});
  int64_t end = NowMs() + kStartMs;
  struct stat st;
  while (stat(path.c_str(), &st) != 0 && NowMs() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Tmux tmux(node.root);
  std::string client = std::string(GRAFFO_BINARY_DIR) + "/graffo-console";
  ASSERT_TRUE(tmux.Start(node.root, client + " " + path));
  ASSERT_TRUE(tmux.WaitForText(12, ">:", kStartMs)) << tmux.Screen();
  EXPECT_EQ(tmux.Rows()[0].substr(6, 9), "Sysop Sam") << tmux.Screen();
  tmux.Keys({"Up", "o", "k"});
  ASSERT_TRUE(tmux.WaitForText(12, ">: ok", kStepMs)) << tmux.Screen();
  tmux.Keys({"Enter"});
  tmux.Keys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText(-1, "Choose Tag Color", kStepMs)) << tmux.Screen();
  tmux.Keys({"3"});
  ASSERT_TRUE(tmux.WaitForText(-1, "Choose Handle Color", kStepMs)) << tmux.Screen();
  tmux.Keys({"4"});
  EXPECT_EQ(door.Wait(kStepMs), 0);
  // The client notices the door's end and gives its terminal back.
  EXPECT_EQ(tmux.WaitForExit(kStepMs), 0) << tmux.Screen();
  EXPECT_NE(node.ReadDoorFile("graffo.dat").find("@X06ok"), std::string::npos)
      << node.ReadDoorFile("graffo.dat");
}

TEST(TtyConsoleE2e, SysopKeysFromTheTerminalAndTheClosingLinesAfterExit) {
  LocalNode node;
  Tmux tmux(node.root);
  ASSERT_TRUE(
      tmux.Start(node.doorDir, "env " + node.EnvArgs({{"DOOR_CONSOLE", "tty"}}) + " " + Graffo() + " 1"));
  ASSERT_TRUE(tmux.WaitForText(12, ">:", kStartMs)) << tmux.Screen();
  tmux.Keys({"M-a"});
  ASSERT_TRUE(tmux.WaitForText(0, "[ascqf-]", kStepMs)) << tmux.Screen();
  tmux.Keys({"F10"});
  // The status rows go: row 1 shows what the wall had there.
  int64_t end = NowMs() + kStepMs;
  while (tmux.Rows()[0].find("Flags:") != std::string::npos && NowMs() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(tmux.Rows()[0].find("Flags:"), std::string::npos) << tmux.Screen();
  tmux.Keys({"M-x"});
  EXPECT_EQ(tmux.WaitForExit(kStepMs), 100) << tmux.Screen();
  // EndSession cleared the screen and wrote its closing lines; they stay on the terminal.
  std::string screen = tmux.Screen();
  EXPECT_NE(screen.find("QUORIN Doorkit Version 1.1"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\u25a0 Sysop exit."), std::string::npos) << screen;
}

}  // namespace
