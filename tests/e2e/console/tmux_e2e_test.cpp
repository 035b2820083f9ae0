// The tty front end in a real terminal: graffo on a local node runs in a detached tmux session with
// DOOR_CONSOLE=tty, the test reads the pane with capture-pane and types with send-keys. Also the
// graffo-console client in a pane, attached to a door that runs with the Unix socket console.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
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
    Run(args);  // tmux has written them to the pane when send-keys returns; callers wait for the screen
  }
  bool AlternateScreen() const {
    return Run({"display", "-p", "-t", "t", "#{alternate_on}"}).stdoutText == "1\n";
  }
  // The pane terminal's modes as stty -g prints them.
  std::string Modes() const {
    std::string tty = Run({"display", "-p", "-t", "t", "#{pane_tty}"}).stdoutText;
    if (!tty.empty() && tty.back() == '\n') tty.pop_back();
    return RunProcess({"stty", "-F", tty, "-g"}, {}, "", 5000).stdoutText;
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

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A tty console door in the pane whose process id the test can signal: the pane's shell notes the
// terminal's modes before the door starts and after it ends (in before.txt and after.txt). With
// jobControl the shell is one with job control, as a sysop's is: the door runs as its foreground
// job (so a stop is not discarded) and is brought back with fg once stopped and the test has
// made the file "resume"; with background it is first continued with bg, and brought back with fg
// once the test has made "finish".
struct SignalledDoor {
  LocalNode node;
  Tmux tmux{node.root};
  std::string Path(const char* name) const { return node.root + "/" + name; }
  std::string Until(const char* file) const {
    return "until [ -e " + Path(file) + " ]; do sleep 0.02; done; ";
  }
  bool Start(bool jobControl = false, const std::string& term = "", bool background = false) {
    // tmux's panes inherit its ignored job control signals; a sysop's shell gives its jobs the defaults.
    std::string door = "env --default-signal sh -c 'echo $$ > " + Path("door.pid") + "; exec env " +
                       node.EnvArgs({{"DOOR_CONSOLE", "tty"}}) + (term.empty() ? "" : " TERM=" + term) + " " +
                       Graffo() + " 1'";
    std::string script =
        "stty -g > " + Path("before.txt") + "; " + door + "; " +
        (jobControl ? Until("resume") + (background ? "bg; " + Until("finish") : "") + "fg; " : "") +
        "r=$?; stty -g > " + Path("after.txt") + "; (exit $r)";
    if (!jobControl) return tmux.Start(node.doorDir, script);
    std::string quoted;
    for (char c : script) quoted += c == '$' ? std::string("\\$") : std::string(1, c);
    return tmux.Start(node.doorDir, "bash -m -c \"" + quoted + "\"");
  }
  pid_t Pid() const {
    std::ifstream in(Path("door.pid"));
    pid_t pid = -1;
    in >> pid;
    return pid;
  }
  // The process's state letter from /proc (T when stopped), or 0 when it is gone.
  char State() const {
    std::string stat = ReadText("/proc/" + std::to_string(Pid()) + "/stat");
    size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
  }
  // Polls done until it holds, for at most kStepMs.
  bool WaitFor(const std::function<bool()>& done) const {
    const int64_t end = NowMs() + kStepMs;
    while (!done() && NowMs() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return done();
  }
  // Types the tag, keeps the caller's name and picks colours 1 and 2: the door ends with 0, the tag
  // stored, and the terminal's modes as the shell had them before the door.
  void StoreTag(const std::string& tag) const {
    std::vector<std::string> keys;
    for (char c : tag) keys.push_back(std::string(1, c));
    keys.push_back("Enter");
    tmux.Keys(keys);
    const std::pair<const char*, const char*> steps[] = {
        {"Return=Handle", "Enter"}, {"Choose Tag Color", "1"}, {"Choose Handle Color", "2"}};
    for (const auto& [prompt, key] : steps) {
      ASSERT_TRUE(tmux.WaitForText(-1, prompt, kStepMs)) << tmux.Screen();
      tmux.Keys({key});
    }
    EXPECT_EQ(tmux.WaitForExit(kStepMs), 0) << tmux.Screen();
    EXPECT_NE(node.ReadDoorFile("graffo.dat").find("@X04" + tag), std::string::npos);
    EXPECT_EQ(ReadText(Path("after.txt")), ReadText(Path("before.txt")));
  }
};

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
  ASSERT_TRUE(tmux.WaitForText(-1, "Return=Handle", kStepMs)) << tmux.Screen();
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

// A door ended by a signal gives the terminal back first: its own modes, the main screen.
TEST(TtyConsoleE2e, EndSignalsGiveTheTerminalBack) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    SignalledDoor door;
    ASSERT_TRUE(door.Start());
    ASSERT_TRUE(door.tmux.WaitForText(12, ">:", kStartMs)) << door.tmux.Screen();
    ASSERT_TRUE(door.tmux.AlternateScreen());
    ASSERT_EQ(kill(door.Pid(), sig), 0);
    EXPECT_EQ(door.tmux.WaitForExit(kStepMs), 128 + sig) << "the door still ends by the signal";
    EXPECT_FALSE(door.tmux.AlternateScreen());
    EXPECT_EQ(ReadText(door.Path("after.txt")), ReadText(door.Path("before.txt")));
  }
}

