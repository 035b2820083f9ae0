// Program end: the runtime I/O error stop (report on stderr and the local console, exit code =
// the number), CheckIo, DosExit with its hooks, and the UTF-8 copy of code page 437 report lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "platform/dos/dos.h"
#include "platform/video/video.h"
#include "tests/support/support.h"

namespace {

using ::testing::ExitedWithCode;

TEST(DosExitDeath, RuntimeErrorStopReportsAndExitsWithTheNumber) {
  struct Case {
    uint16_t code;
    const char* report;
  } cases[] = {
      {kDosFileNotFound, "Runtime error 2: file not found\n"},
      {kDosReadPastEnd, "Runtime error 100: read past end of file\n"},
      {kDosDiskWriteError, "Runtime error 101: disk write error\n"},
      {kDosInvalidNumber, "Runtime error 106: invalid numeric format\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(RuntimeErrorStop(c.code), ExitedWithCode(c.code), std::string("^") + c.report + "$")
        << c.code;
  }
}

// The console half: the report line is at the local cursor, followed by CR LF.
TEST(DosExitDeath, ReportLineReachesTheLocalScreen) {
  EXPECT_EXIT(
      {
        VideoReset(25);
        DosReportLine("\xFE Lost carrier");
        const uint8_t* cells = VideoMemory();
        std::string row;
        for (int col = 0; col < 14; ++col) row += static_cast<char>(cells[col * 2]);
        // Written to stderr so the parent can check it; the cursor went to the next row.
        std::fprintf(stderr, "[%s] %d,%d\n", row.c_str(), VideoState.cursorColumn, VideoState.cursorRow);
        std::fflush(stderr);
        std::_Exit(0);
      },
      ExitedWithCode(0), "■ Lost carrier\n\\[\xFE Lost carrier\\] 0,1\n");
}

void HookA(int code) {
  std::fprintf(stderr, "A%d ", code);
}
void HookB(int code) {
  std::fprintf(stderr, "B%d ", code);
}
void HookThatStopsAgain(int) {
  std::fprintf(stderr, "again ");
  DosExit(9);
}

TEST(DosExitDeath, HooksRunLastFirstAndOnlyOnce) {
  EXPECT_EXIT(
      {
        ClearExitHooks();
        AddExitHook(HookA);
        AddExitHook(HookB);
        DosExit(7);
      },
      ExitedWithCode(7), "^B7 A7 $");
  // A hook that ends the program itself cuts the rest short and its code stands.
  EXPECT_EXIT(
      {
        ClearExitHooks();
        AddExitHook(HookA);
        AddExitHook(HookThatStopsAgain);
        DosExit(3);
      },
      ExitedWithCode(9), "^again $");
}

TEST(DosExitDeath, CheckIoPassesZeroAndStopsOnAnythingElse) {
  CheckIo(kDosOk);  // returns
  EXPECT_EXIT(CheckIo(kDosPathNotFound), ExitedWithCode(3), "Runtime error 3: path not found");
}

}  // namespace
