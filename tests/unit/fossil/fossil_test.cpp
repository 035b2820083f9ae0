// The FOSSIL layer against the FOSSIL model: the line pattern, DX = port - 1 in every call with
// the other registers 0, peek and ring check, the presence check's exit, and hang-up attempts.
#include "kit/comm/fossil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/clock/clock.h"
#include "platform/dos/dos.h"
#include "platform/serial/fossil_model.h"
#include "platform/serial/uart_model.h"
#include "platform/service.h"
#include "platform/video/video.h"
#include "tests/support/fake_line.h"

namespace {

// Gives each test a FakeLine on port 1 and a virtual clock. Other ports have no line unless a test
// attaches one, which the carrier test relies on for port 2.
class FossilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Waits advance the virtual clock instead of taking real time, so the hang-up test can compare
    // elapsed milliseconds exactly.
    UseVirtualClock(2026, 12, 22, 12, 0, 0);
    AttachComLine(1, line.Host());
  }
  // The serial machine outlives a test while line does not, so the attachment is dropped before
  // the fixture goes.
  void TearDown() override { SerialMachineReset(); }
  FakeLine line;
};

struct PatternCase {
  uint32_t rate;
  uint8_t dataBits;
  char parity;
  uint8_t stopBits;
  uint8_t al;
};

TEST_F(FossilTest, InitSendsTheLinePattern) {
  // The expected AL packs data bits minus 5 in bits 0-1, two stop bits as bit 2, parity in bits
  // 3-4 and the rate code in bits 5-7. For 9600 7e2 that is 111 11 1 10, or FEh. The odd rows pin
  // the fallbacks: parity 'x' counts as none, 9 data bits give 00, 3 or 0 stop bits count as one,
  // and 38400 and 57600 get rate code 000, as 19200 does.
  const PatternCase cases[] = {
      {2400, 8, 'N', 1, 0xA3},  {9600, 7, 'e', 2, 0xFE},  {19200, 8, 'N', 1, 0x03}, {150, 5, 'O', 1, 0x28},
      {300, 6, 'E', 1, 0x59},   {600, 8, 'o', 1, 0x6B},   {1200, 8, 'x', 1, 0x83},  {4800, 7, 'n', 2, 0xC6},
      {38400, 9, 'N', 3, 0x00}, {57600, 8, 'E', 0, 0x1B},
  };
  for (const PatternCase& c : cases) {
    SCOPED_TRACE(c.rate);
    FossilLogStart();
    FossilInit(1, c.rate, c.dataBits, c.parity, c.stopBits);
    // An ASSERT, because the next lines index calls[0].
    ASSERT_EQ(FossilLog.calls.size(), 1u);
    EXPECT_EQ(FossilLog.calls[0].function, 0x00);
    EXPECT_EQ(FossilLog.calls[0].al, c.al);
    EXPECT_EQ(FossilLog.calls[0].dx, 0);
  }
  FossilLogStart();
  FossilInit(1, 0, 8, 'N', 1);
  EXPECT_TRUE(FossilLog.calls.empty()) << "rate 0 makes no call";
}

// One wrapper call; run takes only the port, so that functions with different parameters fit one
// table.
struct CallCase {
  const char* name;
  std::function<void(uint16_t)> run;
  uint8_t function;
  uint8_t al;
};

TEST_F(FossilTest, EveryCallPassesPortMinusOneAndZeroElsewhere) {
  const CallCase cases[] = {
      {"check", [](uint16_t p) { FossilCheck(p); }, 0x04, 0x00},
      {"dtr on", [](uint16_t p) { FossilSetDtr(p, 1); }, 0x06, 0x01},
      {"dtr off", [](uint16_t p) { FossilSetDtr(p, 0); }, 0x06, 0x00},
      {"dtr 2 counts as off", [](uint16_t p) { FossilSetDtr(p, 2); }, 0x06, 0x00},
      {"carrier", [](uint16_t p) { FossilCarrier(p); }, 0x03, 0x00},
      {"flush", [](uint16_t p) { FossilFlushOutput(p); }, 0x08, 0x00},
      {"char ready", [](uint16_t p) { FossilCharReady(p); }, 0x0C, 0x00},
      {"ring check", [](uint16_t p) { FossilRingCheck(p); }, 0x0C, 0x00},
      {"send", [](uint16_t p) { FossilSendByte(p, 'Q'); }, 0x01, 'Q'},
      {"read", [](uint16_t p) { FossilReadChar(p); }, 0x02, 0x00},
  };
  for (uint16_t port : {1, 3, 8}) {
    FakeLine other;
    AttachComLine(port, (port == 1 ? line : other).Host());
    for (const CallCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " on port " + std::to_string(port));
      (port == 1 ? line : other).Type("k");  // so that the receive call has a byte
      // Started after the key is typed and just before the call, so the log holds that call alone.
      FossilLogStart();
      c.run(port);
      ASSERT_EQ(FossilLog.calls.size(), 1u);
      const FossilCall& call = FossilLog.calls[0];
      EXPECT_EQ(call.function, c.function);
      EXPECT_EQ(call.al, c.al);
      EXPECT_EQ(call.dx, port - 1);
      EXPECT_EQ(call.bx, 0);
      EXPECT_EQ(call.cx, 0);
      // The read case has already taken the 'k', hence the test before reading. These calls reach
      // the driver too, so they must come after the checks on the log.
      if (FossilCharReady(port)) FossilReadChar(port);  // leave the line empty for the next case
    }
  }
}

