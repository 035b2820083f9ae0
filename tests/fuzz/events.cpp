// Fuzz target for the events file: any bytes as EVENTS.<node>, searched by FindNextEvent at a clock
// time taken from the input, then described for the status line. The event's first word is kept
// whole, however long; what must hold is that a word that is no hh:mm never equals the clock, and
// that the status line shows the description in its 28 columns, never past them.
#include "kit/session/events.h"

#include <cstddef>
#include <cstdint>

#include "kit/comm/status_line.h"
#include "kit/frame/helpers.h"
#include "kit/frame/records.h"
#include "platform/clock/clock.h"
#include "platform/video/video.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  FuzzResetMachine();
  const std::string& dir = FuzzScratchDir();
  FuzzWriteFile(dir + "/EVENTS.7", data + 3, size - 3);
  UseVirtualClock(2024, 5, 17, data[0] % 24, data[1] % 60, data[2] % 60);

  NodeConfig.dataDir = Str(std::string_view(dir));
  SessionRecord.nodeNumber = 7;
  SessionRecord.language = 1;
  // The session's start values: the built-in midnight reset, no event run yet; the third byte's top
  // bit says the event of this minute has just run.
  KitState.nextEventTime = "00:00";
  KitState.nextEventFlags = 0x01;
  KitState.lastEvent.time = (data[2] & 0x80) ? Str(ClockNowShort()) : Str("xx:xx");
  FindNextEvent();
  // The watchdog fires the event when its time equals the clock's hh:mm: the search never picks the
  // minute now (only the start value may equal it), and a word longer than hh:mm never matches.
  const Str& time = KitState.nextEventTime;
  FUZZ_CHECK(time != ClockNowShort() || time == "00:00");
  const Str description = DescribeNextEvent();
  FUZZ_CHECK(description.Length() == 50);
  // The status line's next-event page: the description's first 28 characters in columns 53-80 of
  // the second row, and nothing of it beyond.
  VideoReset(25);
  SessionRecord.statusLineOn = true;
  KitState.screenLines = 25;
  KitState.statusPage = 3;
  DrawStatusLine();
  const uint8_t* screen = VideoMemory();
  for (int column = 53; column <= 80; ++column) {
    FUZZ_CHECK(screen[(kScreenColumns + column - 1) * 2] == description.ByteAt(column - 52));
  }
  FUZZ_CHECK(screen[2 * kScreenColumns * 2] == ' ');  // the third row stays blank
  // A second search from where the first one left must not fail either.
  KitState.lastEvent.time = KitState.nextEventTime;
  FindNextEvent();
  return 0;
}
