// The serial machine models: the 8250's registers and bits, its wire side, the conditions under
// which it raises its interrupt, the 8259's mask, priority and EOI, and the FOSSIL model's answers.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/registers.h"
#include "platform/serial/fossil_model.h"
#include "platform/serial/interrupts.h"
#include "platform/serial/ports.h"
#include "platform/serial/uart_model.h"
#include "platform/serial/uart_regs.h"
#include "platform/service.h"
#include "tests/support/fake_line.h"

namespace {

// Drives the emulated UART, interrupt controller and FOSSIL through the same ports and calls a DOS
// program would use, then compares what a fake line on COM1 recorded with what the registers and
// the handler saw. Interrupt handlers run inside the call that lets them through (a port access,
// ServicePoll, EnableInterrupts or PicRequest), so an assertion on the next line already sees
// their effect. The machine state is global: the fixture wires a line before a test and resets the
// machine after it.
constexpr uint16_t kCom1 = 0x3F8;

// Shared between test and handler through a global, because an interrupt handler takes no
// arguments. With acknowledge false the handler skips its EOI, which leaves the IRQ in service.
struct HandlerLog {
  int calls;
  std::string bytes;
  bool acknowledge;
};
HandlerLog Handled = {};

// A minimal receive handler: one byte per interrupt, then EOI.
void TestHandler() {
  ++Handled.calls;
  // Reading the data register also empties it, so the next byte on the line can move in and raise
  // a new request before the EOI below is sent.
  Handled.bytes += static_cast<char>(InPort(kCom1 + kUartData));
  if (Handled.acknowledge) OutPort(kPicCommandPort, kPicNonSpecificEoi);
}

class SerialModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Handled = {0, "", true};
    AttachComLine(1, line.Host());
  }
  // Runs while the line member still exists, and keeps vectors, masks and register values from
  // reaching the next test.
  void TearDown() override { SerialMachineReset(); }
  // Everything the receive interrupt needs, as a driver would set it up.
  void ArmReceiveInterrupt() {
    // The vector goes in first, so a handler is in place before the last gate opens. Clearing bit
    // 4 unmasks IRQ 4 and leaves the other mask bits alone: 0xB8 becomes 0xA8.
    SetIntVec(kPicFirstVector + 4, TestHandler);
    OutPort(kPicMaskPort, static_cast<uint8_t>(InPort(kPicMaskPort) & ~0x10));
    OutPort(kCom1 + kUartInterruptEnable, kIerReceivedData);
    OutPort(kCom1 + kUartModemControl, kMcrDtr | kMcrRts | kMcrOut2);
  }
  FakeLine line;
};

TEST_F(SerialModelTest, DlabSwitchesTheFirstTwoRegistersToTheDivisorLatch) {
  OutPort(kCom1 + kUartLineControl, kLcrDlab | kLcrWordLength8);
  // With DLAB on, these two writes are the low and high halves of the divisor: 0x0C and 0x01 make
  // 0x010C, which is 268.
  OutPort(kCom1 + kUartData, 0x0C);
  OutPort(kCom1 + kUartInterruptEnable, 0x01);
  EXPECT_EQ(InPort(kCom1 + kUartData), 0x0C);
  EXPECT_EQ(InPort(kCom1 + kUartInterruptEnable), 0x01);
  EXPECT_TRUE(line.configs.empty()) << "the host hears of it when DLAB goes off";
  EXPECT_EQ(line.written, "") << "a latch write is no data";

  OutPort(kCom1 + kUartLineControl, kLcrWordLength7 | kLcrParityEnable | kLcrEvenParity);
  ASSERT_EQ(line.configs.size(), 1u);
  // Integer division: 115200 / 268 gives 429. The line control byte below is 0x02 for 7 bits, 0x08
  // for parity and 0x10 for even, together 0x1A.
  EXPECT_EQ(line.configs[0].bitsPerSecond, 115200u / 0x010C);
  EXPECT_EQ(line.configs[0].lineControl, 0x1A);
  EXPECT_EQ(InPort(kCom1 + kUartInterruptEnable), 0x00) << "IER is back, still 0";
  OutPort(kCom1 + kUartInterruptEnable, 0xFF);
  EXPECT_EQ(InPort(kCom1 + kUartInterruptEnable), kIerWritable) << "the high nibble reads 0";
}

