// The UART driver against the 8250 and 8259 models: what it programs (read back from the port
// log), the receive ring under real interrupt delivery, XON/XOFF, the bounded send waits,
// carrier sampling, hang-up and close.
#include "kit/comm/uart.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/serial/interrupts.h"
#include "platform/serial/ports.h"
#include "platform/serial/uart_model.h"
#include "platform/serial/uart_regs.h"
#include "platform/service.h"
#include "tests/support/fake_line.h"

namespace {

// Stands in for the handler that was in a vector before the driver opened. Its address only has to
// differ from nullptr and from UartReceiveInterrupt, so that a restored vector can be recognised.
void PreviousHandler() {}

// Puts each access on a line of its own, such as OUT 3FBh 03h, so that one string comparison
// checks direction, port, value and order together.
std::string Hex(const std::vector<PortAccess>& log) {
  std::string out;
  char buf[32];
  for (const PortAccess& a : log) {
    std::snprintf(buf, sizeof buf, "%s %Xh %02Xh\n", a.write ? "OUT" : "IN", a.port, a.value);
    out += buf;
  }
  return out;
}

class UartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseVirtualClock(2026, 12, 22, 12, 0, 0);
    AttachComLine(1, line.Host());
  }
  // UartState and the machine model are globals that outlive a test. The close runs first, while
  // UartState still holds the saved values it puts back.
  void TearDown() override {
    UartClose();
    UartReset();
    SerialMachineReset();
  }
  void Open(uint32_t rate = 38400) { UartOpen(1, rate, 0, 0, 0, 8, 'N', 1); }
  // Lets the machine take everything the caller sent (each service point drains the line).
  void Deliver() {
    // The bound of 1000 turns a line that is never drained into a failed expectation later in the
    // test instead of an endless loop.
    for (int i = 0; i < 1000 && !line.incoming.empty(); ++i) ServicePoll();
  }
  // Reads through the driver's own receive calls and so empties the ring; a second call without
  // new input returns an empty string.
  std::string Ring() {
    std::string out;
    while (UartByteWaiting()) out += static_cast<char>(UartReceiveByte());
    return out;
  }
  FakeLine line;
};

TEST_F(UartTest, OpenProgramsTheChipInTheDocumentedOrder) {
  PortLogStart();
  // Rate 2400 gives divisor 115200 / 2400 = 48, which is 30h in the low byte and 0 in the high
  // byte. Unmasking IRQ 4 clears bit 4 of the mask, so B8h becomes A8h.
  UartOpen(1, 2400, 0, 0, 0, 8, 'N', 1);
  PortLogStop();
  EXPECT_EQ(Hex(PortLog.entries),
            "IN 3FBh 00h\n"   // line control saved
            "OUT 3FBh 03h\n"  // 8N1
            "IN 3FBh 03h\n"
            "OUT 3FBh 03h\n"  // DLAB off
            "IN 3FDh 60h\n"   // stale status and data dropped
            "IN 3F8h 00h\n"
            "IN 21h B8h\n"  // mask saved, IRQ 4 opened
            "OUT 21h A8h\n"
            "IN 3F9h 00h\n"  // interrupt enable saved, received data only
            "OUT 3F9h 01h\n"
            "IN 3FCh 03h\n"  // OUT2 added, DTR and RTS as found
            "OUT 3FCh 0Bh\n"
            "IN 3FBh 03h\n"
            "OUT 3FBh 83h\n"  // divisor 48
            "OUT 3F8h 30h\n"
            "OUT 3F9h 00h\n"
            "OUT 3FBh 03h\n");
  EXPECT_EQ(GetIntVec(0x0C), &UartReceiveInterrupt);
  EXPECT_TRUE(UartState.portOpen);
  EXPECT_TRUE(InterruptsEnabled());
  ASSERT_FALSE(line.configs.empty());
  // Only the last configuration reported to the line has to match, because the chip passes through
  // partly programmed states on the way.
  EXPECT_EQ(line.configs.back().bitsPerSecond, 2400u);
  EXPECT_TRUE(line.controls.empty()) << "opening must not touch DTR or RTS";
}

