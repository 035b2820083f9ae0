// What one register access of the 8250 model does on its wire side and at the 8259: which accesses
// ask the line for its modem status, that a modem-status interrupt and a received byte are still
// delivered at the accesses that should deliver them, and that interleaved ports decode correctly.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/serial/interrupts.h"
#include "platform/serial/ports.h"
#include "platform/serial/uart_model.h"
#include "platform/serial/uart_regs.h"
#include "platform/service.h"
#include "tests/support/fake_line.h"

namespace {

constexpr uint16_t kCom1 = 0x3F8;

struct SeenRecord {
  int calls;          // handler runs
  std::string ids;    // IIR value of each run, as a digit
  std::string bytes;  // bytes the handler took from RBR
  uint8_t msr;        // MSR as the last run read it
};
SeenRecord Seen = {};

// Identifies the interrupt, takes what it reports, acknowledges it.
void Handler() {
  ++Seen.calls;
  uint8_t id = InPort(kCom1 + kUartInterruptId);
  Seen.ids += static_cast<char>('0' + id);
  if (id == kIirReceivedData) Seen.bytes += static_cast<char>(InPort(kCom1 + kUartData));
  if (id == kIirModemStatus) Seen.msr = InPort(kCom1 + kUartModemStatus);
  OutPort(kPicCommandPort, kPicNonSpecificEoi);
}

class RegisterAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Seen = {};
    AttachComLine(1, line.Host());
  }
  void TearDown() override { SerialMachineReset(); }
  void Arm(uint8_t ier) {
    SetIntVec(kPicFirstVector + 4, Handler);
    OutPort(kPicMaskPort, static_cast<uint8_t>(InPort(kPicMaskPort) & ~0x10));
    OutPort(kCom1 + kUartModemControl, kMcrDtr | kMcrRts | kMcrOut2);
    OutPort(kCom1 + kUartInterruptEnable, ier);
  }
  FakeLine line;
};

struct StatusQueryCase {
  const char* access;
  uint8_t ier;                // interrupt enable in force
  std::function<void()> run;  // the access
  int statusQueries;          // modemStatus calls it costs the line
};

TEST_F(RegisterAccessTest, OnlyMsrReadsAndTheModemStatusInterruptAskTheLineForItsStatus) {
  const StatusQueryCase cases[] = {
      {"LSR read", kIerReceivedData, [] { InPort(kCom1 + kUartLineStatus); }, 0},
      {"IIR read", kIerReceivedData, [] { InPort(kCom1 + kUartInterruptId); }, 0},
      {"RBR read", kIerReceivedData, [] { InPort(kCom1 + kUartData); }, 0},
      {"THR write", kIerReceivedData, [] { OutPort(kCom1 + kUartData, 'x'); }, 0},
      {"MCR rewrite", kIerReceivedData, [] { OutPort(kCom1 + kUartModemControl, kMcrDtr | kMcrRts); }, 0},
      {"MSR read", kIerReceivedData, [] { InPort(kCom1 + kUartModemStatus); }, 1},
      {"LSR read, modem interrupt on", kIerModemStatus, [] { InPort(kCom1 + kUartLineStatus); }, 1},
      {"THR write, modem interrupt on", kIerModemStatus, [] { OutPort(kCom1 + kUartData, 'y'); }, 0},
  };
  for (const StatusQueryCase& c : cases) {
    SCOPED_TRACE(c.access);
    OutPort(kCom1 + kUartInterruptEnable, c.ier);
    int before = line.statusReads;
    c.run();
    EXPECT_EQ(line.statusReads - before, c.statusQueries);
  }
}

TEST_F(RegisterAccessTest, CarrierLossRaisesTheModemStatusInterruptAtTheNextAccess) {
  Arm(kIerModemStatus);
  line.SetCarrier(false);
  InPort(kCom1 + kUartLineStatus);  // not MSR: the enabled interrupt alone makes it look
  EXPECT_EQ(Seen.calls, 1);
  EXPECT_EQ(Seen.ids, "0");
  EXPECT_EQ(Seen.msr, kMsrCts | kMsrDsr | kMsrDeltaDcd);
  EXPECT_EQ(Pic.isr, 0);

  line.SetCarrier(true);
  ServicePoll();
  EXPECT_EQ(Seen.calls, 2) << "an idle poll serves it as well";
  EXPECT_EQ(Seen.msr, kMsrCts | kMsrDsr | kMsrDcd | kMsrDeltaDcd);
}

TEST_F(RegisterAccessTest, ByteArrivingWhileADriverSpinsOnMsrIsDelivered) {
  Arm(kIerReceivedData);
  line.Type("x");
  InPort(kCom1 + kUartModemStatus);
  EXPECT_EQ(Seen.bytes, "x");

  line.Type("y");
  OutPort(kCom1 + kUartData, '1');
  OutPort(kCom1 + kUartModemControl, kMcrDtr | kMcrRts | kMcrOut2);
  EXPECT_EQ(Seen.bytes, "x") << "writes observe nothing, so they leave the byte on the line";
  EXPECT_EQ(line.incoming.size(), 1u);
  InPort(kCom1 + kUartLineStatus);
  EXPECT_EQ(Seen.bytes, "xy");
}

TEST_F(RegisterAccessTest, InterleavedPortsEachReachTheirOwnUart) {
  for (int port = 1; port <= kComPortCount; ++port) {
    OutPort(static_cast<uint16_t>(ComBaseAddress(port) + kUartScratch), static_cast<uint8_t>(0xA0 + port));
    EXPECT_EQ(InPort(0x300), 0xFF) << "an empty address between two UART accesses";
  }
  for (int port = kComPortCount; port >= 1; --port) {
    SCOPED_TRACE(port);
    EXPECT_EQ(InPort(static_cast<uint16_t>(ComBaseAddress(port) + kUartScratch)), 0xA0 + port);
    EXPECT_EQ(ComUart[port].scratch, 0xA0 + port);
  }
  SerialMachineReset();
  EXPECT_EQ(InPort(static_cast<uint16_t>(ComBaseAddress(kComPortCount) + kUartScratch)), 0)
      << "a reset machine decodes afresh";
}

}  // namespace
