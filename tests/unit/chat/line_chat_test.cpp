// The line chat: wrap at 78 columns, the substitutions of WORDWRAP.CFG, backspace and Enter, the
// ways it ends, its frame files, log lines and node status, and the caller's side on a fake line.
#include "kit/session/line_chat.h"

#include <cstdio>
#include <string>

#include "kit/comm/comm_port.h"
#include "kit/session/input.h"
#include "platform/keyboard/scan_codes.h"
#include "platform/serial/host_line.h"
#include "tests/unit/chat/chat_fixture.h"

namespace {

using ::testing::HasSubstr;

struct TypingCase {
  const char* name;
  const char* config;  // WORDWRAP.CFG, nullptr for none
  std::string keys;    // the sysop's keys; ESC is added to end the chat
  std::string row1, row2;
};

const std::string kWords = "abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi ";  // 70
const std::string k78 = std::string(78, 'a');

const TypingCase kTypingCases[] = {
    {"WrapCarriesTheLastWord", nullptr, kWords + "abcdefgh" + "z", kWords.substr(0, 69), "abcdefghz"},
    {"UnbrokenLineBreaksBeforeTheLetter", nullptr, k78 + "z", k78, "z"},
    {"BlankPastColumn78AcceptedThenLetterStartsANewLine", nullptr, k78 + " z", k78, "z"},
    {"EnterStartsANewLine", nullptr, "ab\rcd", "ab", "cd"},
    {"ControlKeysIgnored", nullptr,
     "a\x01\x07"
     "b",
     "ab", ""},
    {"BackspaceAtColumnOneDoesNothing", nullptr, "\b\bab\bc", "ac", ""},
    {"BackspaceAfterWrapOnlyRubsTheNewLine", nullptr, k78 + "zy\b\b\bq", k78, "q"},
    {"KeyReplacedInAnyCase", "BRB be_right_back\r\n", "ok bRb", "ok be right back", ""},
    {"KeyEndingALongerWord", "BRB be_right_back\r\n", "xbrb!", "xbe right back!", ""},
    {"ReplacementPastTheEdgeGoesToANewLine", "BRB be_right_back\r\n", std::string(70, 'a') + " brb",
     std::string(70, 'a'), "be right back"},
    {"OneWordEntryBecomesABlank", "lol\r\n", "alolb", "a b", ""},
    {"BlankLineRemovesEveryBlank", "\r\n", "a b  c", "abc", ""},
    {"ReplacementCompletesALaterKey", "ab cd\r\nCD ok\r\n", "xab", "xok", ""},
    {"MissingFileNoSubstitutions", nullptr, "brb lol", "brb lol", ""},
};

class LineChatTypingTest : public ChatTest, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(LineChatTypingTest, Screen) {
  const TypingCase& c = GetParam();
  if (c.config != nullptr) WriteConfigFile(c.config);
  RunScript(KeySteps(c.keys), [] { LineChat(1); });
  EXPECT_EQ(ScreenRow(1), c.row1);
  EXPECT_EQ(ScreenRow(2), c.row2);
  EXPECT_EQ(KitState.lastKeySource, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, LineChatTypingTest, ::testing::ValuesIn(kTypingCases),
                         [](const ::testing::TestParamInfo<TypingCase>& p) { return p.param.name; });

TEST_F(ChatTest, SysopTypesInTheSysopColour) {
  Type("hi\x1b");
  LineChat(1);
  EXPECT_EQ(VideoMemory()[1], 0x0E);
  EXPECT_EQ(VideoMemory()[3], 0x0E);
}

TEST_F(ChatTest, OnlyTheFirst25LinesOfTheTableCount) {
  std::string config;
  for (int i = 1; i <= 25; ++i) config += "k" + std::to_string(i) + "x n\r\n";
  config += "k26x n\r\n";
  WriteConfigFile(config);
  RunScript(KeySteps("k25x k26x"), [] { LineChat(1); });
  EXPECT_EQ(ScreenRow(1), "n k26x");
}

TEST_F(ChatTest, F1AndUnassignedKeys) {
  // F5 yields 0 and shows nothing; F7 does nothing here; F1 ends the chat like ESC.
  KeyboardPushExtended(kScanF5);
  KeyboardPushExtended(kScanF7);
  Type("a");
  KeyboardPushExtended(kScanF1);
  Type("b");  // left for whoever reads next
  LineChat(1);
  EXPECT_EQ(ScreenRow(1), "a");
  EXPECT_FALSE(SessionRecord.flagC);
  EXPECT_EQ(GetKey(), 'b');
}

TEST_F(ChatTest, StartAndEndFramesAndState) {
  struct Case {
    uint8_t mode;
    const char* startText;
  };
  const Case cases[] = {{1, "Chat begins"}, {2, "Chat one"}, {0, "Chat begins"}};
  WriteFileBytes(dir().File("CHATSTAR.PCB"), "Chat begins\r\n");
  WriteFileBytes(dir().File("CHATSTA1.PCB"), "Chat one\r\n");
  WriteFileBytes(dir().File("CHATEND.PCB"), "Chat over\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    VideoReset(25);
    AnsiReset();
    SessionRecord.language = 7;  // out of range: language 1 is used and kept
    SessionRecord.sysopPaged = true;
    Type("\x1b");
    LineChat(c.mode);
    EXPECT_EQ(SessionRecord.language, 1);
    EXPECT_FALSE(SessionRecord.sysopPaged);
    EXPECT_TRUE(KitState.pagePauseOn);
    EXPECT_EQ(ScreenRow(1), c.startText);
    EXPECT_EQ(ScreenCount("Chat over"), 1);
    const std::string node = ReadFileBytes(dir().File("NODE.7"));
    ASSERT_GT(node.size(), 71u);
    EXPECT_EQ(node[71], 17);  // in chat; not set back at the end
  }
}

TEST_F(ChatTest, F1FromGetKeyEndsAWaitingLineWithEnter) {
  Type("hi");
  KeyboardPushExtended(kScanF1);
  Type("there\x1b");
  EXPECT_EQ(InputLine(20), "hi");
  EXPECT_EQ(ScreenCount("there"), 1);
}

// The text of what the caller was sent, ANSI sequences left out.
std::string WithoutEscapes(const std::string& sent) {
  std::string text;
  for (size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] != '\x1b') {
      text += sent[i];
      continue;
    }
    while (i < sent.size() && !(sent[i] >= 'A' && sent[i] <= 'z' && sent[i] != '[')) ++i;
  }
  return text;
}

