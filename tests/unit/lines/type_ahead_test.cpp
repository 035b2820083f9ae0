// A caller who types far ahead of the door, on every kind of line: the host's input queue fills,
// the rest waits in the kernel, the carrier stays, and every byte arrives in order once the door
// reads again.
#include <gtest/gtest.h>

#include "tests/unit/lines/line_kinds.h"
#include "tests/unit/lines/line_test_util.h"

namespace {

class TypeAhead : public LineTest {
 protected:
  TempDir dir_;
};

TEST_F(TypeAhead, AFullInputQueueKeepsTheCarrierAndLosesNoByte) {
  // More than the queue holds, less than a pty's or socket's kernel buffer holds besides.
  std::string typed;
  for (int i = 0; i < kLineInputBytes + 1500; ++i) typed.push_back(static_cast<char>('a' + i % 26));
  for (LineKindUnderTest kind : kEveryLineKind) {
    SCOPED_TRACE(LineKindName(kind));
    LineUnderTest t;
    OpenLineOfKind(kind, dir_, &t);
    if (HasFatalFailure()) return;
    WriteText(t.callerWrites, typed);
    // The door is busy: only status reads and real polls, as the machine's watchdog makes them.
    for (int i = 0; i < 50; ++i) {
      EXPECT_TRUE(HasCarrier(t.line));
      usleep(200);
    }
    EXPECT_EQ(t.fdLine->in.count, kLineInputBytes);  // the queue is full, not overrun
    EXPECT_EQ(TakeInput(t.line, typed.size()), typed);
    EXPECT_TRUE(HasCarrier(t.line));
    ReleaseHostLines();
  }
}

}  // namespace
