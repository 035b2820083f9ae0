// The text macros: table order and prefixes, texts and widths, the closing "@", alignment with its
// malformed forms, BYTESAVAIL, MCI, the capture pass, and the caller-text mode.
#include <gtest/gtest.h>

#include <string>

#include "kit/frame/records.h"
#include "kit/output/translate.h"
#include "platform/clock/clock.h"
#include "tests/support/kit_reset.h"

namespace {

std::string Joined(const TranslatedText& t) {
  return t.piece[0].ToStd() + t.piece[1].ToStd() + t.piece[2].ToStd();
}

class Macros : public ::testing::Test {
 protected:
  void SetUp() override {
    SessionRecord.graphicsMode = "ANS";
    SessionRecord.userName = "JOHN";
    SessionRecord.realName = "John Smith";
    SessionRecord.nodeNumber = 7;
    SessionRecord.timeLeftSeconds = 59 * 60 + 59;
    SessionRecord.protocolNumber = 0;
    SessionRecord.ratioType = 5;
    SessionRecord.confNumber = 0x10005;
    SessionRecord.callCount = -12;
    SessionRecord.downloadBytes = 1234.5;
    SessionRecord.uploadBytes = 99.4;
    NodeConfig.boardName = "The Board";
    NodeConfig.sysopName = "Sysop";
    NodeConfig.protocolName[3] = "Zmodem";
  }
};

TEST_F(Macros, TextsWidthsAndTheClosingAt) {
  struct Case {
    const char* text;
    std::string expected;
  } cases[] = {
      {"@USERNAME@", "JOHN"},
      {"@username@", "JOHN"},
      {"@USERNAMEX", "JOHNX"},      // the closing "@" is optional
      {"by @USERNAME", "by JOHN"},  // also at the very end of the text
      {"@NAME@!", "JOHN!"},
      {"@REALNAME@", "John Smith"},
      {"@BOARDNAME@ by @SYSOP@", "The Board by Sysop"},
      {"@NODE@", "7"},
      {"@CALLS@", "-12"},
      {"@TIMELEFT@", "59"},
      {"@WHO1@|", "NO |"},
      {"@RATIO@", "DISABLED"},
      {"@RATIOTYPE@|", "|"},
      {"@PROTOCOL@", "None"},
      {"@CONFNUM@", "5"},  // low 16 bits of confNumber
      {"@DLBYTES@ @UPBYTES@", "1235 99"},
      {"@ENTER@", "\r\n"},
      {"@LEFT@@RIGHT@@UP@@DOWN@", "\x1b[1D\x1b[1C\x1b[1A\x1b[1B"},
      {"@UPLOAD@", "\x1b[1ALOAD@"},  // "UP" followed by text
      {"@MCI3@x", "x"},              // the MCI list is empty
      {"@MCIx@", ""},
      // empty fields take the next character whatever it is
      {"@PHONE@x", "x"},
      {"@PHONEx", ""},
      {"@PHONE:A10@", "A10@"},
      {"@NOSUCH@", "@NOSUCH@"},
      {"x@", "x@"},
      // alignment
      {"@USERNAME@:A10@|", "JOHN      |"},
      {"@USERNAME:A10@|", "JOHN      |"},
      {"@USERNAME@:B10@|", "      JOHN|"},
      {"@USERNAME:b10@|", "      JOHN|"},
      {"@USERNAME@:A2@|", "JO|"},
      {"@USERNAME@:B2@|", "JO|"},
      {"@ENTER@:A7@|", "\r\n  |"},  // a fixed width: ENTER counts as five columns, not its two bytes
      {"@USERNAME@@X07:A6@|", "JOHN\x1b[0;37;40m  |"},  // a colour code keeps the macro state
      {"x@MCI1:A3@|", "x   |"},                         // an empty MCI text keeps the ":" for the suffix
      // suffixes that do not apply are output unchanged
      {":A10@", ":A10@"},
      {"@USERNAME@x:A10@", "JOHNx:A10@"},
      {"@USERNAME@:A@", "JOHN:A@"},
      {"@USERNAME@:Bxy@", "JOHN:Bxy@"},
      {"@USERNAME@:A123456", "JOHN:A123456"},
      // widths outside 0..255 are clamped: nothing before the macro is ever removed
      {"ab@USERNAME@:A-5@|", "ab|"},
      {"ab@USERNAME@:B-5@|", "ab|"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Joined(TranslateText(c.text, true)), c.expected) << c.text;
  }
}

TEST_F(Macros, DataDependentTexts) {
  struct Case {
    void (*setup)();
    const char* text;
    std::string expected;
  } cases[] = {
      {[] { SessionRecord.whoVisible = 1; }, "@WHO1@", "YES"},
      {[] { SessionRecord.ratioType = 1; }, "@RATIOTYPE@", "FILES&BYTES"},
      {[] { SessionRecord.ratioType = 4; }, "@RATIOTYPE@", "DISABLED"},
      {[] { SessionRecord.ratioType = 2, SessionRecord.ratioValue = 3; }, "@RATIO@", "3"},
      {[] { SessionRecord.protocolNumber = 3; }, "@PROTOCOL@", "Zmodem"},
      {[] { SessionRecord.protocolNumber = 200; }, "@PROTOCOL@|", "|"},  // no such slot
      // The edges: ratio type 4 is the first that disables the ratio; slot 20 is the last protocol.
      {[] { SessionRecord.ratioType = 4, SessionRecord.ratioValue = 7; }, "@RATIO@", "DISABLED"},
      {[] { SessionRecord.ratioType = 3, SessionRecord.ratioValue = 9; }, "@RATIO@", "9"},
      {[] { NodeConfig.protocolName[20] = "Last slot", SessionRecord.protocolNumber = 20; }, "@PROTOCOL@",
       "Last slot"},
      {[] { NodeConfig.protocolName[20] = "Last slot", SessionRecord.protocolNumber = 21; }, "@PROTOCOL@|",
       "|"},
      {[] { SessionRecord.confNumber = 0xFFFF; }, "@CONFNUM@", "-1"},
      {[] { SessionRecord.timeLeftSeconds = 59; }, "@TIMELEFT@", "0"},
  };
  for (const Case& c : cases) {
    ResetKitState();  // a fresh start, as a test gets
    SetUp();
    c.setup();
    EXPECT_EQ(Joined(TranslateText(c.text, true)), c.expected) << c.text;
  }
}

TEST_F(Macros, BytesAvailable) {
  struct Case {
    uint8_t ratioType, ratioValue;
    double up, down;
    int32_t limit, today;
    const char* expected;
  } cases[] = {
      {2, 2, 1000, 1500, 1000000, 0, "500"},  {2, 2, 1000, 3000, 1000000, 0, "0"},
      {2, 2, 1000, 1500, 200, 0, "200"},      {2, 2, 1000.4, 1500, 1000000, 0, "501"},  // rounded: 500.8
      {4, 2, 1000, 1500, 5000, 1200, "3800"},
  };
  for (const Case& c : cases) {
    SessionRecord.ratioType = c.ratioType;
    SessionRecord.ratioValue = c.ratioValue;
    SessionRecord.uploadBytes = c.up;
    SessionRecord.downloadBytes = c.down;
    SessionRecord.dailyByteLimit = c.limit;
    SessionRecord.bytesDownloadedToday = c.today;
    EXPECT_EQ(Joined(TranslateText("@BYTESAVAIL@", true)), c.expected) << c.up << " " << c.down;
  }
}

TEST_F(Macros, WideWidthIsClampedTo255) {
  std::string got = Joined(TranslateText("@USERNAME@:A999@", true));
  EXPECT_EQ(got, "JOHN" + std::string(251, ' '));
}

TEST_F(Macros, MciEntriesAreCountedFromOne) {
  MciEntry second{"two", nullptr};
  MciEntry first{"one", &second};
  mciListHead = &first;
  EXPECT_EQ(Joined(TranslateText("@MCI2@|@MCI1:A5@|@MCI3@|", true)), "two|one  ||");
  mciListHead = nullptr;
}

TEST_F(Macros, PauseSettingsActInBothPasses) {
  for (bool live : {true, false}) {
    KitState.pagePauseOn = true;
    KitState.lineCounter = 9;
    EXPECT_EQ(Joined(TranslateText("a@PAUSEOFF@b", live)), "ab");
    EXPECT_FALSE(KitState.pagePauseOn);
    EXPECT_EQ(KitState.lineCounter, 0);
    EXPECT_EQ(Joined(TranslateText("@PAUSEON@", live)), "");
    EXPECT_TRUE(KitState.pagePauseOn);
  }
}

TEST_F(Macros, CapturePassKeepsActionsOut) {
  // No line (portSpeed 0) and the capture pass: nothing may act, nothing may wait.
  struct Case {
    const char* text;
    std::string expected;
  } cases[] = {
      {"x@PAUSE@y", "x@PAUSE@y"},  // the macro writes itself into the capture
      {"@pause@", "@pause@"},     {"x@DELAY@y", "xy"},
      {"@HANGUP@", "@HANGUP@"},  // not tried at all in the capture pass
      {"@GOTOXY:10,5@ab", "ab"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Joined(TranslateText(c.text, false)), c.expected) << c.text;
  }
}

TEST_F(Macros, CallerTextHasNoActionsAndNoControlCharacters) {
  // A node with a line: a hang-up would drop it. Every action here would act or wait if tried;
  // the conference macros would stop the program, since no conference file exists; @CLS@ would
  // clear the screen and reset the line counter.
  NodeConfig.portSpeed = 19200;
  const Str wall =
      "  @X1FHi @HANGUP@ @PAUSE@ @DELAY@ @GOTOXY:1,1@ @PAUSEOFF@ @UP@ @ENTER@\x01\x1b[2J\r\n"
      "@CLS@@LASTDIR@@CONFNAME@@X07@USERNAME@";
  KitState.lineCounter = 5;
  KitState.pagePauseOn = true;
  for (bool live : {true, false}) {
    std::string got = Joined(TranslateText(wall, live, TranslateMode::kCallerText));
    EXPECT_EQ(got,
              "  \x1b[1;37;44mHi @HANGUP@ @PAUSE@ @DELAY@ @GOTOXY:1,1@ @PAUSEOFF@ @UP@ @ENTER@[2J"
              "@CLS@@LASTDIR@@CONFNAME@\x1b[0;37;40mJOHN");
  }
  EXPECT_TRUE(KitState.pagePauseOn);
  EXPECT_EQ(KitState.lineCounter, 5);
}

TEST_F(Macros, ClockAndDateTexts) {
  UseVirtualClock(2024, 5, 17, 9, 8, 7);
  EXPECT_EQ(Joined(TranslateText("@TIME@|@DATE@|@TIMELEFT@", true)), "09:08:07|05-17-24|59");
}

TEST_F(Macros, DelayWaitsOnlyInTheLivePass) {
  UseVirtualClock(2024, 5, 17, 9, 0, 0);
  int64_t before = ClockMillis();
  TranslateText("@DELAY@", false);
  EXPECT_EQ(ClockMillis(), before);
  TranslateText("@DELAY@@delay@", true);
  EXPECT_EQ(ClockMillis(), before + 200);
}

}  // namespace
