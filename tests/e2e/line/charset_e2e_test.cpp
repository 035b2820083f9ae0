// The caller's character set end to end: the real graffo on a telnet line with DOOR_CHARSET, the
// caller a libvterm terminal showing UTF-8 (or code page 437 bytes one per cell). A UTF-8 caller sees
// the panel's frame and the wall's code page 437 characters as their glyphs and types UTF-8 that
// is stored as code page 437; a code page 437 caller under auto gets today's bytes after the probe.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/door/caller.h"

namespace {

constexpr int kStartMs = 10000;
constexpr int kStepMs = 5000;

const std::string kWallTag = "caf\x82 \xb0\xb1\xb2\xdb";  // as code page 437 in graffo.dat
const std::string kWallTagGlyphs = "caf\u00e9 \u2591\u2592\u2593\u2588";

std::string EmptyLines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\r\n";
  return s;
}

std::string WallFile(const std::string& lastLine) {
  return EmptyLines(14) + lastLine + "\r\n1\r\n";
}

// A wall line with its tag colour code (key 1 is @X04, key 4 @X01) and the alias Ace in white.
std::string AceLine(const std::string& colour, const std::string& tag) {
  return StoredLine(colour, tag, "@X07", "Ace");
}

struct CharsetSession {
  BbsTree tree{"charset"};
  DoorProcess door;
  Caller caller;
  explicit CharsetSession(bool utf8Terminal) : caller(utf8Terminal) {}

  // charset empty: DOOR_CHARSET unset.
  void Start(const std::string& charset) {
    tree.WriteNode(1);
    tree.WriteDoorFile("graffo.dat", WallFile(AceLine("@X01", kWallTag)));
    int port = FreeLoopbackPort();
    std::map<std::string, std::string> env = {
        {"DOOR_COM1", "telnet-listen:127.0.0.1:" + std::to_string(port)}};
    if (!charset.empty()) env["DOOR_CHARSET"] = charset;
    door.Start(tree, 1, env);
    ASSERT_TRUE(caller.ConnectTelnet(port, kStartMs));
  }
  bool ScreenShows(const std::string& utf8) const {
    for (int r = 1; r <= 25; ++r)
      if (caller.RowUtf8(r).find(utf8) != std::string::npos) return true;
    return false;
  }
};

class Utf8Caller : public ::testing::TestWithParam<const char*> {};

TEST_P(Utf8Caller, SeesTheGlyphsAndTypesCodePage437) {
  CharsetSession s(true);
  s.Start(GetParam());
  ASSERT_TRUE(s.caller.WaitForText("Aborts.", kStartMs)) << s.caller.Screen();
  // The prompt sits where a PC's screen has it (row 12 below one wall line): the clear screen took
  // the cursor home.
  ASSERT_TRUE(s.caller.WaitForCursor(12, 6, kStepMs)) << s.caller.Screen();
  EXPECT_TRUE(s.ScreenShows(std::string(42, '-') + "\u2248 \u2248" + std::string(30, '-')))
      << s.caller.Screen();
  EXPECT_TRUE(s.ScreenShows(kWallTagGlyphs)) << s.caller.Screen();
  EXPECT_EQ(s.caller.RowUtf8(1).find("\u00e9"), std::string::npos);  // nothing left of the probe
  // Typed as UTF-8; the euro sign has no code page 437 form.
  ASSERT_TRUE(EnterTag(s.caller, "Caf\u00e9 \u2588\u20ac", "Ace", '1', '7', kStepMs)) << s.caller.Screen();
  EXPECT_EQ(s.door.Wait(kStepMs), 0) << s.door.stderrText;
  EXPECT_EQ(s.tree.ReadDoorFile("graffo.dat"), EmptyLines(13) + AceLine("@X01", kWallTag) + "\r\n" +
                                                   AceLine("@X04", "Caf\x82 \xdb?") + "\r\n2\r\n");
}

INSTANTIATE_TEST_SUITE_P(Charsets, Utf8Caller, ::testing::Values("utf8", "auto"),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

// Everything the caller received until the tag prompt, with the door's line settings.
std::string StreamUntilThePrompt(const std::string& charset, std::string* screen) {
  CharsetSession s(false);
  s.Start(charset);
  EXPECT_TRUE(s.caller.WaitForText("Aborts.", kStartMs)) << s.caller.Screen();
  EXPECT_TRUE(s.caller.WaitForCursor(12, 6, kStepMs)) << s.caller.Screen();
  s.caller.Pump(100);  // nothing more is coming
  *screen = s.caller.Screen();
  return s.caller.Received();
}

TEST(Cp437Caller, UnderAutoGetsTodaysBytesAfterAProbeThatLeavesNothing) {
  std::string todayScreen, autoScreen;
  const std::string today = StreamUntilThePrompt("", &todayScreen);
  const std::string probed = StreamUntilThePrompt("auto", &autoScreen);
  const std::string probe = "\r\xc3\xa9\x1b[6n\r  \r";
  ASSERT_EQ(probed.substr(0, probe.size()), probe);
  EXPECT_EQ(probed.substr(probe.size()), today);
  EXPECT_NE(today.find('\xf7'), std::string::npos);  // the frame as code page 437 bytes
  EXPECT_EQ(autoScreen, todayScreen);
}

}  // namespace