// One row of the port table with the 8259 mask expected after opening. The mask starts at B8h and
// loses the bit of the IRQ: bit 4 leaves A8h, bit 3 leaves B0h.
struct PortCase {
  uint16_t port;
  uint16_t base;
  uint16_t irq;
  uint8_t vector;
  uint8_t maskAfter;
};

TEST_F(UartTest, PortTableGivesBaseIrqAndVector) {
  const PortCase cases[] = {
      {1, 0x3F8, 4, 0x0C, 0xA8},  {2, 0x2F8, 3, 0x0B, 0xB0},  {3, 0x3E8, 4, 0x0C, 0xA8},
      {4, 0x2E8, 3, 0x0B, 0xB0},  {5, 0x4220, 3, 0x0B, 0xB0}, {6, 0x4228, 3, 0x0B, 0xB0},
      {7, 0x5220, 3, 0x0B, 0xB0}, {8, 0x5228, 3, 0x0B, 0xB0},
  };
  for (const PortCase& c : cases) {
    SCOPED_TRACE(c.port);
    // Each row starts from a fresh machine, so maskAfter shows the effect of this row's IRQ alone.
    SerialMachineReset();
    UartReset();
    UartOpen(c.port, 9600, 0, 0, 0, 8, 'N', 1);
    EXPECT_EQ(UartState.base, c.base);
    EXPECT_EQ(UartState.irq, c.irq);
    EXPECT_EQ(UartState.vector, c.vector);
    EXPECT_EQ(Pic.imr, c.maskAfter);
    EXPECT_EQ(GetIntVec(c.vector), &UartReceiveInterrupt);
    EXPECT_EQ(ComUart[c.port].divisorLow, 12);
    EXPECT_EQ(ComUart[c.port].ier, kIerReceivedData);
    UartClose();
  }
}

TEST_F(UartTest, IrqOverrideTakesBaseAndVectorFromTheOverride) {
  // Moves the model's port 2 to IRQ 5 to match the override below. The open still names port 1, so
  // using the table's base or vector would show up in the checks.
  SetComIrq(2, 5);
  PortLogStart();
  UartOpen(1, 9600, 0x2F8, 5, 0x0D, 8, 'N', 1);
  PortLogStop();
  EXPECT_EQ(UartState.base, 0x2F8);
  // B8h without bit 5 (20h) is 98h.
  EXPECT_EQ(Pic.imr, 0x98) << "IRQ 5 unmasked";
  EXPECT_EQ(GetIntVec(0x0D), &UartReceiveInterrupt);
  EXPECT_EQ(GetIntVec(0x0C), nullptr) << "the table's vector for port 1 is not used";
  for (const PortAccess& a : PortLog.entries) {
    // Allowed are the mask register at 21h and the eight registers from 2F8h to 2FFh; a single
    // access at 3F8h would mean that the table's base was used.
    EXPECT_TRUE(a.port == 0x21 || (a.port >= 0x2F8 && a.port < 0x300)) << std::hex << a.port;
  }
}

TEST_F(UartTest, IrqAboveSevenLeavesTheMasterMaskAlone) {
  // The mask at 21h has bits for IRQ 0 to 7 only. 40 and 65535 are also too large as shift counts
  // for a 32-bit value, so the mask bit must not be computed for them. The vector is still
  // installed.
  for (uint16_t irq : {10, 15, 40, 65535}) {
    SCOPED_TRACE(irq);
    UartOpen(1, 9600, 0x3F8, irq, 0x72, 8, 'N', 1);
    EXPECT_EQ(Pic.imr, 0xB8);
    EXPECT_EQ(GetIntVec(0x72), &UartReceiveInterrupt);
  }
}

