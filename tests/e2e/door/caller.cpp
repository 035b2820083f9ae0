// The end-to-end caller: process start-up, telnet and pty connections, and the libvterm screen.
#include "tests/e2e/door/caller.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/cp437_utf8.h"
#include "tests/support/support.h"
#include "tools/bbsfiles/bbsfiles.h"

namespace fs = std::filesystem;

// Runs a door on a temporary BBS directory and plays the remote user against it. Bytes from the
// line go through Pump and Feed into an emulated terminal of 25 rows by 80 columns and into the
// log received_; the WaitFor methods poll one or the other. No thread reads in the background, so
// the screen advances only while Pump runs. A Caller needs a descriptor from ConnectTelnet,
// OpenPty or Adopt before Send or Pump, and owns it from then on. Once closed_ is set, the waits
// stop early.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

namespace {

// Makes exactly n bytes, cutting or filling with spaces: Pad("abc", 5) adds two spaces, Pad("abc",
// 2) gives "ab".
std::string Pad(const std::string& s, size_t n) {
  return s.size() >= n ? s.substr(0, n) : s + std::string(n - s.size(), ' ');
}

constexpr unsigned char kIac = 255, kSb = 250, kSe = 240, kWill = 251, kWont = 252, kDo = 253, kDont = 254;

}  // namespace

int FreeLoopbackPort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick an unused port, which getsockname then reads back; closing the
  // socket frees it for the listener under test.
  a.sin_port = 0;
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

void DoorProcess::Start(const BbsTree& tree, int node, const std::map<std::string, std::string>& env) {
  int err[2];
  if (pipe(err) != 0) return;
  pid = fork();
  if (pid == 0) {
    dup2(err[1], 2);
    // Both original pipe ends are closed so that the door holds the write end only as its standard
    // error.
    close(err[0]);
    close(err[1]);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    if (chdir(tree.doorDir.c_str()) != 0) _exit(127);
    setenv("QUORIN", tree.root.c_str(), 1);
    setenv("DOOR_CONSOLE", "none", 1);
    // Set last, so a test can replace QUORIN or the default DOOR_CONSOLE of none.
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    std::string bin = std::string(GRAFFO_BINARY_DIR) + "/graffo";
    std::string arg = std::to_string(node);
    execl(bin.c_str(), "graffo", arg.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails; _exit leaves without running the exit handlers and stdio
    // flushes copied from the test process.
    _exit(127);
  }
  close(err[1]);
  stderrFd = err[0];
  // Non-blocking, so the read loops in Wait stop when the pipe is empty instead of hanging on a
  // quiet door.
  fcntl(stderrFd, F_SETFL, O_NONBLOCK);
}

// Drains standard error on each round, since a door that filled the pipe would block and never
// exit. The exit code is 128 plus the signal number after a death by signal, and -1 at the
// deadline; a timeout of 0 still checks once.
int DoorProcess::Wait(int timeoutMs) {
  int64_t end = NowMs() + timeoutMs;
  while (true) {
    char buf[4096];
    ssize_t n;
    while (stderrFd >= 0 && (n = read(stderrFd, buf, sizeof buf)) > 0)
      stderrText.append(buf, static_cast<size_t>(n));
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      // Picks up what the door wrote between the last drain and its exit.
      while (stderrFd >= 0 && (n = read(stderrFd, buf, sizeof buf)) > 0)
        stderrText.append(buf, static_cast<size_t>(n));
      pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (NowMs() >= end) return -1;
    usleep(2000);
  }
}

DoorProcess::~DoorProcess() {
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  if (stderrFd >= 0) close(stderrFd);
}

BbsTree::BbsTree(const std::string& tag) {
  std::string tmpl = "/tmp/graffo-e2e-" + tag + "-XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable, NUL-terminated copy.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  root = mkdtemp(buf.data());
  doorDir = root + "/door";
  fs::create_directories(doorDir);
}

BbsTree::~BbsTree() {
  std::error_code ec;
  fs::remove_all(root, ec);
}

void BbsTree::WriteNode(int node, const std::string& extraConfig, const std::string& extraDrop) {
  std::string config =
      "boardName = Test Board\nsysopName = The Sysop\n"
      "systemDir = " +
      root + "\ndataDir = " + root + "\nlogDir = " + root + "\nconfInfoDir = " + root +
      "\ncommDriver = 2\ncommPort = 1\nportSpeed = 38400\nparity = N\ndataBits = 8\n"
      "stopBits = 1\nscreen25 = true\nstatusColorA = 15\nstatusColorB = 1\n" +
      extraConfig;
  // The session's time is counted from the moment the BBS handed the caller over: now.
  const std::string clock = LocalClockNow();
  std::string drop =
      "userName = Sysop Sam\nuserLocation = Testville\ngraphicsMode = ANS\npageLength = 24\n"
      "timeLeftSeconds = 3600\ntimeBaseClock = " +
      clock + "\nstatusLineOn = true\nlanguage = 1\nnodeNumber = " + std::to_string(node) + "\n" + extraDrop;
  std::string error;
  std::string n = std::to_string(node);
  if (!WriteNodeConfigFile(root + "/CONFIG." + n, config, &error)) ADD_FAILURE() << error;
  if (!WriteDropFile(root + "/QUODOOR." + n, drop, &error)) ADD_FAILURE() << error;
}

std::string BbsTree::ReadDoorFile(const std::string& name) const {
  std::ifstream in(doorDir + "/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void BbsTree::WriteDoorFile(const std::string& name, const std::string& bytes) const {
  std::ofstream(doorDir + "/" + name, std::ios::binary) << bytes;
}

Caller::Caller(bool utf8) {
  vt_ = vterm_new(25, 80);
  vterm_set_utf8(vt_, utf8 ? 1 : 0);
  // The emulator's own replies, such as a cursor position report, go back over the line as if the
  // user's terminal had sent them. Before a connection there is nowhere to send them, so they are
  // dropped.
  vterm_output_set_callback(
      vt_,
      [](const char* s, size_t len, void* user) {
        auto* caller = static_cast<Caller*>(user);
        if (caller->fd_ >= 0) caller->Send(std::string(s, len));
      },
      this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
}

Caller::~Caller() {
  if (fd_ >= 0) close(fd_);
  vterm_free(vt_);
}

// Retries with a fresh socket every 5 ms, so the listener may still be starting. The socket turns
// non-blocking only after connect has succeeded.
bool Caller::ConnectTelnet(int port, int timeoutMs) {
  int64_t end = NowMs() + timeoutMs;
  while (NowMs() < end) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      fd_ = s;
      telnet_ = true;
      fcntl(fd_, F_SETFL, O_NONBLOCK);
      return true;
    }
    close(s);
    usleep(5000);
  }
  return false;
}

bool Caller::OpenPty(const std::string& path, int timeoutMs) {
  int64_t end = NowMs() + timeoutMs;
  while (NowMs() < end) {
    // The path may not exist yet, hence the retries. O_NOCTTY keeps the pty from becoming the
    // test's controlling terminal.
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
      termios t{};
      if (tcgetattr(fd, &t) == 0) {
        // Raw mode stops the tty layer from echoing, buffering lines or translating CR and LF, so
        // bytes pass unchanged.
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
      }
      fd_ = fd;
      return true;
    }
    usleep(5000);
  }
  return false;
}

