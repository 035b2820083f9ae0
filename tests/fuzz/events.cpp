// Fuzz target for the events file: any bytes as EVENTS.<node>, searched by FindNextEvent at a clock
// time taken from the input, then described for the status line.
#include "kit/session/events.h"

#include <cstddef>
#include <cstdint>

#include "kit/frame/helpers.h"
#include "kit/frame/records.h"
#include "platform/clock/clock.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  FuzzResetMachine();
  const std::string& dir = FuzzScratchDir();
  FuzzWriteFile(dir + "/EVENTS.7", data + 3, size - 3);
  UseVirtualClock(2024, 5, 17, data[0] % 24, data[1] % 60, data[2] % 60);

  NodeConfig = {};
  SessionRecord = {};
  KitState = {};
  NodeConfig.dataDir = Str(std::string_view(dir));
  SessionRecord.nodeNumber = 7;
  SessionRecord.language = 1;
  // The session's start values: the built-in midnight reset, no event run yet; the third byte's top
  // bit says the event of this minute has just run.
  KitState.nextEventTime = "00:00";
  KitState.nextEventFlags = 0x01;
  KitState.lastEvent.time = (data[2] & 0x80) ? Str(ClockNowShort()) : Str("xx:xx");
  FindNextEvent();
  FUZZ_CHECK(KitState.nextEventTime.len <= 5);
  const Str description = DescribeNextEvent();
  (void)description;
  // A second search from where the first one left must not fail either.
  KitState.lastEvent.time = KitState.nextEventTime;
  FindNextEvent();
  return 0;
}