TEST_F(UartTest, PortWithoutTableEntryOrOverrideProgramsNothing) {
  // The log keeps running through the open and all the calls after it, so the empty list at the
  // end covers sending, carrier, ring and hang-up as well.
  PortLogStart();
  UartOpen(9, 9600, 0, 0, 0, 8, 'N', 1);
  EXPECT_FALSE(UartState.portOpen);
  EXPECT_EQ(GetIntVec(0x08), nullptr) << "the timer's vector stays as it was";
  // With no hardware named, the line behaves as absent instead of poking ports from address 0.
  UartSendByte('x');
  EXPECT_FALSE(UartCarrier());
  EXPECT_FALSE(UartRing());
  int64_t start = ClockMillis();
  UartHangUp();
  // The second for which a hang-up holds the lines down is skipped too, as there are no lines to
  // drop.
  EXPECT_EQ(ClockMillis(), start);
  EXPECT_TRUE(PortLog.entries.empty());
}

// The divisor is split into the two latch bytes. Rate 300 gives 384 = 0180h, so low 80h and high
// 01h; rate 110 gives 1047.27, cut to 1047 = 0417h; rate 33600 gives 3.43, cut to 3, the same as
// 38400.
struct DivisorCase {
  uint32_t rate;
  uint8_t low;
  uint8_t high;
};

TEST_F(UartTest, DivisorIs115200OverTheRateWithTheFractionDropped) {
  const DivisorCase cases[] = {
      {2400, 0x30, 0x00}, {300, 0x80, 0x01}, {38400, 3, 0},     {57600, 2, 0},
      {115200, 1, 0},     {33600, 3, 0},     {110, 0x17, 0x04},
  };
  for (const DivisorCase& c : cases) {
    SCOPED_TRACE(c.rate);
    PortLogStart();
    UartOpen(1, c.rate, 0, 0, 0, 8, 'N', 1);
    PortLogStop();
    // The two writes after DLAB goes on are the latch's low and high byte.
    const auto& log = PortLog.entries;
    size_t i = 0;
    while (i < log.size() && !(log[i].write && log[i].port == 0x3FB && (log[i].value & kLcrDlab))) ++i;
    // Guards the indexing below: if no write with DLAB on was found, i equals the log's size and
    // the test stops here. It also requires an entry after the two divisor bytes.
    ASSERT_LT(i + 3, log.size());
    EXPECT_EQ(log[i + 1].port, 0x3F8);
    EXPECT_EQ(log[i + 1].value, c.low);
    EXPECT_EQ(log[i + 2].port, 0x3F9);
    EXPECT_EQ(log[i + 2].value, c.high);
    // The log proves the order of the writes; the model's latch proves that DLAB was on when they
    // arrived, since the same two ports otherwise reach the data and interrupt enable registers.
    EXPECT_EQ(ComUart[1].divisorLow, c.low);
    EXPECT_EQ(ComUart[1].divisorHigh, c.high);
  }
}

// The value is a sum of bits: 02h for 7 data bits or 03h for 8, 04h for two stop bits, 08h for
// parity and 10h for even. So 7E1 is 02h + 08h + 10h = 1Ah. Settings the driver does not know fall
// back: other lengths to 8 bits, other parity letters, lower case included, to none, other stop
// counts to one.
struct LineControlCase {
  uint8_t dataBits;
  char parity;
  uint8_t stopBits;
  uint8_t value;
};

TEST_F(UartTest, LineControlValue) {
  const LineControlCase cases[] = {
      {8, 'N', 1, 0x03}, {7, 'E', 1, 0x1A}, {8, 'O', 2, 0x0F}, {8, 'e', 1, 0x03},
      {8, 'o', 1, 0x03}, {5, 'N', 1, 0x03}, {6, 'N', 1, 0x03}, {7, 'N', 2, 0x06},
      {8, 'N', 3, 0x03}, {8, 'N', 0, 0x03}, {7, 'S', 1, 0x02},
  };
  for (const LineControlCase& c : cases) {
    SCOPED_TRACE(std::string(1, c.parity) + std::to_string(c.dataBits) + std::to_string(c.stopBits));
    // Closing before the log starts keeps the restoring writes of the previous row out of it.
    // Entry 0 is then the read that saves line control and entry 1 the write under test.
    UartClose();
    PortLogStart();
    UartOpen(1, 9600, 0, 0, 0, c.dataBits, c.parity, c.stopBits);
    PortLogStop();
    ASSERT_GE(PortLog.entries.size(), 2u);
    EXPECT_EQ(PortLog.entries[1].port, 0x3FB);
    EXPECT_EQ(PortLog.entries[1].value, c.value);
    EXPECT_EQ(ComUart[1].lcr, c.value) << "DLAB is off again at the end";
  }
}

