// Input and watchdog with a caller on the line (the fake line on COM1 through the UART driver):
// the caller's escape sequences and echo, bytes without carrier, the carrier watch and the
// incoming-call alarm of a local session that has a line.
#include <cstdio>
#include <string>

#include "kit/comm/comm_port.h"
#include "kit/session/input.h"
#include "kit/session/watchdog.h"
#include "platform/service.h"
#include "tests/support/fake_line.h"
#include "tests/unit/session/session_fixture.h"

namespace {

using ::testing::AllOf;
using ::testing::ExitedWithCode;
using ::testing::HasSubstr;

constexpr uint8_t kDriverUart = 2;

FakeLine* activeLine = nullptr;

// From inside an ended child: what the door sent and whether DTR was dropped (a hang-up).
void ReportLine(int) {
  std::string sent;
  for (char ch : activeLine->written) sent += ch == '\r' ? std::string("\\r") : std::string(1, ch);
  bool dropped = false;
  for (const FakeLineControl& control : activeLine->controls) dropped = dropped || !control.dtr;
  std::fprintf(stderr, "sent [%s] dtr %s\n", sent.c_str(), dropped ? "dropped" : "kept");
}

class RemoteSessionTest : public LocalSessionTest {
 protected:
  void SetUp() override {
    LocalSessionTest::SetUp();
    SessionRecord.localMode = false;
    NodeConfig.modemExitCommand = "ATZ";
    ConnectFakeCaller(line_, kDriverUart);
    line_.TakeWritten();
    activeLine = &line_;
  }
  void TearDown() override {
    // The line object goes with the test; nothing may poll it afterwards.
    DetachComLines();
    activeLine = nullptr;
    LocalSessionTest::TearDown();
  }
  FakeLine line_;
};

struct CallerLineCase {
  const char* name;
  const char* typed;
  const char* result;
  const char* echo;  // bytes sent back to the caller
};

const CallerLineCase kCallerLines[] = {
    {"CursorSequenceSwallowed", "\x1b[Ahi\r", "hi", "hi"},
    {"ByteAfterLoneEscapeLost", "\x1bxab\r", "ab", "ab"},
    {"BellIgnored",
     "a\x07"
     "b\r",
     "ab", "ab"},
    {"BackspaceEchoesEraseSequence", "ab\b\r", "a", "ab\b \b"},
    {"BackspaceOnEmptyEchoesNothing", "\b\bz\r", "z", "z"},
    {"DeleteEchoesEraseSequence", "ab\x7f\r", "a", "ab\b \b"},
    {"BareLineFeedEndsTheLine", "hi\nrest\r", "hi", "hi"},  // a terminal that sends LF for Enter
};

class CallerLineTest : public RemoteSessionTest, public ::testing::WithParamInterface<CallerLineCase> {};

TEST_P(CallerLineTest, InputLineFromTheCaller) {
  const CallerLineCase& c = GetParam();
  line_.Type(c.typed);
  EXPECT_EQ(InputLine(10).ToStd(), c.result);
  EXPECT_EQ(KitState.lastKeySource, 2);
  EXPECT_EQ(line_.TakeWritten(), c.echo);
}

INSTANTIATE_TEST_SUITE_P(Table, CallerLineTest, ::testing::ValuesIn(kCallerLines),
                         [](const ::testing::TestParamInfo<CallerLineCase>& p) { return p.param.name; });

TEST_F(RemoteSessionTest, LimitAboveWhatTheTextHoldsEchoesOnlyWhatIsKept) {
  line_.TypeRepeated('a', 300);
  line_.Type("\r");
  EXPECT_EQ(InputLine(300).Length(), 255);
  EXPECT_EQ(line_.TakeWritten(), std::string(255, 'a'));
}

// A key prompt answered with the LF that some terminals send for Enter reads as Return; from the
// local keyboard Ctrl-J stays what it is.
TEST_F(RemoteSessionTest, BareLineFeedFromTheCallerIsReturn) {
  line_.Type("\n");
  EXPECT_EQ(GetKey(), 13);
  Type("\n");
  EXPECT_EQ(GetKey(), 10);
}

TEST_F(RemoteSessionTest, EscapeSwallowsALocalKeyToo) {
  line_.Type("\x1b");
  ServicePoll();  // the ESC reaches the receive buffer before the local keys come
  ASSERT_TRUE(CharReady());
  Type("qw");
  EXPECT_EQ(GetKey(), 0);
  EXPECT_EQ(GetKey(), 'w');
  EXPECT_EQ(KitState.lastKeySource, 1);
}

TEST_F(RemoteSessionTest, CarrierLossEndsTheWaitAndHangsUp) {
  line_.Type("a");  // a byte waiting without carrier is not taken
  line_.SetCarrier(false);
  EXPECT_EXIT(
      {
        AddExitHook(ReportLine);
        WaitRawKey();
      },
      ExitedWithCode(0), AllOf(HasSubstr("Lost carrier"), HasSubstr("sent [ATZ\\r\\r] dtr dropped")));
}

TEST_F(RemoteSessionTest, LocalSessionWithALineHasNoCarrierWatch) {
  SessionRecord.localMode = true;
  line_.SetCarrier(false);
  EXPECT_FALSE(WatchdogPoll());
}

TEST_F(RemoteSessionTest, LocalLogonOnANodeWithALineReadsLocalKeys) {
  // The sysop logs on locally on a node that has a line (portSpeed 38400) while no caller is
  // there: the carrier rule is for remote callers only. The child reports what it read and ends
  // with its own code, so an end of the session (exit code 0) cannot pass for success.
  SessionRecord.localMode = true;
  line_.SetCarrier(false);
  Type("ok\r");
  EXPECT_EXIT(
      {
        const Str typed = InputLine(10);
        std::fprintf(stderr, "read [%s] source %d\n", typed.ToStd().c_str(), KitState.lastKeySource);
        DosExit(3);
      },
      ExitedWithCode(3), AllOf(HasSubstr("read [ok] source 1"), ::testing::Not(HasSubstr("Lost carrier"))));
}

TEST_F(RemoteSessionTest, IncomingCallAlarm) {
  struct Case {
    const char* name;
    bool localMode, ringDetectLocal, ring, keyWaiting;
    uint32_t tones;  // alarm steps run, one tone each
    uint8_t statusPage;
  };
  const Case cases[] = {
      {"TenSteps", true, true, true, false, 10, 16},
      {"KeyCutsItShort", true, true, true, true, 1, 16},
      {"NotInARemoteSession", false, true, true, false, 0, 1},
      {"NeedsTheSetting", true, false, true, false, 0, 1},
      {"NeedsTheRing", true, true, false, false, 0, 1},
  };
  NodeConfig.ringAlarmFlash = true;
  NodeConfig.ringAlarmSound = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionRecord.localMode = c.localMode;
    NodeConfig.ringDetectLocal = c.ringDetectLocal;
    KitState.statusPage = 1;
    line_.modemStatus = static_cast<uint8_t>(kLineCts | kLineDsr | kLineDcd | (c.ring ? kLineRi : 0));
    KeyboardClear();
    if (c.keyWaiting) Type("k");
    const uint32_t tonesBefore = VideoState.toneCount;
    EXPECT_EQ(WatchdogPoll(), c.keyWaiting);
    EXPECT_EQ(VideoState.toneCount - tonesBefore, c.tones);
    EXPECT_EQ(KitState.statusPage, c.statusPage);
    EXPECT_EQ(VideoState.speakerHz, 0);
    if (c.tones > 0) {
      EXPECT_EQ(VideoState.borderColour, 0);
      EXPECT_EQ(VideoState.keyboardFlags & (kKbCapsLock | kKbNumLock | kKbScrollLock), 0);
    }
  }
}

}  // namespace
