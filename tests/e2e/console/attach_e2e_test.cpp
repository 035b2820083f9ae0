// The real graffo on a local node with DOOR_CONSOLE=unix:PATH: a test client attaches to the socket,
// reads the status rows and the wall from the snapshots, and runs the whole tag entry by typed keys.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "host/console/protocol.h"
#include "tests/e2e/console/local_node.h"

namespace {

constexpr int kStartMs = 10000;
constexpr int kStepMs = 5000;

class Sysop {
 public:
  ~Sysop() {
    if (fd_ >= 0) close(fd_);
  }
  bool Attach(const std::string& path, int timeoutMs) {
    int64_t end = NowMs() + timeoutMs;
    while (NowMs() < end) {
      sockaddr_un addr = {};
      addr.sun_family = AF_UNIX;
      std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
      int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        fd_ = fd;
        return true;
      }
      close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  void Type(const std::string& pairs) {
    std::string frame;
    AppendFrame(frame, kFrameKeys, pairs.data(), static_cast<int>(pairs.size()));
    ASSERT_EQ(send(fd_, frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.size()));
  }
  void TypeText(const std::string& text) {
    std::string pairs;
    for (char c : text) {
      pairs.push_back(c);
      pairs.push_back(0);
    }
    Type(pairs);
  }
  // Reads snapshots until the 0-based row (any row when negative) contains text; false after
  // timeoutMs or when the door closed.
  bool WaitForText(int row, const std::string& text, int timeoutMs) {
    int64_t end = NowMs() + timeoutMs;
    while (NowMs() < end) {
      if (Shows(row, text)) return true;
      if (!Pump(end - NowMs())) return Shows(row, text);
    }
    return false;
  }
  bool Shows(int row, const std::string& text) const {
    return row < 0 ? Screen().find(text) != std::string::npos : Row(row).find(text) != std::string::npos;
  }
  // Reads until the door closes the socket.
  bool WaitForClose(int timeoutMs) {
    int64_t end = NowMs() + timeoutMs;
    while (NowMs() < end)
      if (!Pump(end - NowMs())) return true;
    return false;
  }
  std::string Row(int row) const {
    if (!have_) return "";
    std::string s;
    for (int x = 0; x < kScreenColumns; ++x) {
      char c = static_cast<char>(image_.cells[(row * kScreenColumns + x) * 2]);
      s += c == 0 ? ' ' : c;
    }
    return s;
  }
  std::string Screen() const {
    std::string s;
    for (int y = 0; have_ && y < image_.rows; ++y) s += Row(y) + "\n";
    return s;
  }
  const ScreenImage& Image() const { return image_; }

 private:
  // One read; false when the socket is closed.
  bool Pump(int64_t ms) {
    pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(ms > 100 ? 100 : (ms < 0 ? 0 : ms))) <= 0) return true;
    char chunk[65536];
    ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<size_t>(n));
    uint8_t type;
    std::string payload;
    while (TakeFrame(buffer_, &type, &payload) == 1)
      if (type == kFrameSnapshot && DecodeSnapshot(reinterpret_cast<const uint8_t*>(payload.data()),
                                                   static_cast<int>(payload.size()), &image_))
        have_ = true;
    return true;
  }
  int fd_ = -1;
  std::string buffer_;
  ScreenImage image_{};
  bool have_ = false;
};

TEST(AttachableConsoleE2e, SysopSeesTheStatusRowsAndTypesTheTag) {
  LocalNode node;
  std::string path = node.root + "/console.sock";
  DoorRun door;
  door.Start(node, {{"DOOR_CONSOLE", "unix:" + path}});
  Sysop sysop;
  ASSERT_TRUE(sysop.Attach(path, kStartMs));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ASSERT_TRUE(sysop.WaitForText(12, ">:", kStartMs)) << sysop.Screen();
  std::string status = sysop.Row(0);
  EXPECT_EQ(status.substr(0, 6), " User:");
  EXPECT_EQ(status.substr(6, 9), "Sysop Sam") << status;
  EXPECT_EQ(status.substr(71, 9), "[Ascqf-] ") << status;
  EXPECT_EQ(sysop.Row(1).substr(0, 19), " Location:Testville");
  // The status rows are drawn in the status colour, white on blue.
  EXPECT_EQ(sysop.Image().cells[1], 0x1F);

  // A cursor key is an extended key the tag entry passes over; nothing of it may be echoed.
  sysop.Type(std::string("\0\x48", 2));
  sysop.TypeText("hi");
  ASSERT_TRUE(sysop.WaitForText(12, ">: hi", kStepMs)) << sysop.Screen();
  EXPECT_EQ(sysop.Row(12).substr(0, 8), "  >: hi ") << sysop.Screen();
  sysop.TypeText("\r");
  ASSERT_TRUE(sysop.WaitForText(-1, "Return=Handle", kStepMs)) << sysop.Screen();
  sysop.TypeText("\r");
  ASSERT_TRUE(sysop.WaitForText(-1, "Choose Tag Color", kStepMs)) << sysop.Screen();
  sysop.TypeText("1");
  ASSERT_TRUE(sysop.WaitForText(-1, "Choose Handle Color", kStepMs)) << sysop.Screen();
  sysop.TypeText("2");
  ASSERT_TRUE(sysop.WaitForClose(kStepMs));
  EXPECT_EQ(door.Wait(kStepMs), 0);
  EXPECT_NE(sysop.Screen().find("Processing..........done!"), std::string::npos) << sysop.Screen();
  EXPECT_NE(node.ReadDoorFile("graffo.dat").find("@X04hi"), std::string::npos);
  EXPECT_NE(stat(path.c_str(), &st), 0) << "the socket is removed at exit";
}

}  // namespace

namespace {

TEST(AttachableConsoleE2e, SysopExitKeyEndsTheDoorWithTheClosingLines) {
  LocalNode node;
  std::string path = node.root + "/console.sock";
  DoorRun door;
  door.Start(node, {{"DOOR_CONSOLE", "unix:" + path}});
  Sysop sysop;
  ASSERT_TRUE(sysop.Attach(path, kStartMs));
  ASSERT_TRUE(sysop.WaitForText(12, ">:", kStartMs)) << sysop.Screen();
  sysop.Type(std::string("\0\x2d", 2));  // Alt-X
  ASSERT_TRUE(sysop.WaitForClose(kStepMs)) << sysop.Screen();
  EXPECT_EQ(door.Wait(kStepMs), 100);
  // The last snapshot before the socket closed shows what EndSession left on the local screen.
  EXPECT_NE(sysop.Screen().find("Sysop exit."), std::string::npos) << sysop.Screen();
  EXPECT_EQ(node.ReadDoorFile("graffo.dat"), "");
}

}  // namespace