TEST_F(UartTest, CloseRestoresInterruptEnableLineControlMaskAndVectorOnly) {
  // The vector, line control, interrupt enable and mask are set to values that opening does not
  // leave behind, so each restore can be told from a register that was left alone.
  SetIntVec(0x0C, PreviousHandler);
  OutPort(0x3FB, 0x1E);  // found: 7E2
  OutPort(0x3F9, kIerModemStatus);
  Pic.imr = 0xBC;
  Open(2400);
  EXPECT_EQ(UartState.savedLineControl, 0x1E);
  line.Type("z");
  Deliver();
  UartClose();

  EXPECT_FALSE(UartState.portOpen);
  EXPECT_EQ(ComUart[1].ier, kIerModemStatus);
  EXPECT_EQ(ComUart[1].lcr, 0x1E);
  EXPECT_EQ(Pic.imr, 0xBC);
  EXPECT_EQ(GetIntVec(0x0C), &PreviousHandler);
  EXPECT_EQ(ComUart[1].divisorLow, 48) << "divisor stays as programmed";
  EXPECT_EQ(ComUart[1].mcr, kMcrDtr | kMcrRts | kMcrOut2) << "the call is not dropped";
  EXPECT_TRUE(line.controls.empty());
  EXPECT_EQ(Ring(), "z") << "the ring is not cleared";
}

TEST_F(UartTest, CloseWithoutOpenAndReopenCloseFirst) {
  PortLogStart();
  UartClose();
  EXPECT_TRUE(PortLog.entries.empty());

  SetIntVec(0x0C, PreviousHandler);
  Open();
  Open();  // the second open must not save our own handler as the previous one
  UartClose();
  EXPECT_EQ(GetIntVec(0x0C), &PreviousHandler);
  EXPECT_EQ(Pic.imr, 0xB8);
}

TEST_F(UartTest, RingHoldsAtMost8192AndDropsLaterBytesWhileReceptionGoesOn) {
  Open();
  line.TypeRepeated('a', 8192);
  // The ring is full after the 8192 letters, so all four of these are counted as dropped.
  line.Type("LOST");
  Deliver();
  EXPECT_EQ(UartState.receiveCount, 8192);
  EXPECT_EQ(UartState.bytesDropped, 4u);
  EXPECT_TRUE(line.incoming.empty()) << "a full ring still empties the UART";

  EXPECT_EQ(UartReceiveByte(), 'a');
  // One byte was read, so there is room for b; c is the fifth byte dropped.
  line.Type("bc");
  Deliver();
  EXPECT_EQ(UartState.receiveCount, 8192) << "one slot freed, one byte stored";
  std::string all = Ring();
  ASSERT_EQ(all.size(), 8192u);
  EXPECT_EQ(all.back(), 'b');
  EXPECT_EQ(UartState.bytesDropped, 5u);
}

// The buffer has 8193 slots, 0 to 8192, for at most 8192 bytes. Head is the next slot to write and
// tail the next to read, so after 8192 bytes both have reached the last slot without wrapping.
TEST_F(UartTest, IndicesWrapToZeroAfterSlot8192) {
  Open();
  std::string sent;
  for (int i = 0; i < 8192; ++i) sent += static_cast<char>('A' + i % 26);
  line.Type(sent);
  Deliver();
  EXPECT_EQ(UartState.receiveHead, 8192);
  EXPECT_EQ(Ring(), sent);
  EXPECT_EQ(UartState.receiveTail, 8192);

  line.Type("!?");  // byte 8193 goes to slot 8192, byte 8194 to slot 0
  Deliver();
  EXPECT_EQ(UartState.receiveHead, 1);
  EXPECT_EQ(UartState.receiveBuffer[8192], '!');
  EXPECT_EQ(UartState.receiveBuffer[0], '?');
  EXPECT_EQ(Ring(), "!?");
  EXPECT_EQ(UartState.receiveTail, 1);
}

