// The ASCII control characters the kit, the door and the host name: what a key types, what a line
// carries and what the local screen acts on. Bytes, like the keyboard buffer's characters; where a
// use holds text as char, the value (all below 80h) converts unchanged.
#pragma once

#include <cstdint>

inline constexpr uint8_t kNul = 0x00;
inline constexpr uint8_t kCtrlA = 0x01;  // in the kit's text, waits for a key
inline constexpr uint8_t kBel = 0x07;
inline constexpr uint8_t kBackspace = 0x08;
inline constexpr uint8_t kTab = 0x09;
inline constexpr uint8_t kLf = 0x0A;
inline constexpr uint8_t kVt = 0x0B;        // on the local screen, the cursor home
inline constexpr uint8_t kFormFeed = 0x0C;  // clears the screen
inline constexpr uint8_t kCr = 0x0D;
inline constexpr uint8_t kEnter = kCr;   // what the Enter key types
inline constexpr uint8_t kCtrlZ = 0x1A;  // the end of a DOS text file
inline constexpr uint8_t kEsc = 0x1B;
inline constexpr uint8_t kDelete = 0x7F;  // what most terminals send for their Backspace key