// Stopped, the door gives the terminal back; continued, it takes it again, redraws and goes on.
TEST(TtyConsoleE2e, AStoppedDoorGivesTheTerminalBackAndRedrawsWhenContinued) {
  SignalledDoor door;
  ASSERT_TRUE(door.Start(true));
  ASSERT_TRUE(door.tmux.WaitForText(12, ">:", kStartMs)) << door.tmux.Screen();
  const std::string before = ReadText(door.Path("before.txt"));
  ASSERT_EQ(kill(door.Pid(), SIGTSTP), 0);
  ASSERT_TRUE(door.WaitFor([&] { return door.State() == 'T'; }));
  EXPECT_FALSE(door.tmux.AlternateScreen());
  EXPECT_EQ(door.tmux.Modes(), before);

  // The shell's fg continues the door as its foreground job.
  std::ofstream(door.Path("resume")) << "";
  ASSERT_TRUE(door.WaitFor([&] { return door.tmux.AlternateScreen(); }));
  ASSERT_TRUE(door.tmux.WaitForText(12, ">:", kStepMs)) << door.tmux.Screen();
  EXPECT_NE(door.tmux.Modes(), before);
  door.StoreTag("on");
}

// A terminal type that cannot show the local screen: the door says so and runs without it.
TEST(TtyConsoleE2e, DumbOrUnknownTerminalRunsWithoutTheLocalScreen) {
  for (const char* term : {"dumb", "no-such-terminal"}) {
    SCOPED_TRACE(term);
    SignalledDoor door;
    ASSERT_TRUE(door.Start(false, term));
    ASSERT_TRUE(door.tmux.WaitForText(-1, "this session runs without a local", kStartMs))
        << door.tmux.Screen();
    EXPECT_NE(door.tmux.Screen().find("graffo: local console: the terminal type \"" + std::string(term)),
              std::string::npos)
        << door.tmux.Screen();
    EXPECT_FALSE(door.tmux.AlternateScreen());
    // The door goes on (at the tag prompt, with no keyboard) until it is ended.
    EXPECT_EQ(door.tmux.WaitForExit(200), -1);
    ASSERT_EQ(kill(door.Pid(), SIGTERM), 0);
    EXPECT_EQ(door.tmux.WaitForExit(kStepMs), 128 + SIGTERM);
    EXPECT_EQ(ReadText(door.Path("after.txt")), ReadText(door.Path("before.txt")));
  }
}

// Continued in the background, the door runs on without touching the terminal (which would stop
// it), and takes the terminal back when it is brought to the foreground.
TEST(TtyConsoleE2e, AStoppedDoorContinuedInTheBackgroundLeavesTheTerminalAlone) {
  SignalledDoor door;
  ASSERT_TRUE(door.Start(true, "", true));
  ASSERT_TRUE(door.tmux.WaitForText(12, ">:", kStartMs)) << door.tmux.Screen();
  const std::string before = ReadText(door.Path("before.txt"));
  ASSERT_EQ(kill(door.Pid(), SIGTSTP), 0);
  ASSERT_TRUE(door.WaitFor([&] { return door.State() == 'T'; }));

  std::ofstream(door.Path("resume")) << "";
  ASSERT_TRUE(door.WaitFor([&] { return door.State() != 'T'; }));
  // Its idle waits poll the keyboard many times a second: any touch of the terminal would stop it.
  for (int i = 0; i < 10; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_NE(door.State(), 'T') << "stopped in the background";
  }
  EXPECT_FALSE(door.tmux.AlternateScreen());
  EXPECT_EQ(door.tmux.Modes(), before);

  std::ofstream(door.Path("finish")) << "";
  ASSERT_TRUE(door.WaitFor([&] { return door.tmux.AlternateScreen(); }));
  ASSERT_TRUE(door.tmux.WaitForText(12, ">:", kStepMs)) << door.tmux.Screen();
  door.StoreTag("bg");
}

}  // namespace
