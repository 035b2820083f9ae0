// The tty front end feeding the BIOS keyboard buffer: keys typed faster than the door reads them
// (a text pasted into the sysop's terminal) wait in the terminal until the buffer has room.
#include <gtest/gtest.h>

#include <string>

#include "host/tty/console_tty.h"
#include "platform/keyboard/keyboard.h"
#include "pty_pair.h"

namespace {

class TtyKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    KeyboardClear();
    ASSERT_TRUE(pty_.Open(25, 80));
    std::string error;
    ASSERT_TRUE(TtyConsoleOpen(pty_.slavePath.c_str(), "xterm", &error)) << error;
    pty_.Drain(10);
  }
  void TearDown() override {
    TtyConsoleClose();
    pty_.Close();
    KeyboardClear();
  }
  // Polls as the door's service loop does, also when the descriptor is quiet: curses may hold keys
  // it has read already. Stops when a few polls in a row bring nothing.
  void Poll() {
    pollfd p = {TtyConsoleFd(), POLLIN, 0};
    poll(&p, 1, 100);
    for (int quiet = 0; quiet < 3;) {
      int before = KeyboardBuffer.count;
      TtyConsolePoll();
      if (KeyboardBuffer.count == before) {
        ++quiet;
        poll(&p, 1, 20);
      } else {
        quiet = 0;
      }
    }
  }
  // Reads one key from the buffer as the kit does: a character, or "<scan>" for an extended key.
  static std::string Take() {
    uint8_t c = ReadKey();
    if (c != 0) return std::string(1, static_cast<char>(c));
    return "<" + std::to_string(ReadKey()) + ">";
  }
  PtyPair pty_;
};

TEST_F(TtyKeys, PasteLongerThanTheBufferArrivesWhole) {
  std::string pasted;
  for (int i = 0; i < 150; ++i) pasted += static_cast<char>('a' + i % 26);
  pty_.Type(pasted);
  std::string got;
  for (int round = 0; round < 40 && got.size() < pasted.size(); ++round) {
    Poll();
    EXPECT_LE(KeyboardBuffer.count, kKeyboardBufferSize);
    // The door reads a few keys between polls.
    for (int i = 0; i < 10 && KeyboardBuffer.count > 0; ++i) got += Take();
  }
  EXPECT_EQ(got, pasted);
}

TEST_F(TtyKeys, AltPairAtTheLastPlaceWaitsWhole) {
  for (int i = 0; i < kKeyboardBufferSize - 1; ++i) KeyboardPushChar('x');
  pty_.Type("\x1bq");  // Alt-Q
  Poll();
  // One place left: the Esc goes back rather than being split from its letter.
  EXPECT_EQ(KeyboardBuffer.count, kKeyboardBufferSize - 1);
  Take();
  Take();
  Poll();
  std::string rest;
  while (KeyboardBuffer.count > 0 || KeyboardBuffer.pendingScan >= 0) rest += Take();
  EXPECT_EQ(rest, std::string(kKeyboardBufferSize - 3, 'x') + "<16>");
}

}  // namespace