TEST_F(UartTest, CallerFloodingAMegabyteKeepsTheRingFull) {
  Open();
  constexpr size_t kFlood = 1u << 20;
  line.TypeRepeated('F', kFlood);
  // Nothing reads the ring meanwhile. To finish within 1000 polls, each has to take about 1049
  // bytes on average.
  for (int i = 0; i < 1000 && !line.incoming.empty(); ++i) ServicePoll();
  EXPECT_TRUE(line.incoming.empty());
  EXPECT_EQ(line.bytesRead, kFlood);
  EXPECT_EQ(UartState.receiveCount, kReceiveLimit);
  EXPECT_EQ(UartState.bytesDropped, kFlood - kReceiveLimit);
  // A handler that leaves out the end-of-interrupt command leaves its in-service bit set, and the
  // 8259 then holds back further interrupts of that level.
  EXPECT_EQ(Pic.isr, 0) << "every interrupt was acknowledged";
}

// What the caller types, what must remain in the ring, and the XOFF flag afterwards. In the last
// row y clears the XOFF before it and is stored, then the second XOFF sets the flag again.
struct FlowCase {
  const char* received;
  const char* stored;
  bool xoff;
};

TEST_F(UartTest, XonAndXoffAreTakenOutOfTheStream) {
  const FlowCase cases[] = {
      {"a\x13", "a", true},
      {"\x13\x11"
       "b",
       "b", false},
      {"\x13"
       "c",
       "c", false},  // any byte resumes output and is kept
      {"\x11\x11", "", false},
      {"\x13\x13", "", true},
      {"x\x13y\x13", "xy", true},
  };
  Open();
  for (const FlowCase& c : cases) {
    SCOPED_TRACE(c.stored);
    // The rows share one open port, so a flag left on by the row before must not decide this one.
    UartState.xoffReceived = false;
    line.Type(c.received);
    Deliver();
    EXPECT_EQ(Ring(), c.stored);
    EXPECT_EQ(UartState.xoffReceived, c.xoff);
  }
}

TEST_F(UartTest, SendByteRaisesModemLinesAndWaitsForCtsAndThre) {
  Open();
  PortLogStart();
  UartSendByte('h');
  PortLogStop();
  // B0h is DCD, DSR and CTS; 60h is an empty transmitter. Both are ready at the first read, so
  // each register is read once before the byte goes out.
  EXPECT_EQ(Hex(PortLog.entries),
            "OUT 3FCh 0Bh\n"
            "IN 3FEh B0h\n"
            "IN 3FDh 60h\n"
            "OUT 3F8h 68h\n");
  EXPECT_EQ(line.written, "h");
  EXPECT_TRUE(InterruptsEnabled());
}

TEST_F(UartTest, SendWaitsEndWhenTheirLimitRunsOut) {
  Open();
  // Each clock read moves time on by 1 ms. Without this the virtual clock would stand still inside
  // a wait and the limit would not run out.
  VirtualClock.stepPerReadMs = 1;
  line.modemStatus = kLineDcd;  // no CTS: the peer is gone
  int64_t start = ClockMillis();
  UartSendByte('1');
  int64_t waited = ClockMillis() - start;
  EXPECT_GE(waited, kCtsWaitMs);
  EXPECT_LT(waited, kCtsWaitMs + 100);
  start = ClockMillis();
  UartSendByte('2');
  EXPECT_LT(ClockMillis() - start, 10) << "a stalled line is not waited for byte after byte";
  EXPECT_EQ(line.written, "12");

  line.modemStatus = kLineDcd | kLineCts;
  UartSendByte('3');
  EXPECT_FALSE(UartState.flowStalled) << "CTS seen again: waits are back";
}