TEST_F(FossilTest, TextAndLineSendCharactersThenCrLf) {
  FossilSendText(1, "");
  EXPECT_EQ(line.written, "");
  FossilSendLine(1, "");
  // TakeWritten empties the record, so the last check sees only "AT", "Z" and one line end;
  // FossilSendText adds none of its own.
  EXPECT_EQ(line.TakeWritten(), "\r\n");
  FossilSendText(1, "AT");
  FossilSendLine(1, "Z");
  EXPECT_EQ(line.TakeWritten(), "ATZ\r\n");
}

TEST_F(FossilTest, PeekRingCheckAndRead) {
  EXPECT_FALSE(FossilCharReady(1));
  EXPECT_FALSE(FossilRingCheck(1));
  // The ring check looks only at the first waiting character, so the CR behind 'x' stays unseen
  // until 'x' is read.
  line.Type("x\r");
  EXPECT_TRUE(FossilCharReady(1));
  EXPECT_FALSE(FossilRingCheck(1)) << "a character other than CR is no ring";
  EXPECT_EQ(FossilReadChar(1), 'x') << "and it is left for the read";
  EXPECT_TRUE(FossilRingCheck(1));
  EXPECT_TRUE(FossilCharReady(1));
  EXPECT_EQ(FossilReadChar(1), '\r');
  EXPECT_FALSE(FossilCharReady(1));
}

TEST_F(FossilTest, CarrierIsBitSevenOfTheStatus) {
  line.modemStatus = kLineDcd;
  EXPECT_TRUE(FossilCarrier(1));
  line.modemStatus = kLineCts | kLineDsr | kLineRi;
  EXPECT_FALSE(FossilCarrier(1));
  EXPECT_FALSE(FossilCarrier(2)) << "a port with no line has no carrier";
}

// With a driver resident the check is one call of function 04h for the port, answered with the
// signature, and it returns leaving the local screen as it was (the failure path resets the mode).
TEST_F(FossilTest, CheckReturnsWhenTheSignatureAnswers) {
  VideoReset(25);
  VideoMemory()[0] = 'X';
  // Port 2 has no line attached, yet the check passes: it asks for the driver, not for a line.
  for (uint16_t port : {1, 2}) {
    SCOPED_TRACE(port);
    FossilLogStart();
    FossilCheck(port);
    ASSERT_EQ(FossilLog.calls.size(), 1u);
    EXPECT_EQ(FossilLog.calls[0].function, kFossilInitDriver);
    EXPECT_EQ(FossilLog.calls[0].dx, port - 1);
    EXPECT_EQ(FossilLog.calls[0].result, kFossilSignature);
  }
  EXPECT_EQ(VideoMemory()[0], 'X');
}

TEST_F(FossilTest, CheckWithoutFossilEndsTheProgramWithFourLines) {
  FossilSetResident(false);
  // The title has 22 characters, and 54 blanks fill it to the 76 of the rule. The rule character
  // is several bytes in UTF-8, so it needs the parentheses for {76} to repeat all of it.
  EXPECT_EXIT(FossilCheck(1), ::testing::ExitedWithCode(1),
              "QUORIN BBS System v1\\.0 {54}\n(─){76}\n■ BBS closed with errors\\.\n"
              "■ Fossil driver is not loaded\\.");
}

