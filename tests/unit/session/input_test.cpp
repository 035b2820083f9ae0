// Key and line input in a local session: the idle time-out of the polling wait, GetKey's results
// and filters with and without the sysop key hook, the line editor and the two prompts.
#include "kit/session/input.h"

#include <cstdio>

#include "platform/dos/dos.h"
#include "tests/unit/session/session_fixture.h"

namespace {

using ::testing::AllOf;
using ::testing::ExitedWithCode;
using ::testing::HasSubstr;

// Tells, from inside the ended child, the clock time at which the program ended.
void ReportEndTime(int) {
  const DosTime t = GetTime();
  std::fprintf(stderr, "ended at %02d:%02d:%02d\n", t.hour, t.minute, t.second);
}

struct IdleCase {
  int minute, second;  // wait begun at 10:mm:ss
  const char* endedAt;
};

class IdleTimeoutTest : public LocalSessionTest, public ::testing::WithParamInterface<IdleCase> {};

TEST_P(IdleTimeoutTest, SixthObservedMinuteChangeEndsTheSession) {
  const IdleCase& c = GetParam();
  UseVirtualClock(kTestYear, kTestMonth, kTestDay, 10, c.minute, c.second);
  VirtualClock.stepPerReadMs = 20;
  EXPECT_EXIT(
      {
        AddExitHook(ReportEndTime);
        WaitRawKey();
      },
      ExitedWithCode(0), AllOf(HasSubstr("User timeout"), HasSubstr(c.endedAt)));
}

INSTANTIATE_TEST_SUITE_P(Table, IdleTimeoutTest,
                         ::testing::Values(IdleCase{3, 30, "ended at 10:08:00"},
                                           IdleCase{0, 30, "ended at 10:06:00"}));

TEST_F(LocalSessionTest, LocalKeyIsDeliveredWithItsSource) {
  VirtualClock.stepPerReadMs = 20;
  Type("a");
  EXPECT_EQ(WaitRawKey(), 'a');
  EXPECT_EQ(KitState.lastKeySource, 1);
}

TEST_F(LocalSessionTest, GetKeyResults) {
  struct Case {
    uint8_t character, scanCode;  // character 0: an extended key
    uint8_t result;
  };
  const Case cases[] = {
      {'x', 0x2D, 'x'}, {27, 0x01, 0},  // a local ESC is filtered like the caller's
      {7, 0, 0},        {0, 17, 17},    // an Alt key without a row keeps its scan code
      {0, 63, 0},                       // F5: above 30
      {0, 72, 0},                       // cursor up
      {0, 30, 30},                      // Alt-A: the highest scan code passed on
      {127, 0, 127},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.scanCode));
    KeyboardPush(c.character, c.scanCode);
    KitState.lineCounter = 9;
    EXPECT_EQ(GetKey(), c.result);
    EXPECT_EQ(KitState.lineCounter, 1);
  }
}

// A sysop key table stand-in: F10 (68) keeps the wait going, F1 (59) is a chat key.
int hookCalls = 0;
bool TestHook(uint8_t scanCode, bool* chatKey) {
  ++hookCalls;
  if (scanCode == 59) *chatKey = true;
  return scanCode == 68;
}

TEST_F(LocalSessionTest, SysopHookKeepsTheWaitOrEndsItWithEnter) {
  SysopKeyHook = TestHook;
  hookCalls = 0;
  KeyboardPushExtended(68);
  Type("q");
  EXPECT_EQ(GetKey(), 'q');
  EXPECT_EQ(hookCalls, 1);

  // After a chat the waiting line input ends with what was typed before it.
  Type("hi");
  KeyboardPushExtended(59);
  EXPECT_EQ(InputLine(20), "hi");
  EXPECT_EQ(hookCalls, 2);
}

struct LineCase {
  const char* name;
  int16_t maxLength;
  const char* keys;
  const char* result;
  const char* echo;  // what the local screen's first row shows afterwards
};

const LineCase kLineCases[] = {
    {"CutAtMaximum", 2, "abc\r", "ab", "ab"},
    {"BackspaceOnEmptyEchoesNothing", 10, "\bq\r", "q", "q"},
    {"BackspaceErases", 10, "ab\b\r", "a", "a"},
    {"BackspaceThenRetype", 5, "abc\b\bxy\r", "axy", "axy"},
    {"MaximumZero", 0, "xyz\r", "", ""},
    {"DeleteErasesLikeBackspace", 10, "ab\x7f\r", "a", "a"},
    {"DeleteOnEmptyEchoesNothing", 10, "\x7fq\r", "q", "q"},
    {"DeleteAtTheMaximumMakesRoom", 2,
     "abc\x7f"
     "d\r",
     "ad", "ad"},
    {"BellAndEscapeIgnored", 10,
     "a\x07\x1b"
     "b\r",
     "ab", "ab"},
    {"ColourCodesEchoedAsTyped", 10, "@X1Fhi\r", "@X1Fhi", "@X1Fhi"},
};

class InputLineTest : public LocalSessionTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(InputLineTest, EditsAndEchoes) {
  const LineCase& c = GetParam();
  Type(c.keys);
  EXPECT_EQ(InputLine(c.maxLength).ToStd(), c.result);
  EXPECT_EQ(ScreenRow(1), c.echo);
}

INSTANTIATE_TEST_SUITE_P(Table, InputLineTest, ::testing::ValuesIn(kLineCases),
                         [](const ::testing::TestParamInfo<LineCase>& p) { return p.param.name; });

TEST_F(LocalSessionTest, MorePromptAnswers) {
  struct Case {
    const char* keys;
    bool pagePauseOn, displayAborted;
  };
  const Case cases[] = {
      {"ns\r", false, false}, {"Ns\r", false, false}, {"nS\r", false, false},
      {"NS\r", false, false}, {"n\r", true, true},    {"N\r", true, true},
      {"\r", true, false},    {"y\r", true, false},   {"nx\r", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    KitState.pagePauseOn = true;
    KitState.displayAborted = false;
    Type(c.keys);
    MorePrompt();
    EXPECT_EQ(KitState.pagePauseOn, c.pagePauseOn);
    EXPECT_EQ(KitState.displayAborted, c.displayAborted);
    EXPECT_EQ(ScreenCount("More?"), 0);  // the prompt is wiped again
  }
}

TEST_F(LocalSessionTest, PressAnyKeyTakesAnExtendedKeyToo) {
  KeyboardPushExtended(63);
  Type("z");
  PressAnyKey();
  EXPECT_EQ(ScreenCount("Press any key"), 0);
  EXPECT_EQ(KeyboardBuffer.count, 1);  // the z is still waiting
}

TEST_F(LocalSessionTest, EraseBackWipesAndLeavesTheCursorAtTheFirstCell) {
  Type("abcdef\r");
  InputLine(10);
  EraseBack(3);
  EXPECT_EQ(ScreenRow(1), "abc");
  EXPECT_EQ(CrtWhereX(), 4);
}

}  // namespace