TEST_F(SerialModelTest, LineStatusAndTransmit) {
  EXPECT_EQ(InPort(kCom1 + kUartLineStatus), kLsrThrEmpty | kLsrTransmitterEmpty);
  OutPort(kCom1 + kUartData, 'A');
  EXPECT_EQ(line.written, "A");
  EXPECT_EQ(ComUart[1].bytesSent, 1u);
  OutPort(kCom1 + kUartInterruptId, 0xC7);  // a FIFO control write on an 8250 does nothing
  EXPECT_EQ(InPort(kCom1 + kUartInterruptId), kIirNoInterrupt);
  OutPort(kCom1 + kUartScratch, 0x5A);
  EXPECT_EQ(InPort(kCom1 + kUartScratch), 0x5A);
}

// Two bytes show where each one is. Enabling the receive interrupt moves 'h' into the register
// while 'i' stays on the line; reading 'h' brings 'i' in during that same access. No handler is
// installed, so the test polls the registers itself.
TEST_F(SerialModelTest, ReceiveTakesOneByteAtATimeOnlyWhileEnabled) {
  line.Type("hi");
  ServicePoll();
  EXPECT_EQ(line.incoming.size(), 2u) << "an unprogrammed UART leaves the line to the FOSSIL";
  EXPECT_FALSE(InPort(kCom1 + kUartLineStatus) & kLsrDataReady);

  OutPort(kCom1 + kUartInterruptEnable, kIerReceivedData);
  EXPECT_EQ(line.incoming.size(), 1u);
  EXPECT_TRUE(InPort(kCom1 + kUartLineStatus) & kLsrDataReady);
  EXPECT_EQ(InPort(kCom1 + kUartInterruptId), kIirReceivedData);
  EXPECT_EQ(InPort(kCom1 + kUartData), 'h');
  EXPECT_EQ(line.incoming.size(), 0u) << "the next byte follows into the empty register";
  EXPECT_EQ(InPort(kCom1 + kUartData), 'i');
  EXPECT_FALSE(InPort(kCom1 + kUartLineStatus) & kLsrDataReady);
  EXPECT_EQ(InPort(kCom1 + kUartInterruptId), kIirNoInterrupt);
}

TEST_F(SerialModelTest, ModemStatusLinesAndDeltas) {
  line.modemStatus = kLineCts | kLineDsr | kLineDcd;
  // No delta bits here: these levels match what the model already remembers for the line.
  EXPECT_EQ(InPort(kCom1 + kUartModemStatus), kMsrCts | kMsrDsr | kMsrDcd);
  line.modemStatus = kLineCts | kLineDsr | kLineRi;
  // Carrier dropped, so its delta is set. The ring line has just gone on, which sets no delta;
  // only its going off does, as the trailing-edge bit further down shows.
  EXPECT_EQ(InPort(kCom1 + kUartModemStatus), kMsrCts | kMsrDsr | kMsrRi | kMsrDeltaDcd);
  EXPECT_EQ(InPort(kCom1 + kUartModemStatus), kMsrCts | kMsrDsr | kMsrRi) << "read clears deltas";
  line.modemStatus = 0;
  EXPECT_EQ(InPort(kCom1 + kUartModemStatus), kMsrDeltaCts | kMsrDeltaDsr | kMsrTrailingRi);
  EXPECT_EQ(InPort(0x2F8 + kUartModemStatus), 0) << "a port with no line shows nothing";
}

TEST_F(SerialModelTest, ModemControlReachesTheLineOnlyWhenDtrOrRtsChange) {
  EXPECT_EQ(InPort(kCom1 + kUartModemControl), kMcrDtr | kMcrRts) << "as the BBS left it";
  OutPort(kCom1 + kUartModemControl, kMcrDtr | kMcrRts | kMcrOut2);
  // OUT2 only gates the interrupt on the PC side, so changing it alone is not passed to the line.
  // The next write drops DTR and RTS together and still counts as one report.
  EXPECT_TRUE(line.controls.empty());
  OutPort(kCom1 + kUartModemControl, kMcrOut2);
  OutPort(kCom1 + kUartModemControl, kMcrDtr);
  ASSERT_EQ(line.controls.size(), 2u);
  EXPECT_FALSE(line.controls[0].dtr);
  EXPECT_FALSE(line.controls[0].rts);
  EXPECT_TRUE(line.controls[1].dtr);
  EXPECT_FALSE(line.controls[1].rts);
}

