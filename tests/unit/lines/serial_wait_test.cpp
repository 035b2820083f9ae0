// The idle wait of a serial device line: what the sleep waits on and how often it must look again,
// for a device without modem lines, one with modem lines that reports no changes, and one that
// reports them (TIOCMIWAIT, answered here by a stand-in the test drives). The device is a pty.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/serial.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include "host/line/serial.h"
#include "tests/unit/lines/line_test_util.h"

namespace {

// The stand-in device's modem lines and change reports.
struct FakeModemRecord {
  bool counts;  // answers TIOCGICOUNT, so it reports changes
  std::atomic<int> bits{TIOCM_CAR | TIOCM_DSR | TIOCM_CTS};
  std::atomic<bool> gone{false};      // unplugged: every modem ioctl fails
  std::atomic<bool> lastLook{false};  // a look after the unplugging failed: the watcher has ended
  std::atomic<int> rings{0};          // rings counted (TIOCGICOUNT)
  int changes[2] = {-1, -1};          // a byte written to [1] is one change TIOCMIWAIT reports
};
std::atomic<FakeModemRecord*> Modem{nullptr};
// Every stand-in a test made, kept for the program's life: a watcher thread may still hold one.
std::vector<FakeModemRecord*>* keptModems = new std::vector<FakeModemRecord*>;

int FakeModemIoctl(int fd, unsigned long request, void* argument) {
  FakeModemRecord& m = *Modem.load();
  switch (request) {
    case TIOCMGET:
      if (m.gone) {
        m.lastLook = true;
        break;
      }
      *static_cast<int*>(argument) = m.bits;
      return 0;
    case TIOCMBIS:
    case TIOCMBIC:
      return m.gone ? (errno = EIO, -1) : 0;
    case TIOCGICOUNT:
      if (!m.counts) break;
      static_cast<serial_icounter_struct*>(argument)->rng = m.rings;
      return 0;
    case TIOCMIWAIT: {
      char c = 0;
      if (!m.gone && read(m.changes[0], &c, 1) == 1) return 0;
      break;
    }
    default:
      return ioctl(fd, request, argument);
  }
  errno = m.gone ? EIO : EINVAL;
  return -1;
}

bool Readable(int fd, int waitMs) {
  struct pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, waitMs) > 0;
}

class SerialWaitTest : public LineTest {
 protected:
  void Open(bool modemLines, bool counts) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    if (modemLines) {
      Modem = keptModems->emplace_back(new FakeModemRecord);
      Modem.load()->counts = counts;
      ASSERT_EQ(pipe(Modem.load()->changes), 0);
      Syscalls.ioctl = FakeModemIoctl;
    }
    std::string error;
    line_ = OpenSerialLine(ptsname(master_), &error);
    ASSERT_NE(line_, nullptr) << error;
    host_ = FdHostLine(line_);
  }
  void TearDown() override {
    FakeModemRecord* modem = Modem.load();
    if (modem && !modem->gone) {
      // Unplugged: the watcher's wait fails, it tells so (the sleep wakes) and ends at its next look,
      // which must come before the next test puts its own stand-in in place.
      modem->gone = true;
      close(modem->changes[1]);
      if (modem->counts) {
        EXPECT_TRUE(Readable(host_.waitFd(host_.ctx), 2000));
        for (int i = 0; i < 2000 && !modem->lastLook; ++i) Readable(-1, 1);
        EXPECT_TRUE(modem->lastLook) << "the watcher did not end";
      }
    }
    LineTest::TearDown();
    if (master_ >= 0) close(master_);
  }
  int master_ = -1;
  FdLine* line_ = nullptr;
  HostLine host_;
};

TEST_F(SerialWaitTest, WithoutModemLinesTheDescriptorTellsAll) {
  Open(false, false);
  EXPECT_EQ(host_.pollEveryMs, -1);
  EXPECT_EQ(host_.waitFd(host_.ctx), line_->inFd);
}

TEST_F(SerialWaitTest, ModemLinesThatReportNoChangesAreLookedAtEveryTwentyMs) {
  Open(true, false);
  EXPECT_EQ(host_.pollEveryMs, 20);
  EXPECT_EQ(host_.waitFd(host_.ctx), line_->inFd);
}

TEST_F(SerialWaitTest, ReportedChangesAndBytesWakeTheSleepWhichNeedsNoTimeLimit) {
  Open(true, true);
  EXPECT_EQ(host_.pollEveryMs, -1);
  const int sleepFd = host_.waitFd(host_.ctx);
  ASSERT_GE(sleepFd, 0);
  EXPECT_NE(sleepFd, line_->inFd);
  EXPECT_FALSE(Readable(sleepFd, 0));

  // A caller's byte wakes it, as the device alone would.
  ASSERT_EQ(write(master_, "q", 1), 1);
  EXPECT_TRUE(Readable(sleepFd, 2000));
  EXPECT_EQ(TakeInput(host_, 1), "q");
  EXPECT_FALSE(Readable(sleepFd, 0));

  // The carrier drops: the change wakes it, and the next look at the line shows the new lines
  // and takes the report, so the sleep after it waits again.
  EXPECT_TRUE(HasCarrier(host_));
  FakeModemRecord& modem = *Modem.load();
  modem.bits = TIOCM_DSR | TIOCM_CTS;
  ASSERT_EQ(write(modem.changes[1], "c", 1), 1);
  EXPECT_TRUE(Readable(sleepFd, 2000));
  EXPECT_FALSE(HasCarrier(host_));
  EXPECT_FALSE(Readable(sleepFd, 0));

  // A ring counted only as it ended (RI already off when the wake comes) shows once; one seen on
  // while it rang is not shown a second time when its count comes.
  const auto ring = [&] {
    host_.flush(host_.ctx);  // the next look is a real one, as after a sleep
    return (host_.modemStatus(host_.ctx) & kLineRi) != 0;
  };
  modem.rings = 1;
  ASSERT_EQ(write(modem.changes[1], "r", 1), 1);
  EXPECT_TRUE(Readable(sleepFd, 2000));
  EXPECT_TRUE(ring());
  EXPECT_FALSE(ring());
  modem.bits = TIOCM_DSR | TIOCM_CTS | TIOCM_RNG;
  EXPECT_TRUE(ring());
  modem.bits = TIOCM_DSR | TIOCM_CTS;
  modem.rings = 2;
  ASSERT_EQ(write(modem.changes[1], "r", 1), 1);
  EXPECT_TRUE(Readable(sleepFd, 2000));
  EXPECT_FALSE(ring());
}

}  // namespace