void Caller::Adopt(int fd, bool telnet) {
  fd_ = fd;
  telnet_ = telnet;
  fcntl(fd_, F_SETFL, O_NONBLOCK);
}

// On telnet a data byte 255 is doubled, as the protocol requires, so "A" followed by 255 goes out
// as three bytes. A full line is retried for up to two seconds; whatever is left after that is
// dropped.
void Caller::Send(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    out += c;
    if (telnet_ && static_cast<unsigned char>(c) == kIac) out += c;
  }
  size_t done = 0;
  int64_t end = NowMs() + 2000;
  while (done < out.size() && NowMs() < end) {
    ssize_t n = write(fd_, out.data() + done, out.size() - done);
    if (n > 0)
      done += static_cast<size_t>(n);
    else if (n < 0 && errno != EAGAIN)
      break;
    else
      usleep(1000);
  }
}

void Caller::Hangup() {
  if (fd_ >= 0) close(fd_);
  // With fd_ at -1 neither the destructor nor the reply callback touches the closed descriptor.
  fd_ = -1;
  closed_ = true;
}

// Strips telnet commands and passes on the data. iacState_ survives between calls, so a sequence
// split across two reads is still recognised. For 255 251 1 65 the state goes 1, 2, 0 and only "A"
// comes through; 255 255 yields one byte 255. Negotiations are discarded unanswered.
void Caller::Feed(const char* data, size_t n) {
  std::string plain;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(data[i]);
    if (!telnet_) {
      plain += static_cast<char>(c);
      continue;
    }
    switch (iacState_) {
      case 0:
        if (c == kIac)
          iacState_ = 1;
        else
          plain += static_cast<char>(c);
        break;
      case 1:  // after IAC
        if (c == kIac) {
          plain += static_cast<char>(c);
          iacState_ = 0;
        } else if (c == kWill || c == kWont || c == kDo || c == kDont) {
          iacState_ = 2;
        } else if (c == kSb) {
          iacState_ = 3;
        } else {
          iacState_ = 0;
        }
        break;
      case 2:  // the option byte of a negotiation
        iacState_ = 0;
        break;
      case 3:  // inside a subnegotiation
        if (c == kIac) iacState_ = 4;
        break;
      // Only IAC SE ends the subnegotiation; another byte after IAC, a doubled 255 included, stays
      // inside it.
      case 4:
        iacState_ = (c == kSe) ? 0 : 3;
        break;
    }
  }
  received_ += plain;
  vterm_input_write(vt_, plain.data(), plain.size());
}

