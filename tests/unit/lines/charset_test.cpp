// The caller's character set: code page 437 out as UTF-8 and UTF-8 in as code page 437, as tables of
// bytes (also split across writes and reads), the filter on a line, and the auto probe against
// terminals that answer as UTF-8 or as code page 437, or not at all.
#include "host/line/charset.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "host/line/lines.h"
#include "tests/support/fake_line.h"
#include "tests/unit/lines/line_test_util.h"

namespace {

// Builds strings that literals handle badly: a 00h would end a literal early, and a hex escape
// swallows any hex digits that follow it.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// One state spans all the pieces, so an escape sequence cut between two of them is still
// recognised, as it must be across separate writes.
std::string ToUtf8(const std::vector<std::string>& pieces) {
  Cp437ToUtf8State state;
  std::string out;
  for (const std::string& p : pieces)
    ConvertCp437ToUtf8(state, reinterpret_cast<const uint8_t*>(p.data()), static_cast<int>(p.size()), &out);
  return out;
}

// The state again spans the pieces: E2h, 96h and 91h given singly still make one character, B0h.
std::string ToCp437(const std::vector<std::string>& pieces) {
  Utf8ToCp437State state;
  std::string out;
  for (const std::string& p : pieces)
    ConvertUtf8ToCp437(state, reinterpret_cast<const uint8_t*>(p.data()), static_cast<int>(p.size()), &out);
  return out;
}

TEST(CharsetOut, CodePage437BecomesTheGlyphsAPcShows) {
  struct Case {
    const char* what;
    std::vector<std::string> door;  // written one piece at a time
    std::string caller;             // UTF-8 the caller receives
  };
  // A low byte is either a control or a glyph: 00h and 07h to 0Dh act, while 01h or 10h is shown.
  // Inside a sequence, a glyph byte ends it and is still shown. Only a parameter of exactly 2
  // makes J a clear that gains a cursor home, so "12J" passes unchanged.
  const Case cases[] = {
      {"ASCII as it is", {"Hi there!"}, "Hi there!"},
      {"the panel's frame and blocks",
       {Bytes({0xF7, 0xB0, 0xDB, 0xC9, 0xCD})},
       "\u2248\u2591\u2588\u2554\u2550"},
      {"accents", {Bytes({'c', 'a', 'f', 0x82})}, "caf\u00e9"},
      {"C0 glyphs printed as characters",
       {Bytes({0x01, 0x03, 0x0E, 0x10, 0x1A, 0x1C, 0x1F})},
       "\u263a\u2665\u266b\u25ba\u2192\u221f\u25bc"},
      {"DEL and FFh", {Bytes({0x7F, 0xFF})}, "\u2302\u00a0"},
      {"controls act, not show",
       {Bytes({0x00, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D})},
       Bytes({0x00, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D})},
      {"ANSI sequences pass", {"\x1b[1;33mX\x1b[0m"}, "\x1b[1;33mX\x1b[0m"},
      {"a glyph right after a sequence", {Bytes({0x1B, '[', '0', 'm', 0x10})}, "\x1b[0m\u25ba"},
      {"a clear screen homes the cursor", {"\x1b[2J"}, "\x1b[2J\x1b[H"},
      {"the clear split across writes", {"\x1b", "[2", "J", "x"}, "\x1b[2J\x1b[Hx"},
      {"other erases do not", {"\x1b[J\x1b[K\x1b[12J"}, "\x1b[J\x1b[K\x1b[12J"},
      {"ESC and another letter", {Bytes({0x1B, 'x', 0x01})}, "\x1bx\u263a"},
      {"a sequence cut by a glyph", {Bytes({0x1B, '[', '1', 0x01})}, "\x1b[1\u263a"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToUtf8(c.door), c.caller) << c.what;
}

// Every byte of the upper half against the system's own code page 437 table (iconv): what the
// caller is sent, and that the caller's typing of that character folds back to the byte.
TEST(CharsetOut, UpperHalfMatchesTheSystemsCodePage437AndFoldsBack) {
  iconv_t cd = iconv_open("UTF-8", "CP437");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "iconv has no CP437: " << std::strerror(errno);
  for (int b = 0x80; b <= 0xFF; ++b) {
    char in[1] = {static_cast<char>(b)};
    char out[8] = {};
    char* inPtr = in;
    char* outPtr = out;
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    ASSERT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<size_t>(-1)) << std::hex << b;
    const std::string expected(out, static_cast<size_t>(outPtr - out));
    EXPECT_EQ(ToUtf8({Bytes({b})}), expected) << "byte " << std::hex << b;
    EXPECT_EQ(ToCp437({expected}), Bytes({b})) << "byte " << std::hex << b;
  }
  iconv_close(cd);
}

TEST(CharsetIn, Utf8IsFoldedToCodePage437) {
  struct Case {
    const char* what;
    std::vector<std::string> caller;  // read one piece at a time
    std::string door;                 // code page 437 the door receives
  };
  // Not a mirror of the output table: U+263A is shown for 01h on the way out, but coming in it
  // turns into "?", because the door would take 01h as a control. A malformed character costs one
  // "?" and does not swallow the next good byte, so C3h then "x" gives "?x". The overlong E0h 80h
  // AFh must not turn into a slash.
  const Case cases[] = {
      {"ASCII and keys", {"abc\r\x1b[A\b\x7f"}, "abc\r\x1b[A\b\x7f"},
      {"caf\u00e9", {"caf\u00e9"}, Bytes({'c', 'a', 'f', 0x82})},
      {"blocks and lines", {"\u2591\u2588\u2550"}, Bytes({0xB0, 0xDB, 0xCD})},
      {"split in the middle of a character", {"caf\xc3", "\xa9!"}, Bytes({'c', 'a', 'f', 0x82, '!'})},
      {"three bytes one at a time", {"\xe2", "\x96", "\x91"}, Bytes({0xB0})},
      {"no code page 437 form", {"\u20ac \U0001F600"}, "? ?"},
      {"a glyph whose byte is a control", {"\u263a"}, "?"},
      {"a character cut short", {"\xc3x"}, "?x"},
      {"stray continuation bytes", {"\x82\xbf"}, "??"},
      {"bytes that start nothing", {"\xc0\xf8\xff"}, "???"},
      {"a long form of ASCII", {"\xe0\x80\xaf"}, "?"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToCp437(c.caller), c.door) << c.what;
}

// Reads one byte per call, so anything the line holds back has to survive from call to call. It
// stops at the first empty read, which means nothing more for now, not that the caller has left.
std::string ReadAll(const HostLine& line) {
  std::string got;
  uint8_t b[64];
  int n;
  while ((n = line.read(line.ctx, b, 1)) > 0) got.append(reinterpret_cast<char*>(b), static_cast<size_t>(n));
  return got;
}

TEST(CharsetLine, Utf8LineConvertsBothWaysAndPassesTheRest) {
  FakeLine fake;
  HostLine line = CharsetHostLine(fake.Host(), LineCharset::kUtf8);
  const std::string frame = Bytes({0xF7, 0xF7});
  line.write(line.ctx, reinterpret_cast<const uint8_t*>(frame.data()), 2);
  EXPECT_EQ(fake.TakeWritten(), "\u2248\u2248");
  fake.Type("caf\xc3");
  // C3h has been taken from the inner line but is only half a character, so it is held; A9h in the
  // next read completes it as 82h.
  EXPECT_EQ(ReadAll(line), "caf");
  fake.Type("\xa9\r");
  EXPECT_EQ(ReadAll(line), Bytes({0x82, '\r'}));
  fake.SetCarrier(false);
  EXPECT_EQ(line.modemStatus(line.ctx) & kLineDcd, 0);
  line.setControl(line.ctx, false, true);
  ASSERT_EQ(fake.controls.size(), 1u);
  EXPECT_FALSE(fake.controls[0].dtr);
}

TEST(CharsetLine, Cp437LeavesTheLineAsItIs) {
  FakeLine fake;
  HostLine inner = fake.Host();
  HostLine line = CharsetHostLine(inner, LineCharset::kCp437);
  // The same context and write function mean the inner line comes back itself, with no converting
  // layer around it.
  EXPECT_EQ(line.ctx, inner.ctx);
  EXPECT_EQ(line.write, inner.write);
}

// The two bytes C3h A9h are one character in UTF-8 and two in code page 437. Starting from column
// 1, the cursor ends in column 2 or column 3, and the position request that follows makes the
// terminal report which.
constexpr const char* kProbe = "\r\xc3\xa9\x1b[6n";
// Blanks both cells the probe may have used and returns the cursor to column 1.
constexpr const char* kProbeErased = "\r  \r";

// A terminal that answers the position request with the given bytes (empty: never answers), after
// the keys typed before it.
void Answering(FakeLine& fake, const std::string& typedBefore, const std::string& answer,
               const std::string& typedAfter) {
  // Captures by value, because the handler runs after this function has returned and its arguments
  // may be gone.
  fake.onWrite = [=](FakeLine& f) {
    if (f.written.find("\x1b[6n") == std::string::npos || f.written.find(kProbeErased) != std::string::npos)
      return;
    // Replies only when the output is exactly the probe, so a later write does not trigger a
    // second answer.
    if (f.written.size() != std::string(kProbe).size()) return;
    f.Type(typedBefore);
    f.Type(answer);
    f.Type(typedAfter);
  };
}

TEST(CharsetProbe, TheTerminalsAnswerPicksTheCharset) {
  struct Case {
    const char* what;
    std::string before, answer, after;
    LineCharset found;
    std::string typed;  // kept for the door
  };
  // Only the column decides: "7;2" is UTF-8 and "7;3" is code page 437, whatever the row. Silence
  // or a partial answer falls back to code page 437, and whatever is not a full answer is handed
  // back in order as typed text.
  const Case cases[] = {
      {"UTF-8 terminal", "", "\x1b[7;2R", "", LineCharset::kUtf8, ""},
      {"code page 437 terminal", "", "\x1b[7;3R", "", LineCharset::kCp437, ""},
      {"no answer", "", "", "", LineCharset::kCp437, ""},
      {"keys typed around the answer are kept", "ab", "\x1b[1;2R", "c\r", LineCharset::kUtf8, "abc\r"},
      {"a cursor key before the answer", "\x1b[A", "\x1b[12;2R", "", LineCharset::kUtf8, "\x1b[A"},
      {"an answer cut off is typed text", "", "\x1b[3;", "", LineCharset::kCp437, "\x1b[3;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeLine fake;
    Answering(fake, c.before, c.answer, c.after);
    std::string typed;
    EXPECT_EQ(ProbeCallerCharset(fake.Host(), 20, &typed), c.found);
    EXPECT_EQ(typed, c.typed);
    // Nothing of the probe is left on the caller's screen: its two cells are blanked again.
    EXPECT_EQ(fake.written, std::string(kProbe) + kProbeErased);
  }
}

TEST(CharsetProbe, AutoLineKeepsTheKeysAndConvertsAsFound) {
  for (bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "code page 437");
    FakeLine fake;
    // The key arrives together with the answer, before the charset is settled, yet it must still
    // be converted by the result: both encodings of the same letter reach the door as 82h.
    Answering(fake, "", utf8 ? "\x1b[1;2R" : "\x1b[1;3R", utf8 ? "\xc3\xa9" : "\x82");
    HostLine line = CharsetHostLine(fake.Host(), LineCharset::kAuto);
    EXPECT_EQ(ReadAll(line), Bytes({0x82}));
    // Throws away the probe's own output so the next check sees only the converted byte.
    fake.TakeWritten();
    line.write(line.ctx, reinterpret_cast<const uint8_t*>("\xf7"), 1);
    EXPECT_EQ(fake.TakeWritten(), utf8 ? "\u2248" : "\xf7");
  }
}

TEST(CharsetProbe, AnAnswerAfterTheProbeGaveUpIsNoKey) {
  struct Case {
    const char* what;
    std::string later;  // what the caller sends once the probe has given up
    std::string keys;   // what the door reads
  };
  // After a failed probe the line drops one complete position report and no more, so a second one
  // reaches the door. Bytes that begin like a report but turn out otherwise are released
  // unchanged, including a run of digits too long to be one.
  const Case cases[] = {
      {"keys around a late answer", "ab\x1b[24;3Rc\r", "abc\r"},
      {"an unfinished answer followed by a key", "\x1b[1;x", "\x1b[1;x"},
      {"a cursor key, then only the first answer goes", "\x1b[A\x1b[1;2R\x1b[1;2R", "\x1b[A\x1b[1;2R"},
      {"a run too long for an answer", "\x1b[1;12345678901234567x", "\x1b[1;12345678901234567x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeLine fake;
    HostLine line = CharsetHostLine(fake.Host(), LineCharset::kAuto);
    // Typed only after the line is made, when the unanswered probe is already over.
    fake.Type(c.later);
    EXPECT_EQ(ReadAll(line), c.keys);
  }
}

// Every send that reaches the caller's socket, its bytes.
std::vector<std::string> Sends;
ssize_t RecordingSend(int fd, const void* b, size_t n, int flags) {
  Sends.emplace_back(static_cast<const char*>(b), n);
  return send(fd, b, n, flags);
}

// The probe leaves alone (the terminal must answer it), but the blanking waits for the first screen
// and leaves with it in one write: a small write on its own holds the next one back on a TCP line
// until the caller's delayed acknowledgement.
TEST_F(LineTest, TheProbesBlankingLeavesWithTheFirstScreen) {
  MakePair();
  WriteText(callerEnd(), "\x1b[1;2R");  // a UTF-8 terminal that answers at once
  std::string error;
  FdLine* fdLine = OpenInheritedLine(doorEnd(), false, &error);
  ASSERT_NE(fdLine, nullptr) << error;
  Sends.clear();
  Syscalls.send = RecordingSend;
  HostLine line = CharsetHostLine(FdHostLine(fdLine), LineCharset::kAuto);
  Send(line, "\x1b[2J\xb0");
  line.flush(line.ctx);
  const std::vector<std::string> expected{kProbe, std::string(kProbeErased) + "\x1b[2J\x1b[H\u2591"};
  EXPECT_EQ(Sends, expected);
  EXPECT_EQ(ReadSome(callerEnd(), expected[0].size() + expected[1].size()), expected[0] + expected[1]);
}

TEST_F(LineTest, ProbeOnASilentSocketGivesUpInTime) {
  MakePair();
  std::string error;
  HostLine line = FdHostLine(OpenInheritedLine(doorEnd(), false, &error));
  std::string typed;
  Sends.clear();
  Syscalls.send = RecordingSend;
  EXPECT_EQ(ProbeCallerCharset(line, 30, &typed), LineCharset::kCp437);
  Send(line, "Hi");
  line.flush(line.ctx);
  const std::vector<std::string> expected{kProbe, std::string(kProbeErased) + "Hi"};
  EXPECT_EQ(Sends, expected);
  EXPECT_EQ(ReadSome(callerEnd(), expected[0].size() + expected[1].size()), expected[0] + expected[1]);
}

}  // namespace
