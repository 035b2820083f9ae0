// CommPort dispatch: the "no line" answers, the two drivers' line ends, flush and hang-up meanings,
// and a caller's bytes reaching ReadChar, all against the fake line and the serial machine models.
#include "kit/comm/comm_port.h"

#include <gtest/gtest.h>

#include "kit/comm/uart.h"
#include "kit/frame/records.h"
#include "platform/clock/clock.h"
#include "platform/serial/fossil_model.h"
#include "platform/serial/ports.h"
#include "platform/serial/uart_model.h"
#include "platform/service.h"
#include "tests/support/fake_line.h"

namespace {

// The two resets in TearDown matter because several tests end without CloseLine. They run while
// the line member still exists, since a fixture's members are destroyed only after TearDown.
class CommPortTest : public ::testing::Test {
 protected:
  // With a virtual clock a wait inside a line operation shows as an exact difference of
  // ClockMillis, so the hang-up times below can be compared for equality.
  void SetUp() override { UseVirtualClock(2026, 12, 22, 12, 0, 0); }
  void TearDown() override {
    UartReset();
    SerialMachineReset();
  }
  FakeLine line;
};

struct NoLineCase {
  const char* name;
  int32_t portSpeed;
  uint8_t commDriver;
};

TEST_F(CommPortTest, NoLineAnswersNothingAndTouchesNoHardware) {
  // There are two ways to have no line: a speed of 0 with a valid driver number, or a driver
  // number other than 1 and 2. In the last row the rate is not 0, so it is driver 7 that makes the
  // calls do nothing.
  const NoLineCase cases[] = {
      {"local node with the FOSSIL named", 0, 1},
      {"local node with the UART named", 0, 2},
      {"unknown driver 0", 38400, 0},
      {"unknown driver 3", 38400, 3},
      {"rate whose low 16 bits are 0 is still a line", 0x10000, 7},
  };
  for (const NoLineCase& c : cases) {
    SCOPED_TRACE(c.name);
    SerialMachineReset();
    AttachComLine(1, line.Host());
    line = FakeLine{};
    // Two bytes wait on the line, so the false and 0 answers below cannot come from an empty line.
    // Both must still be there at the end.
    line.Type("x\r");
    NodeConfig.portSpeed = c.portSpeed;
    NodeConfig.commDriver = c.commDriver;
    NodeConfig.commPort = 1;
    FossilSetResident(false);  // a FOSSIL check here would end the program
    // The logs start after the set-up, so an entry in either can only come from the line
    // operations that follow.
    PortLogStart();
    FossilLogStart();
    int64_t before = ClockMillis();

    OpenLine();
    EXPECT_FALSE(CharReady());
    EXPECT_FALSE(RingDetected());
    EXPECT_FALSE(CarrierDetected());
    EXPECT_EQ(ReadChar(), 0);
    SendText("hello");
    SendLine("");
    FlushLine();
    HangUp();
    CloseLine();

    EXPECT_EQ(ClockMillis(), before) << "no line operation waits";
    EXPECT_TRUE(PortLog.entries.empty());
    EXPECT_TRUE(FossilLog.calls.empty());
    EXPECT_EQ(line.written, "");
    EXPECT_EQ(line.incoming.size(), 2u);
    EXPECT_TRUE(line.controls.empty());
  }
}

TEST_F(CommPortTest, ARateWhoseLow16BitsAreZeroIsStillALine) {
  // Cut to 16 bits, both rates would read as 0 and look like a local node. Each rate is opened
  // through the FOSSIL first and then through the UART.
  for (int32_t rate : {0x10000, 0x20000}) {
    SCOPED_TRACE(rate);
    line = FakeLine{};
    SerialMachineReset();
    AttachComLine(1, line.Host());
    NodeConfig.portSpeed = rate;
    NodeConfig.commPort = 1;
    NodeConfig.dataBits = 8;
    NodeConfig.commDriver = 1;
    FossilLogStart();
    OpenLine();
    ASSERT_EQ(FossilLog.calls.size(), 2u) << "presence check, then port set-up";
    EXPECT_EQ(FossilLog.calls[0].function, kFossilInitDriver);
    EXPECT_EQ(FossilLog.calls[1].function, kFossilInitPort);

    // The FOSSIL half did not call CloseLine. Clearing the UART state here makes sure that
    // portOpen is set by the OpenLine below.
    UartReset();
    NodeConfig.commDriver = 2;
    OpenLine();
    EXPECT_TRUE(UartState.portOpen);
    SendText("u");
    EXPECT_EQ(line.TakeWritten(), "u");
    CloseLine();
  }
}

struct LineEndCase {
  uint8_t driver;
  const char* text;
  const char* sent;
};

// Driver 1 ends a line with CR LF and driver 2 with LF CR; an empty text still sends the line end.
TEST_F(CommPortTest, SendLineEndsDifferPerDriver) {
  const LineEndCase cases[] = {
      {1, "hi", "hi\r\n"},
      {1, "", "\r\n"},
      {2, "hi", "hi\n\r"},
      {2, "", "\n\r"},
  };
  for (const LineEndCase& c : cases) {
    SCOPED_TRACE(std::string("driver ") + std::to_string(c.driver) + " text '" + c.text + "'");
    line = FakeLine{};
    ConnectFakeCaller(line, c.driver);
    // SendText adds no line end, and an empty text sends nothing. For driver 2 and "hi" the line
    // therefore carries "ahi" followed by LF CR.
    SendText("a");
    SendText("");
    SendLine(c.text);
    EXPECT_EQ(line.TakeWritten(), std::string("a") + c.sent);
    CloseLine();
  }
}

TEST_F(CommPortTest, SendTextCarriesAll255CharactersInOrder) {
  for (uint8_t driver : {1, 2}) {
    line = FakeLine{};
    ConnectFakeCaller(line, driver);
    Str text;
    // The text runs from 01h (i = 0) to FFh (i = 254), so control characters and bytes above 7Fh
    // must pass unchanged too. NUL is not among them.
    for (int i = 0; i < Str::kMaxLength; ++i) text.Append(static_cast<char>(i + 1));
    SendText(text);
    EXPECT_EQ(line.TakeWritten(), text.ToStd()) << "driver " << int(driver);
    CloseLine();
  }
}

TEST_F(CommPortTest, CallerBytesReachReadCharThroughEitherDriver) {
  for (uint8_t driver : {1, 2}) {
    SCOPED_TRACE(std::string("driver ") + std::to_string(driver));
    line = FakeLine{};
    ConnectFakeCaller(line, driver);
    EXPECT_FALSE(CharReady());
    line.Type("ok");
    // The test polls before each byte it expects, so it does not rely on one poll delivering both.
    ServicePoll();
    ASSERT_TRUE(CharReady());
    EXPECT_TRUE(CarrierDetected());
    EXPECT_EQ(ReadChar(), 'o');
    ServicePoll();
    ASSERT_TRUE(CharReady());
    EXPECT_EQ(ReadChar(), 'k');
    EXPECT_FALSE(CharReady());
    // No poll comes between this and the next check: a lost carrier must show at once.
    line.SetCarrier(false);
    EXPECT_FALSE(CarrierDetected());
    CloseLine();
  }
}

TEST_F(CommPortTest, RingDetectedFollowsEachDriversSource) {
  line = FakeLine{};
  ConnectFakeCaller(line, 2);
  EXPECT_FALSE(RingDetected());
  // On the UART path a ring is the RI bit of the modem status; no byte has to arrive.
  line.modemStatus |= kLineRi;
  EXPECT_TRUE(RingDetected());
  CloseLine();

  line = FakeLine{};
  ConnectFakeCaller(line, 1);
  line.modemStatus |= kLineRi;  // the FOSSIL path looks at the waiting byte, not at RI
  EXPECT_FALSE(RingDetected());
  line.Type("\rRING");
  EXPECT_TRUE(RingDetected());
  // RingDetected only looked at the CR: it is still the first byte to be read.
  EXPECT_EQ(ReadChar(), '\r');
}

TEST_F(CommPortTest, FlushLineWaitsForOutputOnFossilAndDropsInputOnUart) {
  line = FakeLine{};
  ConnectFakeCaller(line, 1);
  line.Type("kept");
  // Only the difference counts, since connecting may already have flushed the line.
  int flushesBefore = line.flushes;
  FlushLine();
  EXPECT_EQ(line.flushes, flushesBefore + 1);
  EXPECT_EQ(line.incoming.size(), 4u);

  line = FakeLine{};
  ConnectFakeCaller(line, 2);
  FlushLine();  // nothing waiting: returns at once
  EXPECT_FALSE(CharReady());
  line.Type("gone");
  // The poll moves the typed bytes into the driver's receive ring, which gives FlushLine something
  // to drop.
  ServicePoll();
  ASSERT_TRUE(CharReady());
  FlushLine();
  EXPECT_FALSE(CharReady());
  EXPECT_EQ(UartState.receiveCount, 0);
  // A read of the empty ring answers 0 and leaves the count alone (it would wrap to 65535).
  EXPECT_EQ(ReadChar(), 0);
  EXPECT_FALSE(CharReady());
}

TEST_F(CommPortTest, HangUpAndCloseLinePerDriver) {
  line = FakeLine{};
  // With this set the fake line loses carrier as soon as DTR falls, so the FOSSIL hang-up is over
  // after 600 ms and sends nothing.
  line.dropCarrierOnHangUp = true;
  ConnectFakeCaller(line, 1);
  int64_t start = ClockMillis();
  HangUp();
  EXPECT_EQ(ClockMillis() - start, 600);
  EXPECT_EQ(line.written, "") << "carrier went with DTR: no modem commands";
  CloseLine();  // nothing to do on the FOSSIL path
  EXPECT_FALSE(UartState.portOpen);

  line = FakeLine{};
  ConnectFakeCaller(line, 2);
  ASSERT_TRUE(UartState.portOpen);
  start = ClockMillis();
  HangUp();
  EXPECT_EQ(ClockMillis() - start, 1000);
  // Exactly two control changes are on record: DTR goes down, then DTR and RTS come up again. The
  // whole hang-up takes 1000 ms.
  ASSERT_EQ(line.controls.size(), 2u);
  EXPECT_FALSE(line.controls[0].dtr);
  EXPECT_TRUE(line.controls[1].dtr && line.controls[1].rts);
  CloseLine();
  EXPECT_FALSE(UartState.portOpen);
}

TEST_F(CommPortTest, OpenLineProgramsTheLineSettings) {
  line = FakeLine{};
  // ConnectFakeCaller replaces this parity with its own settings, which is why 03h (8 data bits,
  // no parity, 1 stop bit) is expected below.
  NodeConfig.parity = 'E';
  ConnectFakeCaller(line, 2);
  ASSERT_FALSE(line.configs.empty());
  EXPECT_EQ(line.configs.back().bitsPerSecond, 38400u);
  EXPECT_EQ(line.configs.back().lineControl, 0x03) << "ConnectFakeCaller asks for 8N1";
  CloseLine();

  line = FakeLine{};
  ConnectFakeCaller(line, 1);
  ASSERT_EQ(line.configs.size(), 1u);
  EXPECT_EQ(line.configs[0].bitsPerSecond, 19200u) << "38400 has no FOSSIL pattern of its own";
  EXPECT_EQ(line.configs[0].lineControl, 0x03);
}

TEST_F(CommPortTest, UartOverrideTextsAreConverted) {
  line = FakeLine{};
  SerialMachineReset();
  // The line hangs on port 2 while commPort says 1, so the 'z' read at the end can only arrive if
  // the override base is used.
  AttachComLine(2, line.Host());
  SetComIrq(2, 5);
  NodeConfig.commDriver = 2;
  NodeConfig.commPort = 1;  // the override wins over the port number
  NodeConfig.portSpeed = 2400;
  NodeConfig.dataBits = 8;
  NodeConfig.stopBits = 1;
  NodeConfig.parity = 'N';
  NodeConfig.uartIrqOverride = 5;
  // A leading $ marks a hexadecimal number, so this becomes 0x2F8, while the vector text "13" is
  // read as decimal. Vector 13 is the one IRQ 5 uses on a PC (8 + 5).
  NodeConfig.uartBaseText = "$2F8";
  NodeConfig.uartVectorText = "13";
  OpenLine();
  EXPECT_EQ(UartState.base, 0x2F8);
  EXPECT_EQ(UartState.irq, 5);
  EXPECT_EQ(UartState.vector, 13);
  line.Type("z");
  ServicePoll();
  ASSERT_TRUE(CharReady());
  EXPECT_EQ(ReadChar(), 'z');
  CloseLine();
}

}  // namespace
