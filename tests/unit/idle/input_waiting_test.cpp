// The sleep decision sees every place a caller's byte or a local key can wait without a descriptor
// showing it: one row per place, each filled as a session would fill it, on a socket line.
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "host/line/charset.h"
#include "host/line/fd.h"
#include "host/line/lines.h"
#include "kit/comm/comm_port.h"
#include "kit/session/watchdog.h"
#include "platform/serial/interrupts.h"
#include "platform/serial/uart_model.h"
#include "platform/serial/uart_regs.h"
#include "platform/service.h"
#include "tests/support/fake_line.h"
#include "tests/unit/session/session_fixture.h"

namespace {

struct WaitingCase {
  const char* name;
  uint8_t driver;  // 1 FOSSIL, 2 UART
  bool utf8;       // the line under DOOR_CHARSET=utf8
  // Puts input in its place; the caller has just sent "abc" on the socket.
  void (*fill)(FdLine* line, const HostLine& host);
  bool keys;  // the input is a local key (a keys-only wait sees it too)
};

const WaitingCase kCases[] = {
    // Read off the descriptor into the line's queue (telnet and the Return folding put their data
    // bytes there too), not yet taken by the FOSSIL.
    {"LineQueue", 1, false, [](FdLine* line, const HostLine&) { LinePollNow(line); }, false},
    // One byte taken through the charset filter; the other two wait decoded.
    {"CharsetDecoded", 1, true,
     [](FdLine* line, const HostLine& host) {
       LinePollNow(line);
       uint8_t b = 0;
       host.read(host.ctx, &b, 1);
     },
     false},
    // The 8250 holds the last byte, whose interrupt the 8259 keeps masked.
    {"ReceiveRegister", 2, false,
     [](FdLine* line, const HostLine& host) {
       PicWrite(kPicMaskPort, 0xFF);
       LinePollNow(line);
       uint8_t two[2];
       host.read(host.ctx, two, 2);
       ServicePoll();
     },
     false},
    {"ReceiveRing", 2, false,
     [](FdLine* line, const HostLine&) {
       LinePollNow(line);
       ServicePoll();
     },
     false},
    {"FossilLookAhead", 1, false,
     [](FdLine* line, const HostLine&) {
       // The last byte of the three is peeked: the line's queue is empty then.
       LinePollNow(line);
       uint8_t two[2];
       ComLine(1)->read(ComLine(1)->ctx, two, 2);
       CharReady();
     },
     false},
    {"KeyboardBuffer", 1, false, [](FdLine*, const HostLine&) { KeyboardPushChar('k'); }, true},
};

class InputWaitingTest : public LocalSessionTest, public ::testing::WithParamInterface<WaitingCase> {
 protected:
  void SetUp() override {
    LocalSessionTest::SetUp();
    SessionRecord.localMode = false;
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair_), 0);
    std::string error;
    line_ = OpenInheritedLine(pair_[0], false, &error);
    ASSERT_NE(line_, nullptr) << error;
    host_ = GetParam().utf8 ? CharsetHostLine(FdHostLine(line_), LineCharset::kUtf8) : FdHostLine(line_);
    ConnectCallerLine(host_, GetParam().driver);
  }
  void TearDown() override {
    ClearServices();
    DetachComLines();
    SerialRegisterServices();
    ReleaseHostLines();
    close(pair_[1]);
    LocalSessionTest::TearDown();
  }
  int pair_[2] = {-1, -1};
  FdLine* line_ = nullptr;
  HostLine host_;
};

TEST_P(InputWaitingTest, TheSleepDecisionSeesIt) {
  EXPECT_FALSE(ServiceInputWaiting(true));
  ASSERT_EQ(write(pair_[1], "abc", 3), 3);
  // A byte only on the descriptor is the sleep's own business: poll() wakes at once for it.
  EXPECT_FALSE(ServiceInputWaiting(true));
  GetParam().fill(line_, host_);
  EXPECT_TRUE(ServiceInputWaiting(true));
  EXPECT_EQ(ServiceInputWaiting(false), GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(Places, InputWaitingTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<WaitingCase>& p) {
                           return std::string(p.param.name);
                         });

// Bytes in the UART ring keep a remote session's waits awake; a local session takes none of them
// (its chats read no line, its key waits none without a carrier), so they must not keep it off
// the processor.
class LineBytesInALocalSessionTest : public InputWaitingTest {};

int SleepsOverRingBytes = 0;  // sleeps begun while the UART ring held bytes

TEST_P(LineBytesInALocalSessionTest, SleepOnlyWhereTheWaitTakesThem) {
  const bool local = std::string(GetParam().name) == "Local";
  SessionRecord.localMode = local;
  ASSERT_EQ(write(pair_[1], "RING\r\n", 6), 6);
  SleepsOverRingBytes = 0;
  SetIdleSleeper([](const int*, int, int) { SleepsOverRingBytes += CharReady() ? 1 : 0; });
  for (int pass = 0; pass < 5; ++pass) {
    SetIdleAlarm(GetTime());
    EXPECT_FALSE(KeyPressed());
  }
  SetIdleSleeper(nullptr);
  EXPECT_TRUE(CharReady());
  EXPECT_EQ(SleepsOverRingBytes > 0, local);
}

INSTANTIATE_TEST_SUITE_P(Sessions, LineBytesInALocalSessionTest,
                         ::testing::Values(WaitingCase{"Local", 2, false, nullptr, false},
                                           WaitingCase{"Remote", 2, false, nullptr, false}),
                         [](const ::testing::TestParamInfo<WaitingCase>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
