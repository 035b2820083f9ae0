// The split chat: each half's placement, wrap with and without a carried word, clear-down when a
// half is full, backspace, the sysop's few keys, the frame file and names, and the caller's half.
#include "kit/session/split_chat.h"

#include <string>

#include "kit/comm/comm_port.h"
#include "platform/keyboard/scan_codes.h"
#include "platform/serial/host_line.h"
#include "tests/unit/chat/chat_fixture.h"

namespace {

using ::testing::HasSubstr;

const std::string kWords = "abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi ";  // 70

struct HalfCase {
  const char* name;
  std::string keys;
  std::vector<std::pair<int, std::string>> rows;  // row, expected text
};

const HalfCase kSysopCases[] = {
    {"UnbrokenLineWrapsWithoutCarrying",
     std::string(77, 'a') + "z",
     {{2, " " + std::string(77, 'a')}, {3, " z"}}},
    {"LastWordCarried", kWords + "abcdefg" + "z", {{2, " " + kWords.substr(0, 69)}, {3, " abcdefgz"}}},
    {"BackspaceAtColumnTwoDoesNothing", "\b\bab\bc", {{2, " ac"}}},
    {"EnterMovesDown", "ab\rcd", {{2, " ab"}, {3, " cd"}}},
    {"FullHalfKeepsItsLastTwoLines",
     "l1\rl2\rl3\rl4\rl5\rl6\rl7\rl8\rl9\rz",
     {{2, " l8"}, {3, " l9"}, {4, " z"}, {5, ""}, {10, ""}}},
};

class SplitChatSysopTest : public ChatTest, public ::testing::WithParamInterface<HalfCase> {};

TEST_P(SplitChatSysopTest, Screen) {
  const HalfCase& c = GetParam();
  RunScript(KeySteps(c.keys), [] { SplitChat(); });
  for (const auto& [row, text] : c.rows) EXPECT_EQ(script_.Row(row), text) << "row " << row;
  EXPECT_EQ(script_.Attribute(2, 2), 0x0E);
}

INSTANTIATE_TEST_SUITE_P(Table, SplitChatSysopTest, ::testing::ValuesIn(kSysopCases),
                         [](const ::testing::TestParamInfo<HalfCase>& p) { return p.param.name; });

TEST_F(ChatTest, SplitChatFrameNamesAndEnd) {
  WriteFileBytes(dir().File("SPLIT.PCB"), "FRAME\r\n");
  NodeConfig.sysopName = "The Great Sysop Person";
  SessionRecord.userName = "ANN";
  SessionRecord.language = 0;  // the frame of language 1
  RunScript({}, [] { SplitChat(); });
  EXPECT_EQ(script_.Row(1), "FRAME");
  EXPECT_EQ(script_.Row(11), std::string(59, ' ') + "The Great Sys");
  EXPECT_EQ(script_.Row(22), std::string(59, ' ') + "ANN");
  EXPECT_EQ(SessionRecord.language, 1);
  // The end clears both screens; page pause is back on.
  EXPECT_EQ(ScreenCount("FRAME"), 0);
  EXPECT_TRUE(KitState.pagePauseOn);
  const std::string node = ReadFileBytes(dir().File("NODE.7"));
  ASSERT_GT(node.size(), 71u);
  EXPECT_EQ(node[71], 17);
}

TEST_F(ChatTest, SplitChatServesOnlyItsOwnKeys) {
  WriteFileBytes(dir().File("SPLIT.PCB"), "@CLS@FRAME\r\n");
  NodeConfig.sysopName = "SYSOP";
  KitState.timeLimitSeconds = 3600;
  // F2, F3, PgUp, Alt-H and F7 do nothing; Alt-R shows the frame again over a cleared screen,
  // without the names or the typed text.
  RunScript({{"", "hi"},
             {"", "", kScanF2},
             {"", "", kScanF3},
             {"", "", kScanPgUp},
             {"", "", kScanAltH},
             {"", "", kScanF7},
             {"", "", kScanAltR}},
            [] { SplitChat(); });
  EXPECT_EQ(script_.Row(1), "FRAME");
  EXPECT_EQ(script_.Row(2), "");
  EXPECT_EQ(script_.Row(11), "");
  EXPECT_EQ(KitState.timeLimitSeconds, 3600);
  EXPECT_FALSE(SessionRecord.flagC);
}

TEST_F(ChatTest, SplitChatF1EndsAndAltQTogglesCapture) {
  KeyboardPushExtended(kScanAltQ);
  KeyboardPushExtended(kScanF1);
  SplitChat();
  EXPECT_TRUE(SessionRecord.captureOn);
  EXPECT_TRUE(HostFileExists(dir().File("QUOCAP.7")));
}

// The caller on a fake line through the UART driver.
class SplitChatRemoteTest : public ChatTest {
 protected:
  void SetUp() override {
    ChatTest::SetUp();
    SessionRecord.localMode = false;
    ConnectFakeCaller(line_, 2);
    line_.TakeWritten();
  }
  void TearDown() override {
    DetachComLines();
    ChatTest::TearDown();
  }
  FakeLine line_;
};

TEST_F(SplitChatRemoteTest, TenthEnterClearsTheCallersHalf) {
  RunScript(
      {{"l1\rl2\rl3\rl4\rl5\rl6\rl7\rl8\rl9\rl10\rz", ""}}, [] { SplitChat(); }, &line_);
  EXPECT_EQ(script_.Row(12), " l9");
  EXPECT_EQ(script_.Row(13), " l10");
  EXPECT_EQ(script_.Row(14), " z");
  for (int row = 15; row <= 21; ++row) EXPECT_EQ(script_.Row(row), "") << row;
  EXPECT_EQ(script_.Attribute(2, 14), 0x0B);
}

TEST_F(SplitChatRemoteTest, BothSidesKeepTheirOwnPlaces) {
  RunScript(
      {{"ab", ""}, {"", "xy"}, {"c\x01", ""}, {"", "\rz"}}, [] { SplitChat(); }, &line_);
  EXPECT_EQ(script_.Row(12), " abc");  // the control byte was dropped
  EXPECT_EQ(script_.Row(2), " xy");
  EXPECT_EQ(script_.Row(3), " z");
}

TEST_F(SplitChatRemoteTest, CallersBackspaceTakesTheCharacterOutOfTheLine) {
  // 75 letters and " b" fill the row; the b is rubbed out and c typed in its place. The next
  // letter wraps: had the b stayed in the line, "bc" would have been carried instead of "c".
  RunScript(
      {{std::string(75, 'a') + " b\bcd", ""}}, [] { SplitChat(); }, &line_);
  EXPECT_EQ(script_.Row(12), " " + std::string(75, 'a'));
  EXPECT_EQ(script_.Row(13), " cd");
}

TEST_F(SplitChatRemoteTest, StartAndEndAreLogged) {
  RunScript(
      {}, [] { SplitChat(); }, &line_);
  const std::string log = ReadFileBytes(dir().File("LOG7.TXT"));
  EXPECT_THAT(log, HasSubstr("Sysop started splitchat."));
  EXPECT_THAT(log, HasSubstr("Sysop ended splitchat."));
  EXPECT_LT(log.find("started"), log.find("ended"));
}

}  // namespace
