// The closing wall of a caller with no BBS to go back to: the wall once more with the new tag and a
// closing line, then a wait that a key, the clock or a lost carrier ends.
#include <gtest/gtest.h>

#include <string>

#include "door/door.h"
#include "door/wall_files.h"
#include "door/wall_screens.h"
#include "platform/clock/clock.h"
#include "platform/service.h"
#include "tests/unit/door/door_session.h"

namespace {

class ClosingWallTest : public DoorSessionTest {
 protected:
  void SetUp() override {
    DoorSessionTest::SetUp();
    LoadWall();
    // The wait sleeps: here the sleep is the virtual clock moved on by as long as it may last.
    sleeps = 0;
    SetIdleSleeper([](const int*, int, int maxMs) {
      ++sleeps;
      if (maxMs > 0) VirtualClock.nowMs += maxMs;
    });
  }
  void TearDown() override {
    SetIdleSleeper(nullptr);
    DoorSessionTest::TearDown();
  }
  static inline int sleeps = 0;  // idle sleeps the wait took
};

TEST_F(ClosingWallTest, TheWallWithTheNewTagThenAKeyOrTheClockEndsTheWait) {
  const std::string closing = "Thanks for calling! Press any key to hang up.";
  const struct {
    const char* what;
    const char* entry;      // the tag entry's keys
    const char* afterward;  // typed at the closing line
    bool carrier;
    bool redrawn;      // the wall is shown again
    int64_t waitedMs;  // virtual time the closing wait took
  } cases[] = {
      {"a key", "My tag\r\r47", "x", true, true, 0},
      {"no key", "My tag\r\r47", "", true, true, kClosingWaitMs},
      {"carrier lost", "My tag\r\r47", "", false, true, 0},
      {"aborted entry", "\r", "x", true, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove("graffo.dat");
    LoadWall();
    line_.Type(c.entry);
    TagEntry();
    line_.TakeWritten();
    line_.Type(c.afterward);
    line_.SetCarrier(c.carrier);
    const int64_t start = ClockMillis();
    ClosingWall();
    const int64_t waited = ClockMillis() - start;
    const std::string sent = line_.TakeWritten();
    const size_t cleared = sent.find("\x1b[2J");
    EXPECT_EQ(cleared != std::string::npos, c.redrawn) << sent;
    if (c.redrawn) {
      EXPECT_EQ(sent.rfind("\x1b[1;1H", cleared), 0u) << sent;  // homed before the clear
      EXPECT_NE(sent.find("My tag", cleared), std::string::npos) << sent;
    }
    EXPECT_NE(sent.find(closing), std::string::npos) << sent;
    EXPECT_GE(waited, c.waitedMs);
    EXPECT_LT(waited, c.waitedMs + 100);
    // Waiting out the clock is one sleep to its end, not a look every few milliseconds.
    if (c.waitedMs > 0) {
      EXPECT_EQ(sleeps, 1);
    }
    sleeps = 0;
    EXPECT_TRUE(line_.incoming.empty());  // the key was taken
    line_.SetCarrier(true);
  }
}

}  // namespace
