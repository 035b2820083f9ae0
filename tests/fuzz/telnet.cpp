// Fuzz target for the telnet filter of the descriptor lines: any wire bytes from a caller, in chunks
// no larger than the line's free input room (as the line reads them). The door never gets more bytes
// than arrived, and bytes without IAC arrive as they were sent with CR LF and CR NUL folded to CR.
#include "host/line/telnet.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/line/fd.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The telnet code is linked in; a line with no descriptors: answers to negotiation are queued
  // nowhere.
  static const bool ready = [] {
    UseLinkedTelnet(GraffoTelnetModule);
    std::string error;
    return TelnetReady(&error);
  }();
  FUZZ_CHECK(ready);
  static FdLine* line = new FdLine;
  line->open = false;
  line->carrier = true;
  line->in = {};
  line->afterCr = false;
  line->out.count = 0;
  TelnetFilter* filter = NewTelnetFilter(line);
  TelnetGreet(filter);

  // The first byte sets the chunk size: how much each read of the wire delivers.
  const size_t chunk = static_cast<size_t>(data[0] % 64) + 1;
  size_t delivered = 0;
  std::string door;  // every byte the door could read, in order
  uint8_t taken[kLineInputBytes];
  for (size_t p = 1; p < size;) {
    const size_t n = size - p < chunk ? size - p : chunk;
    TelnetReceive(filter, data + p, static_cast<int>(n));
    p += n;
    const int got = line->in.Take(taken, kLineInputBytes);
    door.append(reinterpret_cast<const char*>(taken), static_cast<size_t>(got));
    delivered += static_cast<size_t>(got);
    FUZZ_CHECK(delivered <= p - 1);
    if (!line->carrier) break;  // libtelnet gave up on the stream
  }
  FreeTelnetFilter(filter);

  // Without IAC the wire is all data: the only change is the fold of the caller's line ends.
  std::string expected;
  bool afterCr = false;
  for (size_t p = 1; p < size; ++p) {
    if (data[p] == 0xFF) return 0;
    if (!(afterCr && (data[p] == '\n' || data[p] == 0))) expected.push_back(static_cast<char>(data[p]));
    afterCr = data[p] == '\r';
  }
  FUZZ_CHECK(door == expected);
  return 0;
}
