// The idle sleep changes nothing a caller, the sysop or the BBS can see: one table of scripted
// sessions, each run with the sleep on and with it off (the polling loop without pause), on every
// line kind and both drivers, must leave the same door bytes (each marked with the clock second it
// left in), the same local screen and the same stored files. A sleep taken while a key or a byte
// waits anywhere delays some output past its second and shows here.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "host/line/charset.h"
#include "host/line/fd.h"
#include "kit/frame/helpers.h"
#include "kit/frame/node_status.h"
#include "kit/frame/records.h"
#include "kit/frame/string_table.h"
#include "kit/output/print.h"
#include "kit/session/input.h"
#include "kit/session/sysop_keys.h"
#include "platform/keyboard/scan_codes.h"
#include "platform/serial/uart_model.h"
#include "tests/support/fake_line.h"
#include "tests/support/kit_reset.h"
#include "tests/unit/idle/timed_script.h"
#include "tests/unit/lines/line_kinds.h"
#include "tests/unit/session/session_fixture.h"

namespace {

// 64 bytes of chat text in one write.
const std::string kLongBurst = "the quick brown fox jumps over the lazy dog and the cat, lol brb";

// A caller's paste of 200 bytes in one write.
const std::string kPaste = [] {
  std::string text;
  while (text.size() < 200) text += "pasted words " + std::to_string(text.size()) + " ";
  return text.substr(0, 200);
}();

// Every prompt: the tag and alias lines, a key, the press-any-key prompt, the page pause, the
// local file viewer and its closing prompt, and a line the caller and the sysop type into at once.
void PromptSession() {
  Print("Tag: ");
  PrintLine(" <" + InputLine(58) + ">");
  Print("Alias: ");
  PrintLine(" <" + InputLine(16) + ">");
  Print("Colour: ");
  PrintLine(" <" + LongToText(GetKey(), 0) + ">");
  PressAnyKey();
  SessionRecord.pageLength = 4;
  KitState.pagePauseOn = true;
  for (int i = 1; i <= 6; ++i) PrintLine("Line " + LongToText(i, 0));
  SessionRecord.pageLength = 24;
  Print("View: ");
  PrintLine(" <" + LongToText(GetKey(), 0) + ">");
  Print("Last: ");
  PrintLine(" <" + InputLine(20) + ">");
}

// A chat started from the key wait (F1, F2 or F3 in the script), then one more key.
void ChatSession() {
  Print("Chat: ");
  PrintLine(" <" + LongToText(GetKey(), 0) + ">");
}

struct OracleRow {
  const char* name;
  int startMinute, startSecond;  // the clock at the start, 10:mm:ss
  void (*session)();
  std::vector<TimedInput> inputs;
};

std::vector<TimedInput> ChatInputs(uint8_t chatKey) {
  return {
      {200, "", "", chatKey},
      {1500, "yo", ""},
      {2500,
       "\x1b"
       "ab",
       ""},
      {3500, kLongBurst, ""},
      {4500, "", "hey there "},  // several sysop keys at once
      {5500, "xyz", "s"},        // a burst arriving with a sysop key
      {6500, "\b\bbrb\r", ""},
      {7500, kPaste, ""},  // longer than any run of passes the sleep lets go by
      {9500, "", "\x1b"},
  };
}

const OracleRow kRows[] = {
    {"Prompts",
     0,
     10,
     PromptSession,
     {
         {500, std::string(60, 'x') + "\rbob", ""},  // 64 bytes: past the tag's end into the alias
         {1500, "\r7", ""},
         {2500, "zn", ""},  // the press-any-key prompt, then the page pause's first letter
         {3500, "s\r", ""},
         {4500, "", "@VIEW", kScanAltV},  // the sysop's key and the file name at once
         {5500, "\x1b[A", ""},            // a cursor key ends the viewer's closing prompt
         {6500, "tail\r", "S"},
     }},
    {"LineChat", 0, 10, ChatSession, ChatInputs(kScanF1)},
    {"SplitChat", 0, 10, ChatSession, ChatInputs(kScanF3)},
    // The burst is under way as the clock's minute changes, and with it the time left falls
    // below three minutes: the warning comes between the same two bytes either way.
    {"BurstAcrossTheMinute",
     0,
     50,
     ChatSession,
     {{200, "", "", kScanF2}, {9900, kLongBurst, ""}, {10950, "ok", "k"}, {12500, "", "\x1b"}}},
};

struct OracleLine {
  const char* name;
  LineKindUnderTest kind;
  bool utf8;  // under DOOR_CHARSET=utf8
};

const OracleLine kLines[] = {
    {"Stdio", LineKindUnderTest::kStdioPipes, false},
    {"Socket", LineKindUnderTest::kFdSocket, false},
    {"Telnet", LineKindUnderTest::kTelnetSocket, false},
    {"Pty", LineKindUnderTest::kPty, false},
    {"SerialDevice", LineKindUnderTest::kSerialPty, false},
    {"SocketUtf8", LineKindUnderTest::kFdSocket, true},
};

struct SessionRecordOfRun {
  std::string wire, screen, capture, log, node;
  int sleeps = 0;
};

using OracleParam = std::tuple<OracleRow, OracleLine, int>;

class SleepOracleTest : public LocalSessionTest, public ::testing::WithParamInterface<OracleParam> {
 protected:
  void SetUp() override {
    LocalSessionTest::SetUp();
    WriteFileBytes(dir().File("WORDWRAP.CFG"), "BRB be_right_back\r\nlol\r\n");
    WriteFileBytes(dir().File("VIEW.TXT"), "A local file\r\nof two lines\r\n");
  }