// Runs for the full time even when data arrives, unless the line closes. Pump(0) takes what is
// ready now.
void Caller::Pump(int ms) {
  int64_t end = NowMs() + ms;
  while (!closed_) {
    int64_t left = end - NowMs();
    // A negative timeout would make poll wait forever.
    if (left < 0) left = 0;
    pollfd p{fd_, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left));
    if (r > 0) {
      char buf[8192];
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n > 0) {
        Feed(buf, static_cast<size_t>(n));
        continue;
      }
      if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        closed_ = true;
        break;
      }
    }
    if (NowMs() >= end) break;
  }
}

// The screen is checked before closed_, so text that arrived just before a hang-up still counts.
// Each row ends in a newline, so text wrapped over two rows does not match.
bool Caller::WaitForText(const std::string& text, int timeoutMs) {
  int64_t end = NowMs() + timeoutMs;
  while (true) {
    if (Screen().find(text) != std::string::npos) return true;
    if (closed_ || NowMs() >= end) return false;
    Pump(20);
  }
}

// Searches the received data rather than the screen, so it finds text that has since been cleared
// or scrolled away, and also matches an earlier occurrence at once.
bool Caller::WaitForBytes(const std::string& bytes, int timeoutMs) {
  int64_t end = NowMs() + timeoutMs;
  while (true) {
    if (received_.find(bytes) != std::string::npos) return true;
    if (closed_ || NowMs() >= end) return false;
    Pump(20);
  }
}

bool Caller::WaitForCursor(int row, int column, int timeoutMs) {
  int64_t end = NowMs() + timeoutMs;
  while (true) {
    if (CursorRow() == row && CursorColumn() == column) return true;
    if (closed_ || NowMs() >= end) return false;
    Pump(20);
  }
}

// Rows count from 1. One character stands for each cell, with '?' for non-ASCII, so string index 6
// is column 7.
std::string Caller::Row(int row) const {
  std::string s;
  for (int col = 0; col < 80; ++col) {
    VTermScreenCell cell;
    VTermPos pos{row - 1, col};
    vterm_screen_get_cell(screen_, pos, &cell);
    uint32_t ch = cell.chars[0];
    s += (ch == 0) ? ' ' : (ch < 128 ? static_cast<char>(ch) : '?');
  }
  return s;
}

std::string Caller::RowUtf8(int row) const {
  std::string s;
  std::string ascii = Row(row);
  for (int col = 0; col < 80; ++col) {
    // A '?' may be a real question mark or Row's substitute, so the cell is read again. Multi-byte
    // characters mean that byte offsets in the result no longer equal columns.
    if (ascii[static_cast<size_t>(col)] != '?') {
      s += ascii[static_cast<size_t>(col)];
      continue;
    }
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col}, &cell);
    AppendUtf8(s, cell.chars[0]);
  }
  return s;
}

std::string Caller::Screen() const {
  std::string s;
  for (int r = 1; r <= 25; ++r) s += Row(r) + "\n";
  return s;
}

int Caller::CursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int Caller::CursorColumn() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

// Tag and alias have fixed widths: 2 + 58 + 1 + 16 makes 77 characters, or 85 with two
// four-character colour codes such as @X0B.
std::string StoredLine(const std::string& tagColour, const std::string& tag, const std::string& nameColour,
                       const std::string& alias) {
  return "  " + tagColour + Pad(tag, 58) + " " + nameColour + Pad(alias, 16);
}

// The door must already be at its tag prompt, as the first Send does not wait. Each later key
// waits for its prompt, and stepMs applies to each of the four waits separately. The colour keys
// are sent without Return.
bool EnterTag(Caller& caller, const std::string& tag, const std::string& alias, char tagKey, char nameKey,
              int stepMs) {
  caller.Send(tag + "\r");
  if (!caller.WaitForText("Choose Your Alias (Return=Handle) >:", stepMs)) return false;
  caller.Send(alias + "\r");
  if (!caller.WaitForText("Choose Tag Color >:", stepMs)) return false;
  caller.Send(std::string(1, tagKey));
  if (!caller.WaitForText("Choose Handle Color >:", stepMs)) return false;
  caller.Send(std::string(1, nameKey));
  return caller.WaitForBytes("done!", stepMs);
}