// From inside the ended child: the video mode, its row count and the top five rows of the local screen, with
// the rule and bullet characters shown as '-' and '#'.
void ReportLocalScreen(int) {
  std::string report =
      "mode " + std::to_string(VideoState.mode) + " rows " + std::to_string(VideoState.rows) + "\n";
  const uint8_t* mem = VideoMemory();
  for (int row = 0; row < 5; ++row) {
    std::string text;
    for (int column = 0; column < kScreenColumns; ++column) {
      // Each cell is two bytes with the character first: on an 80-column screen, row 1, column 2
      // is at (80 + 2) * 2 = 164.
      uint8_t c = mem[(row * kScreenColumns + column) * 2];
      text += c == 196 ? '-' : c == 254 ? '#' : c == 0 ? ' ' : static_cast<char>(c);
    }
    // For a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole text is
    // erased and the row prints as [].
    text.erase(text.find_last_not_of(' ') + 1);
    report += "row " + std::to_string(row + 1) + " [" + text + "]\n";
  }
  // EXPECT_EXIT matches what the child writes to stderr, so the report has to go there.
  std::fputs(report.c_str(), stderr);
}

TEST_F(FossilTest, CheckWithoutFossilWritesTheLinesOnAClearedLocalScreen) {
  FossilSetResident(false);
  EXPECT_EXIT(
      {
        VideoReset(50);
        CrtWindow(1, 3, 80, 50);  // a status line's window and old text must not survive
        CrtGotoXY(1, 3);          // screen row 5
        CrtWrite("stale text");
        AddExitHook(ReportLocalScreen);
        FossilCheck(1);
      },
      ::testing::ExitedWithCode(1),
      ::testing::HasSubstr("mode 3 rows 25\nrow 1 [QUORIN BBS System v1.0]\nrow 2 [" + std::string(76, '-') +
                           "]\nrow 3 [# BBS closed with errors.]\nrow 4 [# Fossil driver is not loaded.]\n"
                           "row 5 []\n"));
}

TEST_F(FossilTest, PortZeroHasNoFossilToAnswer) {
  // The driver is resident here, unlike in the two tests above; port 0 alone makes the check fail.
  EXPECT_EXIT(FossilCheck(0), ::testing::ExitedWithCode(1), "Fossil driver is not loaded");
}

struct HangUpCase {
  const char* name;
  int dropAfterAttempts;  // carrier drops once this many "ATH0" lines went out; -1 never
  bool dropWithDtr;       // the modem hangs up when DTR drops
  int attempts;           // "+++" ... "ATH0" rounds expected
  bool result;
  int64_t elapsedMs;
};

TEST_F(FossilTest, HangUpTriesTheModemCommandsAtMostThreeTimes) {
  // The expected time is 600 ms for the DTR drop plus 6000 ms for each attempt: two attempts give
  // 600 + 2 * 6000 = 12600. The last two rows take equally long and differ only in the result, so
  // carrier must be looked at once more after the third attempt.
  const HangUpCase cases[] = {
      {"carrier goes with DTR", -1, true, 0, true, 600},
      {"carrier goes after the first attempt", 1, false, 1, true, 6600},
      {"carrier goes during the second attempt", 2, false, 2, true, 12600},
      {"carrier goes after the third attempt", 3, false, 3, true, 18600},
      {"carrier never goes", -1, false, 3, false, 18600},
  };
  for (const HangUpCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigned in place, so the object attached in SetUp stays the same while its written bytes,
    // controls and hook start afresh.
    line = FakeLine{};
    line.dropCarrierOnHangUp = c.dropWithDtr;
    int drop = c.dropAfterAttempts;
    // Recounts the complete "ATH0" lines in everything written so far, so carrier drops only once
    // the CR LF of the chosen attempt is out.
    line.onWrite = [drop](FakeLine& l) {
      size_t count = 0;
      for (size_t at = l.written.find("ATH0\r\n"); at != std::string::npos;
           at = l.written.find("ATH0\r\n", at + 1)) {
        ++count;
      }
      if (drop >= 0 && count >= static_cast<size_t>(drop)) l.SetCarrier(false);
    };
    int64_t start = ClockMillis();
    EXPECT_EQ(FossilHangUp(1), c.result);
    EXPECT_EQ(ClockMillis() - start, c.elapsedMs);
    std::string expected;
    // The escape "+++" goes out without a line end. With no attempts expected must stay empty:
    // once DTR has ended the call, no command is sent.
    for (int i = 0; i < c.attempts; ++i) expected += "+++ATH0\r\n";
    EXPECT_EQ(line.written, expected);
    // DTR is dropped and then raised again in every case, even when the drop alone ends the call.
    ASSERT_GE(line.controls.size(), 2u);
    EXPECT_FALSE(line.controls[0].dtr);
    EXPECT_TRUE(line.controls[1].dtr);
  }
}

}  // namespace
