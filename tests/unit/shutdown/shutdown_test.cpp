// The node status record and the activity log, and EndSession's outcomes: what the BBS finds in
// NODE.<node>, what the local console and stderr show, and the exit code. EndSession never returns,
// so its tests are death tests; the files its child wrote are read back afterwards.
#include "kit/frame/shutdown.h"

#include <gmock/gmock.h>

#include <string>

#include "kit/frame/node_status.h"
#include "kit/frame/records.h"
#include "kit/frame/string_table.h"
#include "platform/clock/clock.h"
#include "platform/dos/dos.h"
#include "platform/video/video.h"
#include "tests/support/fake_line.h"
#include "tests/support/support.h"

namespace {

using ::testing::AllOf;
using ::testing::ExitedWithCode;
using ::testing::HasSubstr;
using ::testing::Not;

// Compares status files, log files and stderr text byte for byte, using a temporary directory and
// a session for node 7. ShutdownTest holds that setup; the local and remote fixtures run tables of
// endings over it, the remote one with a fake line attached. The child of a death test starts from
// the global records as they stand before EXPECT_EXIT, so they must be filled in first. Its
// changes in memory are lost to the parent, so exit hooks print what the child saw to stderr,
// where the matcher can check it.
const std::string kBox = "\xE2\x96\xA0";  // the closing lines' bullet as UTF-8 on stderr

class ShutdownTest : public TempDirTest {
 protected:
  // Node 7 gives the names NODE.7 and LOG7.TXT that the tests read back. The numeric values differ
  // from each other, and 0x01020304 has four different bytes, so a swapped field or a wrong byte
  // order shows up in the record.
  void SetUp() override {
    StartupState.cmdNodeNumber = 7;
    const Str dirText(std::string_view(dir().path()));
    NodeConfig.dataDir = dirText;
    NodeConfig.logDir = dirText;
    SessionRecord.nodeNumber = 7;
    SessionRecord.userName = "Ada Lovelace";
    SessionRecord.userLocation = "London";
    SessionRecord.timeLeftSeconds = 1234;
    SessionRecord.confNumber = 3;
    SessionRecord.whoVisible = 1;
    SessionRecord.nodeValue62 = 0x01020304;
    SessionRecord.nodeValue97 = -2;
    SessionRecord.nodeValue105 = 0x55;
  }
  void TearDown() override {
    // A capture file opened in the parent stays open here even after the child has closed its own
    // handle, so the parent must close it too.
    if (DosIsOpen(StartupState.captureFile)) DosClose(StartupState.captureFile);
  }
  std::string NodeFile() const { return ReadFileBytes(dir().File("NODE.7")); }
};

// Builds the four bytes of a 32-bit number as the record stores them, low byte first. The unsigned
// cast keeps the shift well defined for negative values: -2 becomes FE FF FF FF.
std::string Long(int32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
  return s;
}

TEST_F(ShutdownTest, NodeStatusRecordFieldByField) {
  NodeConfig.portSpeed = 38400;
  SessionRecord.userName = "A caller with a name of 35 letters.";
  WriteNodeStatus(17, "Chatting with the sysop now");  // 27 characters: cut to 20
  const std::string r = NodeFile();
  ASSERT_EQ(r.size(), 106u);
  struct Field {
    int offset;
    std::string bytes;
  };
  // Texts are a length byte followed by a fixed space: 1 + 30 bytes at 0 and 31, 1 + 20 at 72.
  // London therefore has length 6 and 24 zero bytes behind it. The last field is one byte at 105,
  // which makes 106 in all. Length bytes stand in literals of their own where the text starts with
  // A or C, since a hex escape would swallow those letters as digits.
  const Field fields[] = {
      {0,
       "\x1e"
       "A caller with a name of 35 let"},
      {31, std::string("\x06London") + std::string(24, '\0')},
      {62, Long(0x01020304)},
      {66, Long(38400)},
      {70, "\x01"},
      {71, "\x11"},
      {72,
       "\x14"
       "Chatting with the sy"},
      {93, Long(1234)},
      {97, Long(-2)},
      {101, Long(3)},
      {105, "\x55"},
  };
  for (const Field& f : fields) {
    SCOPED_TRACE(f.offset);
    EXPECT_EQ(r.substr(f.offset, f.bytes.size()), f.bytes);
  }
}

// The old file is longer than a record, so writing over its start without truncating it would
// leave 300 bytes.
TEST_F(ShutdownTest, NodeStatusRewritesTheWholeFile) {
  WriteFileBytes(dir().File("NODE.7"), std::string(300, 'x'));
  WriteNodeStatus(0, "");
  EXPECT_EQ(NodeFile().size(), 106u);
}

TEST_F(ShutdownTest, NodeStatusIntoAMissingDirectoryIsIgnored) {
  NodeConfig.dataDir = Str(std::string_view(dir().File("missing")));
  WriteNodeStatus(0, "");
  EXPECT_FALSE(HostFileExists(dir().File("missing/NODE.7")));
}

TEST_F(ShutdownTest, LogIsCreatedAndAppendedInOrder) {
  WriteLog("Sysop started linechat.");
  // 65 seconds on the virtual clock, so the second entry is stamped 10:01:05 after 10:00:00.
  AdvanceVirtualClock(65000);
  WriteLog("Sysop ended linechat.");
  EXPECT_EQ(ReadFileBytes(dir().File("LOG7.TXT")),
            "10:00:00  Sysop started linechat.\r\n10:01:05  Sysop ended linechat.\r\n");
}

TEST_F(ShutdownTest, LocalSessionWritesNoLog) {
  SessionRecord.localMode = true;
  WriteLog("Sysop started linechat.");
  EXPECT_FALSE(HostFileExists(dir().File("LOG7.TXT")));
}

struct LocalEndCase {
  const char* name;
  uint8_t exitCode;
  const char* reason;
  bool hangUp;
  bool errorLine;  // "BBS closed with error: N" shown
};

class LocalEndTest : public ShutdownTest, public ::testing::WithParamInterface<LocalEndCase> {};

TEST_P(LocalEndTest, ClosingLinesAndExitCode) {
  const LocalEndCase& c = GetParam();
  SessionRecord.localMode = true;
  const std::string closing = "QUORIN Doorkit Version 1.1\n" + [] {
    std::string rule;
    for (int i = 0; i < 76; ++i) rule += "\xE2\x94\x80";
    return rule;
  }() + "\n" + kBox + " Closing Comport.\n";
  // The expected text is one unbroken block, so the matcher also checks the order: closing lines,
  // then the reason, then the error line. Code 100 with "Sysop exit." adds both of the last two.
  std::string expected = closing;
  if (*c.reason) expected += kBox + " " + c.reason + "\n";
  if (c.errorLine) expected += kBox + " BBS closed with error: " + std::to_string(c.exitCode) + "\n";
  EXPECT_EXIT(EndSession(c.exitCode, c.reason, c.hangUp), ExitedWithCode(c.exitCode), HasSubstr(expected));
  if (!c.errorLine) {
    // Finding the expected block would not rule out an extra error line, so a second child runs
    // the same ending to check that it is absent.
    EXPECT_EXIT(EndSession(c.exitCode, c.reason, c.hangUp), ExitedWithCode(c.exitCode),
                Not(HasSubstr("BBS closed with error")));
  }
  const std::string r = NodeFile();
  ASSERT_EQ(r.size(), 106u);
  // The length is given because a string built from the bare literal would stop at the first zero
  // byte. Offset 71 is the activity and 72 the length byte of its text.
  EXPECT_EQ(r.substr(71, 2), std::string("\0\0", 2));  // activity 0, empty text
  EXPECT_EQ(r.substr(0, 13),
            "\x0c"
            "Ada Lovelace");
}

const LocalEndCase kLocalEnds[] = {
    {"SysopExitShowsTheCode", 100, "Sysop exit.", false, true},
    {"UserTimeout", 0, "User timeout", true, false},
    {"EmptyReasonShowsNoReasonLine", 0, "", true, false},
};

INSTANTIATE_TEST_SUITE_P(Table, LocalEndTest, ::testing::ValuesIn(kLocalEnds),
                         [](const ::testing::TestParamInfo<LocalEndCase>& p) { return p.param.name; });

// The parent opens and fills the capture file, and the child inherits the open handle. The hook is
// added inside the death-test statement, so it runs in the child and reports the state EndSession
// left at exit.
TEST_F(ShutdownTest, EndResetsTheLocalScreenAndClosesTheCapture) {
  SessionRecord.localMode = true;
  ASSERT_EQ(DosOpen(StartupState.captureFile, dir().File("QUOCAP.7"), DosOpenMode::kWrite), kDosOk);
  SessionRecord.captureOn = true;
  DosWrite(StartupState.captureFile, "printed before the end\r\n", 24);
  EXPECT_EXIT(
      {
        CrtWindow(1, 3, 80, 25);
        AddExitHook([](int) {
          // After the reset the window is the whole 80x25 screen and the capture file is closed.
          std::fprintf(stderr, "window %d %d %d %d mode %d rows %d capture %s\n", ConsoleState.windowLeft,
                       ConsoleState.windowTop, ConsoleState.windowRight, ConsoleState.windowBottom,
                       VideoState.mode, VideoState.rows,
                       DosIsOpen(StartupState.captureFile) ? "open" : "closed");
        });
        EndSession(0, "Lost carrier", true);
      },
      ExitedWithCode(0), HasSubstr("window 1 1 80 25 mode 3 rows 25 capture closed"));
  EXPECT_EQ(ReadFileBytes(dir().File("QUOCAP.7")), "printed before the end\r\n");
}

FakeLine* activeLine = nullptr;

// From inside the ended child: what the door sent after the line was opened, and whether DTR
// was dropped (a hang-up) on the way.
void ReportLine(int) {
  std::string sent;
  // Carriage returns are spelled out as a backslash and an r, so the report stays on one line and
  // the table can match it.
  for (char ch : activeLine->written) sent += ch == '\r' ? std::string("\\r") : std::string(1, ch);
  bool dropped = false;
  for (const FakeLineControl& control : activeLine->controls) dropped = dropped || !control.dtr;
  std::fprintf(stderr, "sent [%s] dtr %s\n", sent.c_str(), dropped ? "dropped" : "kept");
}

struct RemoteEndCase {
  const char* name;
  uint8_t driver;
  uint8_t exitCode;
  const char* reason;
  bool hangUp;
  const char* line;  // the fake line's report
  bool errorLine;
};

class RemoteEndTest : public ShutdownTest, public ::testing::WithParamInterface<RemoteEndCase> {
 protected:
  void TearDown() override {
    // The line object goes with the test; nothing may poll it afterwards.
    DetachComLines();
    activeLine = nullptr;
    ShutdownTest::TearDown();
  }
  FakeLine line_;
};

TEST_P(RemoteEndTest, LineAndClosingLines) {
  const RemoteEndCase& c = GetParam();
  NodeConfig.modemExitCommand = "ATZ";
  ConnectFakeCaller(line_, c.driver);
  // Connecting may already have sent bytes or changed control lines. Both records are emptied so
  // that the report covers EndSession alone.
  line_.TakeWritten();
  line_.controls.clear();
  activeLine = &line_;
  // HasSubstr and Not give different types, so both arms are wrapped in the same Matcher type for
  // the conditional to compile.
  const ::testing::Matcher<const std::string&> errorLine =
      c.errorLine ? ::testing::Matcher<const std::string&>(
                        HasSubstr("BBS closed with error: " + std::to_string(c.exitCode)))
                  : ::testing::Matcher<const std::string&>(Not(HasSubstr("BBS closed with error")));
  EXPECT_EXIT(
      {
        AddExitHook(ReportLine);
        EndSession(c.exitCode, c.reason, c.hangUp);
      },
      ExitedWithCode(c.exitCode),
      AllOf(HasSubstr(kBox + " " + c.reason + "\n"), HasSubstr(c.line), errorLine));
  EXPECT_EQ(NodeFile().size(), 106u);
}

// The rows tell apart what ends the call: a hang-up request sends the modem exit command, code 100
// without a request leaves the line up, and code 0 without one drops DTR but sends nothing. The
// driver 1 row stops before the closing bracket, so it checks the start of what was sent and says
// nothing about DTR.
const RemoteEndCase kRemoteEnds[] = {
    {"CarrierLostUart", 2, 0, "Lost carrier", true, "sent [ATZ\\r\\r] dtr dropped", false},
    {"CarrierLostFossil", 1, 0, "Lost carrier", true, "sent [ATZ\\r\\r", false},
    {"SysopExitKeepsTheLine", 2, 100, "Sysop exit.", false, "sent [] dtr kept", false},
    {"OtherEndWithoutHangUpRequestDropsTheLineSilently", 2, 0, "Sysop hangup.", false, "sent [] dtr dropped",
     false},
};

INSTANTIATE_TEST_SUITE_P(Table, RemoteEndTest, ::testing::ValuesIn(kRemoteEnds),
                         [](const ::testing::TestParamInfo<RemoteEndCase>& p) { return p.param.name; });

}  // namespace
