// Both chats with the idle sleep on, on the virtual clock: every byte of a caller's burst shows at
// once and in the caller's colour, and no sysop key is lost or taken for the caller's, on either
// driver. The caller is on a socket; the door's bytes are marked with the clock second they left in.
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/line/fd.h"
#include "host/line/lines.h"
#include "kit/comm/comm_port.h"
#include "kit/frame/node_status.h"
#include "kit/session/line_chat.h"
#include "kit/session/split_chat.h"
#include "platform/serial/uart_model.h"
#include "tests/support/fake_line.h"
#include "tests/unit/idle/timed_script.h"
#include "tests/unit/session/session_fixture.h"

namespace {

constexpr uint8_t kSysopAttr = 0x0E;
constexpr uint8_t kCallerAttr = 0x0B;

struct Shown {
  int row;            // 1-based screen row
  int column;         // 1-based column of text's first character
  std::string text;   // as shown
  std::string attrs;  // one of 's' (sysop) or 'c' (caller) per character
};

struct BurstCase {
  const char* name;
  bool split;                     // the split chat, else the line chat
  std::vector<TimedInput> steps;  // the last one ends the chat
  std::vector<Shown> shown;       // what the local screen shows at the end
  const char* second;             // the clock second every printable caller byte leaves in
  std::string callerBytes;        // the caller's printable bytes, in the order they leave
};

class ChatBurstTest : public LocalSessionTest,
                      public ::testing::WithParamInterface<std::tuple<BurstCase, int>> {
 protected:
  void SetUp() override {
    LocalSessionTest::SetUp();
    UseVirtualClock(kTestYear, kTestMonth, kTestDay, 10, 0, 10);
    SessionRecord.localMode = false;
    SessionRecord.graphicsMode = "ANS";
    SessionRecord.pageLength = 24;
    StringTable.entries[10] = "@X0E sysop's colour";
    StringTable.entries[11] = "@X0B caller's colour";
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair_), 0);
    std::string error;
    FdLine* line = OpenInheritedLine(pair_[0], false, &error);
    ASSERT_NE(line, nullptr) << error;
    ConnectCallerLine(FdHostLine(line), static_cast<uint8_t>(std::get<1>(GetParam())));
    script_.RecordWritesTo(pair_[0]);
    script_.sendCaller = [this](const std::string& bytes) {
      ASSERT_EQ(write(pair_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    };
  }
  void TearDown() override {
    TimedScript::Stop();
    ClearServices();
    DetachComLines();
    SerialRegisterServices();
    ReleaseHostLines();
    close(pair_[1]);
    LocalSessionTest::TearDown();
  }

  // What the door sent in the given clock second (from its mark to the next one).
  std::string SentIn(const std::string& second) const {
    const std::string mark = "\n@" + second + "\n";
    const size_t at = script_.wire.find(mark);
    if (at == std::string::npos) return "";
    const size_t from = at + mark.size();
    const size_t end = script_.wire.find("\n@", from);
    return script_.wire.substr(from, end == std::string::npos ? std::string::npos : end - from);
  }

  int pair_[2] = {-1, -1};
  TimedScript script_;
};

TEST_P(ChatBurstTest, EveryCallerByteShowsAtOnceInTheCallersColourAndNoSysopKeyIsLost) {
  const BurstCase& c = std::get<0>(GetParam());
  script_.inputs = c.steps;
  script_.Start(false);
  if (c.split) {
    SplitChat();
  } else {
    LineChat(1);
  }
  EXPECT_EQ(script_.next, c.steps.size());
  // The screen as the sysop ends the chat (the split chat clears it on its way out).
  ASSERT_FALSE(script_.screenBeforeLast.empty());
  const uint8_t* memory = script_.screenBeforeLast.data();
  for (const Shown& s : c.shown) {
    std::string text, attrs;
    for (size_t i = 0; i < s.text.size(); ++i) {
      const int cell = (s.row - 1) * kScreenColumns + s.column - 1 + static_cast<int>(i);
      text += static_cast<char>(memory[cell * 2]);
      const uint8_t a = memory[cell * 2 + 1];
      attrs += a == kSysopAttr ? 's' : a == kCallerAttr ? 'c' : '?';
    }
    EXPECT_EQ(text, s.text) << "row " << s.row;
    EXPECT_EQ(attrs, s.attrs) << "row " << s.row << " " << s.text;
  }
  // The caller's bytes leave together, in the second they came in, not at a later sysop key or
  // clock minute.
  const std::string sent = SentIn(c.second);
  size_t from = 0;
  for (char b : c.callerBytes) {
    const size_t at = sent.find(b, from);
    ASSERT_NE(at, std::string::npos) << "'" << b << "' did not leave in " << c.second << "; sent:\n"
                                     << script_.wire;
    from = at + 1;
  }
}

const BurstCase kBurstCases[] = {
    {"TwoBytesInOneWrite",
     false,
     {{1500, "yo", ""}, {3500, "", "\x1b"}},
     {{1, 1, "yo", "cc"}},
     "10:00:11",
     "yo"},
    {"EscapeAndTwoLetters",
     false,
     {{1500,
       "\x1b"
       "ab",
       ""},
      {3500, "", "\x1b"}},
     {{1, 1, "ab", "cc"}},
     "10:00:11",
     "ab"},
    {"BurstThenSysopKey",
     false,
     {{1500, "ab", ""}, {2500, "", "Q"}, {3500, "", "\x1b"}},
     {{1, 1, "abQ", "ccs"}},
     "10:00:11",
     "ab"},
    {"BurstWithSysopKeyInOnePass",
     false,
     {{1500, "ab", "S"}, {3500, "", "\x1b"}},
     {{1, 1, "Sab", "scc"}},
     "10:00:11",
     "ab"},
    {"SixtyFourBytes",
     false,
     {{1500, std::string(64, 'z'), ""}, {3500, "", "\x1b"}},
     {{1, 1, std::string(64, 'z'), std::string(64, 'c')}},
     "10:00:11",
     std::string(64, 'z')},
    {"SplitBurstThenSysopKey",
     true,
     {{1500, "xyz", ""}, {2500, "", "s"}, {3500, "", "\x1b"}},
     {{12, 2, "xyz", "ccc"}, {2, 2, "s", "s"}},
     "10:00:11",
     "xyz"},
    {"SplitBurstWithSysopKeyInOnePass",
     true,
     {{1500, "xy", "s"}, {3500, "", "\x1b"}},
     {{12, 2, "xy", "cc"}, {2, 2, "s", "s"}},
     "10:00:11",
     "xy"},
};

INSTANTIATE_TEST_SUITE_P(Table, ChatBurstTest,
                         ::testing::Combine(::testing::ValuesIn(kBurstCases), ::testing::Values(1, 2)),
                         [](const ::testing::TestParamInfo<std::tuple<BurstCase, int>>& p) {
                           return std::string(std::get<0>(p.param).name) +
                                  (std::get<1>(p.param) == 1 ? "Fossil" : "Uart");
                         });

}  // namespace
