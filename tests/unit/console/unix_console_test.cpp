// The attachable console in-process: a test client on the Unix socket reads the screen as the
// video model holds it and types keys that the door's read-key returns; plus the socket's rules
// (mode, stale and live sockets) and clients that misbehave.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "host/console/protocol.h"
#include "host/console/unix.h"
#include "platform/keyboard/keyboard.h"
#include "platform/service.h"
#include "platform/video/video.h"
#include "tests/support/other_user.h"
#include "tests/support/support.h"

namespace {

// Returns a connected descriptor that the caller closes, or -1. The kernel queues the connection
// at the listening socket, so this succeeds before the door has accepted it, which lets one thread
// play both sides.
int Dial(const std::string& path) {
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  // The address starts zeroed and the copy stops one byte short, so the path always ends in a NUL;
  // a longer path would be cut.
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Owns its descriptor. Received bytes stay in the buffer between calls, because one read may bring
// part of a frame or several at once.
class TestClient {
 public:
  explicit TestClient(const std::string& path) : fd_(Dial(path)) {}
  ~TestClient() { Close(); }
  bool Connected() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    // Marks the descriptor as closed, so the destructor does nothing after a test has closed the
    // client itself.
    fd_ = -1;
  }
  void SendRaw(const std::string& bytes) {
    // With MSG_NOSIGNAL, a connection the door has dropped shows up as a failed send instead of a
    // SIGPIPE that ends the test program.
    ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  void SendKeys(const std::string& pairs) {
    std::string frame;
    AppendFrame(frame, kFrameKeys, pairs.data(), static_cast<int>(pairs.size()));
    SendRaw(frame);
  }
  void RequestSnapshot() {
    std::string frame;
    AppendFrame(frame, kFrameSnapshotRequest, nullptr, 0);
    SendRaw(frame);
  }
  // The next snapshot, serving the door between reads (the door and the client share a thread).
  bool NextSnapshot(ScreenImage* image, int attempts = 50) {
    // Each attempt takes a buffered frame or waits up to 20 ms for more bytes, so the default 50
    // attempts give up after about a second of silence.
    for (int i = 0; i < attempts; ++i) {
      uint8_t type;
      std::string payload;
      if (TakeFrame(buffer_, &type, &payload) == 1) {
        if (type != kFrameSnapshot) continue;
        return DecodeSnapshot(reinterpret_cast<const uint8_t*>(payload.data()),
                              static_cast<int>(payload.size()), image);
      }
      // Poll comes before flush, so that a new client or a request is taken in first and answered
      // in the same round.
      ServicePoll();
      ServiceFlush();
      pollfd p = {fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char chunk[65536];
      ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
      // Zero means the door has closed the connection, so no snapshot can follow.
      if (n <= 0) return false;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
    return false;
  }
  // Reads everything that arrives until the door has been quiet; the newest snapshot wins.
  bool LatestSnapshot(ScreenImage* image) {
    // Five attempts of 20 ms without a snapshot, about 100 ms, count as quiet. Each snapshot
    // overwrites the image, so the last one stays.
    bool got = false;
    while (NextSnapshot(image, 5)) got = true;
    return got;
  }

 private:
  int fd_;
  std::string buffer_;
};

std::string RowOf(const ScreenImage& image, int row) {
  std::string s;
  for (int x = 0; x < kScreenColumns; ++x) {
    // Characters are compared as code page bytes, without conversion to UTF-8.
    char c = static_cast<char>(image.cells[(row * kScreenColumns + x) * 2]);
    s += c == 0 ? ' ' : c;  // a blanked screen's cells are zero
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

class UnixConsole : public TempDirTest {
 protected:
  void SetUp() override {
    path_ = dir().File("console.sock");
    std::string error;
    ConsoleFallback fallback = kConsoleNoFallback;
    ASSERT_TRUE(StartUnixConsole(path_, &error, &fallback)) << error;  // with its service hooks
  }
  void TearDown() override {
    UnixConsoleClose();
    ClearServices();
  }
  std::string path_;
};

TEST_F(UnixConsole, ClientSeesTheScreenAndTypesAnExtendedKey) {
  CrtGotoXY(7, 1);
  CrtWrite("Sysop Sam");
  TestClient client(path_);
  ASSERT_TRUE(client.Connected());
  ScreenImage image;
  ASSERT_TRUE(client.NextSnapshot(&image));
  EXPECT_EQ(image.rows, 25);
  EXPECT_EQ(RowOf(image, 0), "      Sysop Sam");
  // CrtGotoXY counts from one, the image from zero: the text starts at index 6 and its nine
  // characters leave the cursor at 6 + 9 = 15.
  EXPECT_EQ(image.cursorColumn, 15);
  EXPECT_EQ(image.cursorRow, 0);
  EXPECT_EQ(image.cells[(0 * 80 + 6) * 2 + 1], ConsoleState.textAttr);

  // F10, a pair that is no key (dropped), then an ordinary key.
  const char keys[] = {0, 68, 0, 0, 'a', 30};
  // The length is given because the pairs contain zero bytes, which would end a plain C string.
  client.SendKeys(std::string(keys, sizeof keys));
  pollfd p = {UnixConsoleFd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 1000), 1) << "the idle descriptor wakes for a key";
  ASSERT_TRUE(KeyPressed());
  // An extended key takes two reads, 0 and then its scan code. An ordinary key gives only its
  // character, so the 30 sent with 'a' never comes out.
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(ReadKey(), 68);
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_FALSE(KeyPressed());
}

TEST_F(UnixConsole, KeysBeyondTheBufferWaitTheirTurn) {
  KeyboardClear();
  TestClient client(path_);
  ASSERT_TRUE(client.Connected());
  std::string pasted, pairs;
  for (int i = 0; i < 3 * kKeyboardBufferSize; ++i) {
    char c = static_cast<char>('a' + i % 26);
    pasted += c;
    pairs += c;
    // A zero scan code is fine beside a character; only a pair of two zeros is no key.
    pairs += '\0';
  }
  client.SendKeys(pairs);
  pollfd p = {UnixConsoleFd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 1000), 1);
  std::string got;
  // Each key read makes room for another from the socket. The bound of 1000 rounds turns a lost
  // key into a failure instead of an endless loop.
  for (int i = 0; i < 1000 && got.size() < pasted.size(); ++i) {
    if (!KeyPressed()) continue;
    EXPECT_LE(KeyboardBuffer.count, kKeyboardBufferSize);
    got += static_cast<char>(ReadKey());
  }
  EXPECT_EQ(got, pasted);
  KeyboardClear();
}

// Keys the console holds back for want of room are input the sleep decision must see: once the
// buffer is read empty, they still wait.
TEST_F(UnixConsole, KeysHeldBackKeepTheSleepAwake) {
  KeyboardClear();
  TestClient client(path_);
  ASSERT_TRUE(client.Connected());
  std::string pairs;
  for (int i = 0; i < 2 * kKeyboardBufferSize; ++i) pairs += std::string{'k', '\0'};
  client.SendKeys(pairs);
  pollfd p = {UnixConsoleFd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 1000), 1);
  for (int i = 0; i < 1000 && KeyboardBuffer.count < kKeyboardBufferSize; ++i) KeyPressed();
  ASSERT_EQ(KeyboardBuffer.count, kKeyboardBufferSize);
  while (KeyboardBuffer.count > 0) ReadKey();
  EXPECT_TRUE(ServiceInputWaiting(false));
  KeyboardClear();
}

TEST_F(UnixConsole, ChangesAndRequestsBringSnapshots) {
  TestClient client(path_);
  ScreenImage image;
  ASSERT_TRUE(client.NextSnapshot(&image));
  EXPECT_EQ(RowOf(image, 3), "");

  CrtGotoXY(1, 4);
  CrtWrite("second line");
  VideoState.cursorHidden = true;
  // Reads until quiet, so that no snapshot of these changes is left over to upset the check for
  // silence below.
  ASSERT_TRUE(client.LatestSnapshot(&image));
  EXPECT_EQ(RowOf(image, 3), "second line");
  EXPECT_FALSE(image.cursorVisible);
  EXPECT_FALSE(client.NextSnapshot(&image, 3)) << "no change, no snapshot";

  client.RequestSnapshot();
  ASSERT_TRUE(client.NextSnapshot(&image)) << "an explicit request is answered";
  EXPECT_EQ(RowOf(image, 3), "second line");

  // The blanker's black screen and a tone reach the client too.
  VideoState.refreshOn = false;
  SpeakerTone(800);
  ASSERT_TRUE(client.LatestSnapshot(&image));
  // The text was not erased; the row is empty only because refresh is off.
  EXPECT_EQ(RowOf(image, 3), "");
  EXPECT_FALSE(image.refreshOn);
  EXPECT_EQ(image.toneCount, VideoState.toneCount);
}

TEST_F(UnixConsole, SocketIsTheSysopsAloneAndRemovedAtClose) {
  struct stat st;
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  // The mask removes the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  UnixConsoleClose();
  EXPECT_NE(stat(path_.c_str(), &st), 0);
}

TEST_F(UnixConsole, StaleSocketIsReplacedLiveOneAndOtherFilesAreNot) {
  std::string error;
  EXPECT_FALSE(UnixConsoleOpen(path_, &error)) << "already open";

  // A second door on the same path while this one listens.
  std::string other = dir().File("other.sock");
  // A bare listening socket plays the other door. It never accepts, since being able to connect is
  // enough to show that the path is in use.
  int live = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, other.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(live, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(live, 1), 0);
  // Closed first, because an open console refuses any second open, as checked above, and that
  // would hide the reason tested here.
  UnixConsoleClose();
  bool busy = false;
  EXPECT_FALSE(UnixConsoleOpen(other, &error, &busy));
  EXPECT_NE(error.find("in use"), std::string::npos) << error;
  EXPECT_TRUE(busy) << "another door serves it: this one can go on without";
  // The same socket file without a listener: what a killed door leaves.
  close(live);
  // Closing a Unix socket leaves its file behind, but connecting to it is now refused, which tells
  // a stale socket from a live one.
  EXPECT_TRUE(UnixConsoleOpen(other, &error)) << error;
  UnixConsoleClose();

  std::string plain = dir().File("notes.txt");
  WriteFileBytes(plain, "keep me");
  EXPECT_FALSE(UnixConsoleOpen(plain, &error, &busy));
  EXPECT_FALSE(busy) << "a file in the way is the sysop's to move";
  EXPECT_EQ(ReadFileBytes(plain), "keep me");
  // A name of 120 characters does not fit in a socket address, which holds 108 bytes on Linux.
  EXPECT_FALSE(UnixConsoleOpen(dir().File(std::string(120, 'x')), &error));
  // The refusals above must not keep the console from opening again.
  EXPECT_TRUE(UnixConsoleOpen(path_, &error)) << error;
}

TEST_F(UnixConsole, BrokenOrVanishedClientsAreDroppedWithoutHarm) {
  TestClient broken(path_);
  TestClient gone(path_);
  TestClient good(path_);
  // One poll accepts all the waiting clients, not just the first.
  ServicePoll();
  EXPECT_EQ(UnixConsoleClientCount(), 3);

  // A frame header announcing more than any frame may hold.
  broken.SendRaw(std::string("K\xff\xff", 3));
  gone.Close();
  // Gives the flush something to send, so it also meets the client that has gone.
  CrtWrite("still here");
  for (int i = 0; i < 5; ++i) {
    ServicePoll();
    ServiceFlush();
  }
  EXPECT_EQ(UnixConsoleClientCount(), 1);
  ScreenImage image;
  ASSERT_TRUE(good.LatestSnapshot(&image));
  EXPECT_EQ(RowOf(image, 0), "still here");
}

TEST_F(UnixConsole, FifthClientIsTurnedAway) {
  TestClient a(path_), b(path_), c(path_), d(path_);
  ServicePoll();
  // Connecting still works for a client too many, as the kernel queues it; the door turns it away
  // at its next poll.
  int fifth = Dial(path_);
  ASSERT_GE(fifth, 0);
  ServicePoll();
  EXPECT_EQ(UnixConsoleClientCount(), kMaxConsoleClients);
  pollfd p = {fifth, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 1000), 1);
  char byte;
  // Zero bytes is the end of the stream: the client gets no snapshot before the close.
  EXPECT_EQ(recv(fifth, &byte, 1, 0), 0) << "closed at once";
  close(fifth);
}

TEST_F(UnixConsole, SlowClientNeverStallsTheDoorAndGetsTheNewestScreen) {
  TestClient slow(path_);
  ServicePoll();
  // Far more screens than the socket can buffer, while the client reads nothing.
  for (int i = 0; i < 3000; ++i) {
    CrtGotoXY(1, 1);
    CrtWrite("screen " + std::to_string(i) + "   ");
    // Has to return even when the client's socket is full. Nobody reads in this loop, so a
    // blocking send would hang the test.
    ServiceFlush();
  }
  ScreenImage image;
  ASSERT_TRUE(slow.LatestSnapshot(&image));
  // Screens the client was too slow for may be skipped, but the last one written has to arrive.
  EXPECT_EQ(RowOf(image, 0), "screen 2999");
  EXPECT_EQ(UnixConsoleClientCount(), 1);
}

// Bodies of the other user's programs. ConnectAndWaitForClose reports 0 when the door closes the
// connection without a byte; ServeConsole listens at the path, as a program that took the name would.
int ConnectAndWaitForClose(const std::string& path, int readyFd) {
  const int fd = Dial(path);
  if (fd < 0) return 1;
  if (write(readyFd, "c", 1) != 1) return 3;
  pollfd p = {fd, POLLIN, 0};
  if (poll(&p, 1, 10000) != 1) return 2;
  char byte;
  return recv(fd, &byte, 1, 0) == 0 ? 0 : 4;
}

int ServeConsole(const std::string& path, int readyFd) {
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0) return 1;
  chmod(path.c_str(), 0777);
  if (write(readyFd, "s", 1) != 1) return 3;
  for (;;) pause();
}

// A socket opened to everyone (its mode changed) still serves no other user: the door closes the
// connection at once, before the first screen.
TEST_F(UnixConsole, AnotherUsersClientGetsNothing) {
  if (!OtherUserAvailable()) GTEST_SKIP() << kNoOtherUser;
  ShareFolder(dir().path());
  ASSERT_EQ(chmod(path_.c_str(), 0777), 0);
  OtherUserProcess stranger;
  ASSERT_TRUE(stranger.Start(ConnectAndWaitForClose, path_)) << stranger.exitCode();
  ServicePoll();
  ServiceFlush();
  EXPECT_EQ(stranger.Wait(), 0);
  EXPECT_EQ(UnixConsoleClientCount(), 0);
}

// Another user took the socket's name in a shared folder: graffo-console does not attach to it.
TEST_F(UnixConsole, TheClientRefusesAServerOfAnotherUser) {
  if (!OtherUserAvailable()) GTEST_SKIP() << kNoOtherUser;
  ShareFolder(dir().path(), true);
  const std::string taken = dir().File("taken.sock");
  OtherUserProcess stranger;
  ASSERT_TRUE(stranger.Start(ServeConsole, taken)) << stranger.exitCode();
  const ProcessResult r = RunProcess({BuiltProgram("graffo-console"), taken}, {"TERM=xterm"}, "", 10000);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.stderrText,
            "graffo-console: " + taken +
                " is served by another user (uid 65534), not by a door of yours; not attaching\n");
}

}  // namespace