TEST_F(UartTest, XoffHoldsOutputUntilXonCarrierLossOrTheLimit) {
  Open();
  VirtualClock.stepPerReadMs = 1;
  line.Type("\x13");
  Deliver();
  ASSERT_TRUE(UartState.xoffReceived);

  // Carrier drops during the wait: the byte goes out.
  line.statusScript.assign(50, kLineCts | kLineDcd);
  // Carrier shows on 50 reads and is gone on the next. CTS stays on, so the CTS wait adds no time
  // of its own.
  line.statusScript.push_back(kLineCts);
  int64_t start = ClockMillis();
  UartSendByte('a');
  EXPECT_EQ(line.written, "a");
  EXPECT_LT(ClockMillis() - start, 1000);

  // A peer that never sends XON: output resumes after the limit.
  line.modemStatus = kLineCts | kLineDcd;
  line.Type("\x13");
  Deliver();
  ASSERT_TRUE(UartState.xoffReceived);
  start = ClockMillis();
  UartSendByte('b');
  EXPECT_GE(ClockMillis() - start, kXoffWaitMs);
  // Running out of time clears the flag too, so later bytes do not wait for the same XOFF again.
  EXPECT_FALSE(UartState.xoffReceived);
  EXPECT_EQ(line.written, "ab");

  // XON before the send: no wait.
  line.Type("\x13\x11");
  Deliver();
  start = ClockMillis();
  UartSendByte('c');
  EXPECT_LT(ClockMillis() - start, 10);
  EXPECT_EQ(line.written, "abc");
}

TEST_F(UartTest, CarrierCountsIfAnyOfAThousandReadsShowsDcd) {
  Open();
  // DCD appears on the thousandth read only, the last one that may count.
  line.statusScript.assign(999, kLineCts);
  line.statusScript.push_back(kLineCts | kLineDcd);
  line.modemStatus = kLineCts;
  EXPECT_TRUE(UartCarrier()) << "flickering DCD still counts";

  line.statusScript.assign(1000, kLineCts);
  // This entry would be read number 1001. It has to be left in the script, which proves that
  // sampling stopped in time.
  line.statusScript.push_back(kLineCts | kLineDcd);
  EXPECT_FALSE(UartCarrier());
  EXPECT_EQ(line.statusScript.size(), 1u) << "exactly 1000 reads";

  line.modemStatus = kLineDcd;
  EXPECT_TRUE(UartCarrier());
  EXPECT_FALSE(UartRing());
  line.modemStatus = kLineRi;
  EXPECT_TRUE(UartRing());
}

TEST_F(UartTest, HangUpDropsTheLinesForASecondAndMutesInterruptsUntilTheNextSend) {
  Open();
  PortLogStart();
  int64_t start = ClockMillis();
  UartHangUp();
  PortLogStop();
  EXPECT_EQ(ClockMillis() - start, 1000);
  // 00h drops DTR and RTS, and 03h raises them again without OUT2. On a PC OUT2 gates the UART's
  // interrupt, so reception stays mute although the port is open.
  EXPECT_EQ(Hex(PortLog.entries), "OUT 3FCh 00h\nOUT 3FCh 03h\n");
  ASSERT_EQ(line.controls.size(), 2u);
  EXPECT_FALSE(line.controls[0].dtr);
  EXPECT_FALSE(line.controls[0].rts);
  EXPECT_TRUE(line.controls[1].dtr);
  EXPECT_TRUE(UartState.portOpen);

  line.Type("qr");
  Deliver();
  EXPECT_FALSE(UartByteWaiting()) << "OUT2 is off";
  // Sending writes 0Bh to modem control, which turns OUT2 back on; the bytes that waited on the
  // line then arrive in order.
  UartSendByte('x');
  Deliver();
  EXPECT_EQ(Ring(), "qr");
}

}  // namespace
