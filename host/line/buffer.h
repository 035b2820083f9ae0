// The byte queues of a line backend: what the door has sent and not yet written (flushed when full
// or on flush, so a screen leaves in one write) and what the caller sent that the machine has not
// taken yet. Plain fixed-size storage; no descriptors here.
#pragma once

#include <cstdint>
#include <cstring>

inline constexpr int kLineOutputBytes = 16384;  // output held before a write is forced, bytes
inline constexpr int kLineInputBytes = 4096;    // received bytes held for the machine, bytes

struct LineOutputBuffer {
  uint8_t bytes[kLineOutputBytes];  // queued output, oldest first
  int count = 0;                    // bytes queued, 0..kLineOutputBytes

  int FreeBytes() const { return kLineOutputBytes - count; }
  void Append(const uint8_t* data, int n) {
    std::memcpy(bytes + count, data, static_cast<size_t>(n));
    count += n;
  }
};

struct LineInputQueue {
  uint8_t bytes[kLineInputBytes];  // received bytes; the waiting ones are [head, head + count)
  int head = 0;                    // index of the oldest waiting byte
  int count = 0;                   // bytes waiting, 0..kLineInputBytes

  int FreeBytes() const { return kLineInputBytes - count; }
  void Push(uint8_t b) {
    if (count == kLineInputBytes) return;  // callers read no more than FreeBytes(); never overrun
    if (head + count == kLineInputBytes) {
      // Move the waiting bytes to the front; only happens once the tail reaches the end.
      std::memmove(bytes, bytes + head, static_cast<size_t>(count));
      head = 0;
    }
    bytes[head + count] = b;
    ++count;
  }
  int Take(uint8_t* out, int max) {
    int n = count < max ? count : max;
    std::memcpy(out, bytes + head, static_cast<size_t>(n));
    head += n;
    count -= n;
    if (count == 0) head = 0;
    return n;
  }
};