  // One run of the row's session on a fresh line of the kind, the sleep on or off.
  SessionRecordOfRun Run(bool sleepOff) {
    const OracleRow& row = std::get<0>(GetParam());
    const OracleLine& kind = std::get<1>(GetParam());
    for (const char* name : {"QUOCAP.7", "LOG7.TXT", "NODE.7"}) unlink(dir().File(name).c_str());
    ResetKitState();  // each run from the start every test gets
    LocalSessionTest::SetUp();
    UseVirtualClock(kTestYear, kTestMonth, kTestDay, 10, row.startMinute, row.startSecond);
    SessionRecord.localMode = false;
    SessionRecord.graphicsMode = "ANS";
    SessionRecord.pageLength = 24;
    SessionRecord.userName = "Cal Caller";
    NodeConfig.sysopName = "Sid Sysop";
    NodeConfig.systemDir = Str(std::string_view(dir().path()));
    if (row.startSecond == 50) KitState.timeLimitSeconds = 239;  // three minutes left from 10:01
    StringTable.entries[10] = "@X0E sysop's colour";
    StringTable.entries[11] = "@X0B caller's colour";
    StringTable.entries[73] = "The sysop shows a file";
    StringTable.entries[74] = "Back to you";
    InstallSysopKeys();
    StartCapture();

    SessionRecordOfRun got;
    LineUnderTest t;
    OpenLineOfKind(kind.kind, dir(), &t);
    if (::testing::Test::HasFatalFailure()) return got;
    const HostLine line = kind.utf8 ? CharsetHostLine(t.line, LineCharset::kUtf8) : t.line;
    ConnectCallerLine(line, static_cast<uint8_t>(std::get<2>(GetParam())));
    ClearServices();

    // The caller's terminal takes whatever comes, so a screen never waits on a full pty.
    std::atomic<bool> stop{false};
    std::thread reader([&] {
      while (!stop) {
        pollfd p = {t.callerReads, POLLIN, 0};
        if (poll(&p, 1, 20) > 0) {
          char b[4096];
          if (read(t.callerReads, b, sizeof b) <= 0) break;
        }
      }
    });

    TimedScript script;
    script.inputs = row.inputs;
    for (TimedInput& in : script.inputs) {
      // The file name is typed in full: the viewer takes a path.
      if (in.keys.size() > 1 && in.keys[0] == '@') in.keys = dir().File(in.keys.substr(1) + ".TXT") + "\r";
    }
    const int doorFd = t.fdLine->inFd;
    script.sendCaller = [&](const std::string& bytes) {
      int before = 0;
      ioctl(doorFd, FIONREAD, &before);
      ASSERT_EQ(write(t.callerWrites, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      // A pty hands the bytes over a moment later: they are all there before the door looks.
      for (int waited = 0; waited < 500; ++waited) {
        int now = 0;
        ioctl(doorFd, FIONREAD, &now);
        if (now >= before + static_cast<int>(bytes.size())) return;
        pollfd p = {doorFd, POLLIN, 0};
        poll(&p, 1, 10);
      }
      ADD_FAILURE() << "the caller's bytes did not reach the door";
    };
    script.RecordWritesTo(t.fdLine->outFd);
    // The caller's bytes come in just before the machine looks at its port.
    script.Start(sleepOff);
    SerialRegisterServices();
    // A session that ends itself (a time-out) tells what it had shown.
    AddExitHook([](int) {
      if (TimedScript::Current())
        std::fprintf(stderr, "ended early; the door sent:\n%s\nscreen:\n%s\n",
                     TimedScript::Current()->wire.c_str(), LocalScreenText().c_str());
    });
    row.session();
    LineFlush(t.fdLine);
    EXPECT_EQ(script.next, script.inputs.size()) << "the session ended before the script";
    got.wire = script.wire;
    got.sleeps = script.sleeps;
    got.screen = LocalScreenText();
    TimedScript::Stop();

    stop = true;
    reader.join();
    DetachComLines();
    ClearServices();
    SerialRegisterServices();
    ReleaseHostLines();
    LocalSessionTest::TearDown();
    got.capture = ReadFileBytes(dir().File("QUOCAP.7"));
    if (HostFileExists(dir().File("LOG7.TXT"))) got.log = ReadFileBytes(dir().File("LOG7.TXT"));
    if (HostFileExists(dir().File("NODE.7"))) got.node = ReadFileBytes(dir().File("NODE.7"));
    return got;
  }
};

TEST_P(SleepOracleTest, SleepingChangesNothingThatIsSeenOrStored) {
  const SessionRecordOfRun on = Run(false);
  const SessionRecordOfRun off = Run(true);
  EXPECT_GT(on.sleeps, 0) << "the sleep never happened: this compares nothing";
  EXPECT_EQ(off.sleeps, 0);
  EXPECT_FALSE(off.wire.empty());
  EXPECT_EQ(on.wire, off.wire);
  EXPECT_EQ(on.screen, off.screen);
  if (getenv("ORACLE_SHOW")) std::fprintf(stderr, "%s\n%s\n", on.screen.c_str(), on.wire.c_str());
  EXPECT_EQ(on.capture, off.capture);
  EXPECT_EQ(on.log, off.log);
  EXPECT_EQ(on.node, off.node);
}

INSTANTIATE_TEST_SUITE_P(Table, SleepOracleTest,
                         ::testing::Combine(::testing::ValuesIn(kRows), ::testing::ValuesIn(kLines),
                                            ::testing::Values(1, 2)),
                         [](const ::testing::TestParamInfo<OracleParam>& p) {
                           return std::string(std::get<0>(p.param).name) + std::get<1>(p.param).name +
                                  (std::get<2>(p.param) == 1 ? "Fossil" : "Uart");
                         });

}  // namespace