// The caller on a fake line through the UART driver.
class LineChatRemoteTest : public ChatTest {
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

TEST_F(LineChatRemoteTest, CallerTypesInItsColourAndControlBytesAreDropped) {
  // The caller's ESC does not end the chat; the sysop's answer follows on the same line.
  RunScript(
      {{"hi\x1b\x01!", ""}, {"", "ok"}}, [] { LineChat(1); }, &line_);
  EXPECT_EQ(script_.Row(1), "hi!ok");
  EXPECT_EQ(script_.Attribute(1, 1), 0x0B);
  EXPECT_EQ(script_.Attribute(3, 1), 0x0B);
  EXPECT_EQ(script_.Attribute(4, 1), 0x0E);
  EXPECT_EQ(WithoutEscapes(line_.TakeWritten()), "hi!ok");
}

TEST_F(LineChatRemoteTest, CallerWrapAndSubstitution) {
  WriteConfigFile("BRB be_right_back\r\n");
  RunScript(
      {{kWords + "abcdefgh" + "z brb", ""}}, [] { LineChat(1); }, &line_);
  EXPECT_EQ(script_.Row(1), kWords.substr(0, 69));
  EXPECT_EQ(script_.Row(2), "abcdefghz be right back");
}

TEST_F(LineChatRemoteTest, StartAndEndAreLogged) {
  Type("\x1b");
  LineChat(1);
  const std::string log = ReadFileBytes(dir().File("LOG7.TXT"));
  EXPECT_THAT(log, HasSubstr("10:00:00  Sysop started linechat.\r\n"));
  EXPECT_THAT(log, HasSubstr("Sysop ended linechat."));
  EXPECT_LT(log.find("started"), log.find("ended"));
}

TEST_F(LineChatRemoteTest, LocalSessionLeavesTheLineUnread) {
  // A local node with its modem on the line: a byte waits, no caller is connected. The chat's
  // line side does not look, so the sysop's keys stay the sysop's and the byte stays where it is.
  SessionRecord.localMode = true;
  line_.SetCarrier(false);
  line_.Type("x");
  Type("ab\x1b");
  LineChat(1);
  EXPECT_EQ(ScreenRow(1), "ab");
  EXPECT_EQ(VideoMemory()[1], 0x0E);
  EXPECT_EQ(VideoMemory()[3], 0x0E);
  EXPECT_TRUE(CharReady());
  EXPECT_EQ(ReadChar(), 'x');
}

}  // namespace