TEST_F(SerialModelTest, LoopbackTurnsOutputsIntoInputs) {
  // Loopback feeds RTS back as CTS and OUT2 as DCD; DTR is left off, so DSR stays off. The
  // kMsrLines mask removes the delta bits these changes may set.
  OutPort(kCom1 + kUartModemControl, kMcrLoop | kMcrRts | kMcrOut2);
  EXPECT_EQ(InPort(kCom1 + kUartModemStatus) & kMsrLines, kMsrCts | kMsrDcd);
  OutPort(kCom1 + kUartData, 'L');
  EXPECT_EQ(line.written, "") << "nothing leaves in loopback";
  // The looped byte arrives although the receive interrupt was not enabled, unlike a byte from the
  // line.
  EXPECT_EQ(InPort(kCom1 + kUartData), 'L');
  ASSERT_EQ(line.controls.size(), 1u);
  EXPECT_FALSE(line.controls[0].dtr) << "modem outputs are held inactive in loopback";
}

TEST_F(SerialModelTest, UnmappedPortsReadAsAnEmptyBusAndEverythingIsLogged) {
  PortLogStart();
  EXPECT_EQ(InPort(0x300), 0xFF);
  OutPort(0x300, 0x12);
  InPort(kPicMaskPort);
  PortLogStop();
  // Made after the log stopped, so it must not add a fourth entry.
  InPort(0x300);
  ASSERT_EQ(PortLog.entries.size(), 3u);
  EXPECT_FALSE(PortLog.entries[0].write);
  EXPECT_EQ(PortLog.entries[0].value, 0xFF);
  EXPECT_TRUE(PortLog.entries[1].write);
  EXPECT_EQ(PortLog.entries[1].value, 0x12);
  EXPECT_EQ(PortLog.entries[2].port, kPicMaskPort);
  EXPECT_EQ(PortLog.entries[2].value, 0xB8);
}

// One row closes a single gate after ArmReceiveInterrupt has opened them all. The "nothing" row
// closes none and proves that the setup does deliver, without which the zero counts would mean
// little.
struct GateCase {
  const char* missing;
  std::function<void()> undo;
};

TEST_F(SerialModelTest, InterruptNeedsEveryGateOpen) {
  const GateCase cases[] = {
      {"nothing", [] {}},
      {"IER bit 0", [] { OutPort(kCom1 + kUartInterruptEnable, kIerModemStatus); }},
      {"OUT2", [] { OutPort(kCom1 + kUartModemControl, kMcrDtr | kMcrRts); }},
      {"8259 mask", [] { OutPort(kPicMaskPort, 0xB8); }},
      {"interrupt flag", [] { DisableInterrupts(); }},
      {"vector", [] { SetIntVec(kPicFirstVector + 4, nullptr); }},
  };
  for (const GateCase& c : cases) {
    SCOPED_TRACE(c.missing);
    // Machine, line and log start afresh for each row, so a byte left undelivered or a vector
    // removed by one row cannot affect the next.
    SerialMachineReset();
    line = FakeLine{};
    AttachComLine(1, line.Host());
    Handled = {0, "", true};
    ArmReceiveInterrupt();
    c.undo();
    line.Type("q");
    ServicePoll();
    EXPECT_EQ(Handled.calls, std::string(c.missing) == "nothing" ? 1 : 0);
  }
}

TEST_F(SerialModelTest, HeldInterruptArrivesWhenTheGateOpens) {
  ArmReceiveInterrupt();
  DisableInterrupts();
  line.Type("ab");
  // The poll loads 'a' and raises the request, which stays pending while the interrupt flag is
  // off.
  ServicePoll();
  EXPECT_EQ(Handled.calls, 0);
  EnableInterrupts();  // STI lets the pending request in, and each EOI the next byte
  EXPECT_EQ(Handled.bytes, "ab");
  EXPECT_EQ(Pic.isr, 0);
}

