// Terminal keys to PC keys: the decoder's own rules on curses key codes, and the whole path from the
// bytes a terminal sends, through curses on a pseudo-terminal, to character and scan code pairs.
#define NCURSES_WIDECHAR 1
#include "host/tty/key_decode.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/tty/console_tty.h"
#include "pty_pair.h"

namespace {

// The whole vector is decoded as one batch, which matters for Esc: its meaning depends on whether
// another key follows in the same call. Results are limited to 64 keys.
std::vector<PcKey> Decode(const std::vector<TermKey>& keys) {
  PcKey out[64];
  int n = DecodeTermKeys(keys.data(), static_cast<int>(keys.size()), out, 64);
  return std::vector<PcKey>(out, out + n);
}

// Comparing this text instead of the structs makes a failure print the pairs themselves, such as
// (0,45) for Alt-X.
std::string Show(const std::vector<PcKey>& keys) {
  std::string s;
  for (const PcKey& k : keys) s += "(" + std::to_string(k.character) + "," + std::to_string(k.scanCode) + ")";
  return s;
}

// The flag keeps characters and curses key codes apart, since their numbers overlap: KEY_DOWN is
// 258, which is also the code point U+0102.
TermKey Ch(int c) {
  return TermKey{false, c};
}
TermKey Code(int c) {
  return TermKey{true, c};
}

struct CodeCase {
  const char* name;
  std::vector<TermKey> in;
  std::vector<PcKey> out;
};

// Character 0 marks a key known only by its scan code. Function keys shift by group: F13 to F22
// give 84 to 93, F25 to F34 give 94 to 103 and F49 to F58 give 104 to 113, so Esc with F10 and a
// direct F58 both end at 113. A dropped key must not disturb the next one, hence the 'z' after the
// untypable entries.
TEST(KeyDecode, CursesCodesAndCharacters) {
  const CodeCase cases[] = {
      {"letter keeps its key's scan code", {Ch('q')}, {{'q', 16}}},
      {"Esc then letter is Alt", {Ch(27), Ch('x')}, {{0, 45}}},
      {"Esc then upper-case letter is Alt too", {Ch(27), Ch('Q')}, {{0, 16}}},
      {"Esc then digit is Alt-digit", {Ch(27), Ch('9'), Ch(27), Ch('0')}, {{0, 128}, {0, 129}}},
      {"Esc then F-key is Alt-F", {Ch(27), Code(KEY_F(10))}, {{0, 113}}},
      {"lone Esc at the end of a batch", {Ch('a'), Ch(27)}, {{'a', 30}, {27, 1}}},
      {"Esc Esc is two Escs", {Ch(27), Ch(27)}, {{27, 1}, {27, 1}}},
      {"Esc then punctuation is Esc and the character", {Ch(27), Ch('.')}, {{27, 1}, {'.', 0}}},
      {"xterm's shifted, ctrl and alt F numbers",
       {Code(KEY_F(13)), Code(KEY_F(22)), Code(KEY_F(25)), Code(KEY_F(34)), Code(KEY_F(49)), Code(KEY_F(58))},
       {{0, 84}, {0, 93}, {0, 94}, {0, 103}, {0, 104}, {0, 113}}},
      {"keypad keys",
       {Code(KEY_HOME), Code(KEY_END), Code(KEY_PPAGE), Code(KEY_NPAGE), Code(KEY_IC), Code(KEY_DC)},
       {{0, 71}, {0, 79}, {0, 73}, {0, 81}, {0, 82}, {0, 83}}},
      {"Enter, Backspace and Tab",
       {Code(KEY_ENTER), Code(KEY_BACKSPACE), Ch(10), Ch(127), Ch(9)},
       {{13, 28}, {8, 14}, {13, 28}, {8, 14}, {9, 15}}},
      {"control characters pass as themselves", {Ch(3), Ch(26)}, {{3, 0}, {26, 0}}},
      {"Unicode typed as its code page 437 byte", {Ch(0x00E9), Ch(0x2593)}, {{0x82, 0}, {0xB2, 0}}},
      {"what the PC cannot type is dropped", {Ch(0x20AC), Ch(0), Code(KEY_MOUSE), Ch('z')}, {{'z', 44}}},
  };
  for (const CodeCase& c : cases) {
    std::vector<PcKey> got = Decode(c.in);
    EXPECT_EQ(Show(got), Show(c.out)) << c.name;
  }
}

// Ten keys go in but only four places exist, so the returned count must stop at 4.
TEST(KeyDecode, OutputIsBounded) {
  std::vector<TermKey> keys(10, Ch('a'));
  PcKey out[4];
  EXPECT_EQ(DecodeTermKeys(keys.data(), 10, out, 4), 4);
}

// The same bytes must decode alike whatever the terminal description knows: xterm's has the
// modified function keys, screen's lacks them and they come from the extra definitions.
class TerminalKeys : public ::testing::TestWithParam<const char*> {
 protected:
  // The console opens the slave end by its path and the test plays the terminal at the other end.
  // A failed assertion here skips the test body, but TearDown still runs.
  void SetUp() override {
    ASSERT_TRUE(pty_.Open(25, 80));
    std::string error;
    ASSERT_TRUE(TtyConsoleOpen(pty_.slavePath.c_str(), GetParam(), &error)) << error;
    pty_.Drain(10);
  }
  // The console closes first, while its terminal still exists.
  void TearDown() override {
    TtyConsoleClose();
    pty_.Close();
  }
  // The bytes are typed in one go and the wait ends as soon as input shows, or after a second. A
  // single read follows, so a whole escape sequence has to be decoded from that read.
  std::vector<PcKey> Press(const std::string& bytes) {
    pty_.Type(bytes);
    pollfd p = {TtyConsoleFd(), POLLIN, 0};
    poll(&p, 1, 1000);
    PcKey out[64];
    int n = TtyConsoleReadKeys(out, 64);
    return std::vector<PcKey>(out, out + n);
  }
  PtyPair pty_;
};

// The bytes end at the first NUL, so a row cannot send a zero byte.
struct ByteCase {
  const char* bytes;
  std::vector<PcKey> out;
};

// In the xterm forms the number after the semicolon is the modifier: 2 for Shift, 3 for Alt, 5 for
// Ctrl, so ESC [1;5Q is Ctrl-F2 and gives 95. Rows split the string after \x1b when a hex digit
// follows, because C++ would otherwise read "\x1ba" as one longer escape.
TEST_P(TerminalKeys, BytesToScanCodes) {
  const ByteCase cases[] = {
      {"a", {{'a', 30}}},
      {"\r", {{13, 28}}},
      {"\x7f", {{8, 14}}},
      {"\x08", {{8, 14}}},
      {"\x1b", {{27, 1}}},
      {"\x1bOP", {{0, 59}}},
      {"\x1b[21~", {{0, 68}}},
      {"\x1b[1;2P", {{0, 84}}},
      {"\x1b[21;2~", {{0, 93}}},
      {"\x1b[1;5Q", {{0, 95}}},
      {"\x1b[18;5~", {{0, 100}}},
      {"\x1b[1;3S", {{0, 107}}},
      {"\x1b[15;3~", {{0, 108}}},
      {"\x1b"
       "a",
       {{0, 30}}},
      {"\x1bq", {{0, 16}}},
      {"\x1bh", {{0, 35}}},
      {"\x1b"
       "1",
       {{0, 120}}},
      {"\x1b"
       "0",
       {{0, 129}}},
      {"\x1b[5~", {{0, 73}}},
      {"\x1b[6~", {{0, 81}}},
      {"\x1b[H", {{0, 71}}},
      {"\x1b[1~", {{0, 71}}},
      {"\x1b[F", {{0, 79}}},
      {"\x1b[4~", {{0, 79}}},
      {"\x1b[2~", {{0, 82}}},
      {"\x1b[3~", {{0, 83}}},
      {"\x1b[A", {{0, 72}}},
      {"\x1bOB", {{0, 80}}},
      {"\x1b[D", {{0, 75}}},
      {"\x1bOC", {{0, 77}}},
      {"\xc3\xa9", {{0x82, 0}}},
      {"x\x1b[Ay", {{'x', 45}, {0, 72}, {'y', 21}}},
  };
  for (const ByteCase& c : cases) {
    // Esc is spelled out so that a failure message does not send live control sequences to the
    // terminal showing it.
    std::string printable;
    for (const char* p = c.bytes; *p; ++p) printable += *p == 27 ? std::string("ESC") : std::string(1, *p);
    EXPECT_EQ(Show(Press(c.bytes)), Show(c.out)) << GetParam() << ": " << printable;
  }
}

// The full byte table runs once per name, and each name must be in the terminal database of the
// machine running the test.
INSTANTIATE_TEST_SUITE_P(Terminals, TerminalKeys, ::testing::Values("xterm", "xterm-256color", "screen"));

}  // namespace
