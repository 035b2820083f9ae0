// Fuzz target for the local screen's ANSI emulator: any bytes through AnsiPutChar on a 25- or 50-line
// screen, with or without the status line and its window, and any caller page length. The cursor
// must stay inside the current window, and the window on the screen, whatever the sequences ask for.
#include "kit/comm/ansi.h"

#include <cstddef>
#include <cstdint>

#include "kit/frame/records.h"
#include "platform/video/video.h"
#include "tests/fuzz/fuzz_support.h"

namespace {
constexpr uint8_t kFlagFifty = 0x01;       // a 50-line screen
constexpr uint8_t kFlagStatusLine = 0x02;  // rows 1-2 kept for the status line
constexpr int kColumns = 80;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  FuzzResetMachine();
  const uint8_t flags = data[0];
  KitState.screenLines = (flags & kFlagFifty) ? 50 : 25;
  NodeConfig.screen25 = KitState.screenLines == 25;
  SessionRecord.pageLength = data[1];
  VideoReset(KitState.screenLines);
  SessionRecord.statusLineOn = (flags & kFlagStatusLine) != 0;
  const int top = SessionRecord.statusLineOn ? 3 : 1;
  CrtWindow(1, top, kColumns, KitState.screenLines);

  const ConsoleStateRecord& w = ConsoleState;
  for (size_t i = 2; i < size; ++i) {
    AnsiPutChar(static_cast<char>(data[i]));
    FUZZ_CHECK(w.windowLeft >= 1 && w.windowRight <= kColumns && w.windowLeft <= w.windowRight);
    FUZZ_CHECK(w.windowTop >= 1 && w.windowBottom <= KitState.screenLines && w.windowTop <= w.windowBottom);
    FUZZ_CHECK(CrtWhereX() >= 1 && CrtWhereX() <= w.windowRight - w.windowLeft + 1);
    FUZZ_CHECK(CrtWhereY() >= 1 && CrtWhereY() <= w.windowBottom - w.windowTop + 1);
    FUZZ_CHECK(AnsiState.ansiSequence.len == 0 || AnsiState.ansiSequence.ch[0] == 27);
  }
  return 0;
}