TEST_F(SerialModelTest, NoNewInterruptWhileOneIsInServiceUntilEoi) {
  Handled.acknowledge = false;
  ArmReceiveInterrupt();
  line.Type("xyz");
  ServicePoll();
  // The handler read 'x' without an EOI, so bit 4 of the in-service register stays set (0x10).
  // That read also let 'y' into the register, and its request has to wait.
  EXPECT_EQ(Handled.bytes, "x");
  EXPECT_EQ(Pic.isr, 0x10);
  ServicePoll();
  EXPECT_EQ(Handled.calls, 1) << "IRQ 4 is still in service";
  // This command selects which internal register the next read of the command port returns: in
  // service here, requested two lines down.
  OutPort(kPicCommandPort, kPicReadIsr);
  EXPECT_EQ(InPort(kPicCommandPort), 0x10);
  OutPort(kPicCommandPort, kPicReadIrr);
  EXPECT_EQ(InPort(kPicCommandPort), 0x10) << "the next byte's request waits";
  Handled.acknowledge = true;
  // The test sends the EOI the handler left out. That admits 'y', and since the handler
  // acknowledges again, its own EOI admits 'z'.
  OutPort(kPicCommandPort, kPicNonSpecificEoi);
  EXPECT_EQ(Handled.bytes, "xyz");
}

TEST_F(SerialModelTest, HigherPriorityIrqMayInterruptALowerOne) {
  // Static, so the handlers below can use it without a capture; a capturing lambda would not
  // convert to a plain function pointer. It is cleared because it outlives a repeated run.
  static std::string order;
  order.clear();
  SetIntVec(kPicFirstVector + 3, [] {
    order += "3";
    OutPort(kPicCommandPort, kPicNonSpecificEoi);
  });
  SetIntVec(kPicFirstVector + 4, [] {
    order += "4(";
    PicRequest(3);
    EnableInterrupts();  // IRQ 3 outranks the IRQ 4 in service
    PicRequest(5);       // IRQ 5 does not
    order += ")";
    DisableInterrupts();
    OutPort(kPicCommandPort, kPicNonSpecificEoi);
  });
  SetIntVec(kPicFirstVector + 5, [] {
    order += "5";
    OutPort(kPicCommandPort, kPicNonSpecificEoi);
  });
  Pic.imr = 0;
  PicRequest(4);
  // IRQ 4 opens the bracket, IRQ 3 nests inside it, and IRQ 5 stays pending until the EOI of IRQ
  // 4, after the bracket has closed.
  EXPECT_EQ(order, "4(3)5");
  EXPECT_EQ(Pic.isr, 0);
}

int polls = 0;

TEST_F(SerialModelTest, RewiringPortsLeavesTheServiceTableRoom) {
  polls = 0;
  ClearServices();  // a run repeated in one program finds its own earlier hook registered
  // Puts the serial hook back once, outside the loop. If a reset or an attach added a hook of its
  // own, 40 rounds could fill the table and the hook registered after them would be lost.
  SerialRegisterServices();
  FakeLine other;
  for (int round = 0; round < 40; ++round) {
    SerialMachineReset();
    AttachComLine(round % kComPortCount + 1, other.Host());
  }
  RegisterService(ServiceHooks{nullptr, [](void*) { ++polls; }, nullptr, nullptr});
  ServicePoll();
  EXPECT_EQ(polls, 1) << "a later backend still gets its hook";
}

TEST_F(SerialModelTest, ServicePollServesTheLineWiredNow) {
  ArmReceiveInterrupt();
  FakeLine second;
  // Replaces the line after arming. The interrupt setup must survive this, as "2" still arrives
  // through the handler, while "1" stays unread on the old line.
  AttachComLine(1, second.Host());
  second.Type("2");
  line.Type("1");
  ServicePoll();
  EXPECT_EQ(Handled.bytes, "2");
  EXPECT_EQ(line.incoming.size(), 1u);
}

