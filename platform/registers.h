// The processor's general registers as a software interrupt sees them (INT 10h, INT 14h, INT 16h).
// Byte halves are read and written through the accessors, as AH/AL of AX.
#pragma once

#include <cstdint>

struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;

  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t al() const { return static_cast<uint8_t>(ax); }
  uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
  uint8_t bl() const { return static_cast<uint8_t>(bx); }
  uint8_t ch() const { return static_cast<uint8_t>(cx >> 8); }
  uint8_t cl() const { return static_cast<uint8_t>(cx); }
  void SetAh(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
  void SetAl(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
  void SetBh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | (v << 8)); }
  void SetBl(uint8_t v) { bx = static_cast<uint16_t>((bx & 0xFF00) | v); }
};
