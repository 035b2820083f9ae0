// The UART driver's send path against the 8250 model's wire side: what one byte costs the line, and
// that a caller's XON reaches the driver while it waits in XOFF with nothing but MSR reads.
#include <gtest/gtest.h>

#include <string>

#include "kit/comm/uart.h"
#include "platform/clock/clock.h"
#include "platform/serial/uart_model.h"
#include "platform/service.h"
#include "tests/support/fake_line.h"

namespace {

// A caller who sends XON after the door has looked at the modem lines a given number of times.
struct LateXonRecord {
  FakeLine* line;                // the caller's line
  uint8_t (*status)(void* ctx);  // the line's own status answer
  int statusReadsLeft;           // status queries until the XON is typed
};
LateXonRecord LateXon = {};

uint8_t StatusThenXon(void* ctx) {
  if (LateXon.statusReadsLeft > 0 && --LateXon.statusReadsLeft == 0) LateXon.line->Type("\x11");
  return LateXon.status(ctx);
}

class SendPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseVirtualClock(2026, 12, 22, 12, 0, 0);
    AttachComLine(1, line.Host());
    UartOpen(1, 38400, 0, 0, 0, 8, 'N', 1);
  }
  void TearDown() override {
    UartClose();
    UartReset();
    SerialMachineReset();
  }
  FakeLine line;
};

TEST_F(SendPathTest, EachByteSentAsksTheLineForItsStatusOnce) {
  int before = line.statusReads;
  for (char c : std::string("status")) UartSendByte(static_cast<uint8_t>(c));
  EXPECT_EQ(line.written, "status");
  EXPECT_EQ(line.statusReads - before, 6) << "the CTS test reads MSR; nothing else asks";
}

TEST_F(SendPathTest, XonArrivingDuringTheXoffWaitEndsItAtOnce) {
  VirtualClock.stepPerReadMs = 1;
  line.Type("\x13");
  for (int i = 0; i < 10 && !line.incoming.empty(); ++i) ServicePoll();
  ASSERT_TRUE(UartState.xoffReceived);

  HostLine h = line.Host();
  LateXon = {&line, h.modemStatus, 20};
  h.modemStatus = StatusThenXon;
  AttachComLine(1, h);
  int64_t start = ClockMillis();
  UartSendByte('a');
  // The wait reads only MSR (the carrier test); each read must still let the XON in.
  EXPECT_LT(ClockMillis() - start, 100);
  EXPECT_FALSE(UartState.xoffReceived);
  EXPECT_EQ(line.written, "a");
}

}  // namespace