TEST_F(SerialModelTest, VectorTableHoldsWhatWasSet) {
  // 0x0C is the vector of IRQ 4, since the PC maps IRQ 0 to vector 8.
  EXPECT_EQ(GetIntVec(0x0C), nullptr);
  SetIntVec(0x0C, TestHandler);
  EXPECT_EQ(GetIntVec(0x0C), &TestHandler);
  SerialMachineReset();
  EXPECT_EQ(GetIntVec(0x0C), nullptr);
}

// Makes one INT 14h call with the function in AH, its argument in AL and the port in DX, and
// returns AX. FOSSIL ports count from 0, so DX 0 is the line attached as port 1.
uint16_t Call(uint8_t function, uint8_t al, uint16_t dx) {
  Registers regs;
  regs.SetAh(function);
  regs.SetAl(al);
  regs.dx = dx;
  Int14h(regs);
  return regs.ax;
}

TEST_F(SerialModelTest, FossilAnswersOnTheSameLine) {
  EXPECT_EQ(Call(kFossilInitDriver, 0, 0), kFossilSignature);
  EXPECT_EQ(Call(kFossilInitDriver, 0, 1), kFossilSignature) << "a port without a line still exists";
  EXPECT_NE(Call(kFossilInitDriver, 0, 8), kFossilSignature) << "only ports 0-7";
  EXPECT_NE(Call(kFossilInitDriver, 0, 0xFFFF), kFossilSignature);

  EXPECT_EQ(Call(kFossilPeek, 0, 0), kFossilNothingWaiting);
  line.Type("Z");
  // Peek leaves the byte in place, so the status call still reports data and the receive call gets
  // the same 'Z'.
  EXPECT_EQ(Call(kFossilPeek, 0, 0), 'Z');
  uint16_t status = Call(kFossilStatus, 0, 0);
  EXPECT_TRUE(status & kFossilStatusDataReady);
  EXPECT_TRUE(status & kFossilStatusDcd);
  EXPECT_TRUE(status & kFossilStatusAlwaysSet);
  EXPECT_EQ(Call(kFossilReceive, 0, 0), 'Z');
  EXPECT_FALSE(Call(kFossilStatus, 0, 0) & kFossilStatusDataReady);
  line.SetCarrier(false);
  EXPECT_EQ(Call(kFossilReceive, 0, 0), kFossilTimeout) << "no byte and no carrier: no endless wait";

  Call(kFossilTransmit, 'w', 0);
  EXPECT_EQ(line.written, "w");
  // 0xE3 is 111 00011 in binary: the top three bits, 7, select 9600, and the low five give line
  // control 0x03, meaning 8 data bits, no parity and one stop bit.
  Call(kFossilInitPort, 0xE3, 0);
  ASSERT_EQ(line.configs.size(), 1u);
  EXPECT_EQ(line.configs[0].bitsPerSecond, 9600u);
  EXPECT_EQ(line.configs[0].lineControl, 0x03);
  Call(kFossilDtr, 0, 0);
  Call(kFossilDtr, 1, 0);
  ASSERT_EQ(line.controls.size(), 2u);
  EXPECT_FALSE(line.controls[0].dtr);
  EXPECT_TRUE(line.controls[1].dtr);
  // Compared as a difference, so flushes from earlier calls do not count.
  int flushes = line.flushes;
  Call(kFossilFlushOutput, 0, 0);
  EXPECT_EQ(line.flushes, flushes + 1);

  FossilSetResident(false);
  EXPECT_NE(Call(kFossilInitDriver, 0, 0), kFossilSignature);
  Call(kFossilTransmit, 'n', 0);
  EXPECT_EQ(line.written, "w") << "nothing answers INT 14h";
}

TEST_F(SerialModelTest, FossilPatternRates) {
  // Indexed by the top three bits of the init byte. The order is not ascending: 0 and 1 stand for
  // the two fastest rates, and 3, passed as 0x60, gives 600.
  const uint32_t rates[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};
  for (int bits = 0; bits < 8; ++bits) {
    EXPECT_EQ(FossilPatternRate(static_cast<uint8_t>(bits << kFossilRateShift)), rates[bits]);
  }
}

}  // namespace
