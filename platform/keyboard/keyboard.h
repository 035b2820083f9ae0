// The BIOS keyboard buffer (INT 16h): the key-pressed test and read-key. An ordinary key reads as
// its character code; an extended key reads as 0 and then its scan code on the next read.
// Console front ends (and tests) put keys in with KeyboardPush.
#pragma once

#include <cstdint>

inline constexpr int kKeyboardBufferSize = 64;  // keys held; further keys are dropped (the BIOS beeps)
// The longest an idle yield sleeps when the waiting code set no alarm. A key or a line byte wakes
// it at once (the host sleeps on their descriptors), so this bounds only how late a clock-driven
// check of such a wait may run: far below a second.
inline constexpr int kKeyIdleSleepMs = 20;

struct KeyboardBufferState {
  uint16_t keys[kKeyboardBufferSize];  // scan code in the high byte, character in the low byte
  int head;                            // next key to read
  int count;                           // keys waiting
  int pendingScan;                     // scan code owed after a 0 was read, -1 for none
  int emptyPolls;                      // key-pressed tests in a row that found nothing (idle yield)
  unsigned inputSeen;                  // ServiceInputCount at the previous key-pressed test
};
extern KeyboardBufferState KeyboardBuffer;

// Puts a key in the buffer. character 0 (or E0h) marks an extended key with the given scan code.
void KeyboardPush(uint8_t character, uint8_t scanCode);
inline void KeyboardPushChar(uint8_t character) {
  KeyboardPush(character, 0);
}
inline void KeyboardPushExtended(uint8_t scanCode) {
  KeyboardPush(0, scanCode);
}
void KeyboardClear();

// Key-pressed test (INT 16h AH=01h). A service point: it polls the host and, when nothing waits,
// yields the processor so an idle door costs no CPU. With an alarm set (ServiceSetAlarm) it sleeps
// until input comes or the alarm is due, provided no input waits anywhere the wait reads from
// (ServiceInputWaiting) and none came in since the previous test; without one it sleeps a few
// milliseconds after a run of empty tests.
bool KeyPressed();
// Read-key: the next character, or 0 followed by the scan code on the next call. Waits (through
// KeyPressed) when the buffer is empty.
uint8_t ReadKey();
