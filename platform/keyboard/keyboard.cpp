// The BIOS keyboard buffer (INT 16h functions 00h and 01h): a ring of scan-code/character words
// filled by the console front ends, read by the kit. The key-pressed test is a service point and
// yields the processor after a run of empty tests; nothing here touches a host directly.
#include "platform/keyboard/keyboard.h"

#include "platform/service.h"

namespace {

constexpr int kIdleAfterEmptyPolls = 64;   // empty key-pressed tests before the idle yield
constexpr uint8_t kExtendedPrefix = 0xE0;  // enhanced keyboard's marker for its duplicate keys

bool HasKey() {
  return KeyboardBuffer.pendingScan >= 0 || KeyboardBuffer.count > 0;
}

}  // namespace

KeyboardBufferState KeyboardBuffer = {{}, 0, 0, -1, 0, 0};

void KeyboardPush(uint8_t character, uint8_t scanCode) {
  KeyboardBufferState& kb = KeyboardBuffer;
  if (kb.count >= kKeyboardBufferSize) return;  // buffer full: the key is lost, as on the PC
  kb.keys[(kb.head + kb.count) % kKeyboardBufferSize] = static_cast<uint16_t>(scanCode << 8 | character);
  ++kb.count;
  ServiceNoteInput();
}

void KeyboardClear() {
  KeyboardBuffer = {{}, 0, 0, -1, 0, ServiceInputCount()};
}

bool KeyPressed() {
  KeyboardBufferState& kb = KeyboardBuffer;
  ServicePoll();
  const unsigned input = ServiceInputCount();
  const bool quiet = input == kb.inputSeen;
  kb.inputSeen = input;
  if (HasKey()) {
    kb.emptyPolls = 0;
    ServiceTakeAlarm();
    return true;
  }
  if (ServiceAlarmSet()) {
    // The waiting code knows when its timed rules next change: nothing but input can matter
    // before then, and it sleeps only once no input waits anywhere it reads from. A change that
    // reached the program in this pass without filling a buffer (a modem line) gets it one more
    // pass first; such changes that kept coming would hold it awake for no more than a run of tests.
    if (ServiceInputWaiting(ServiceAlarmTakesLine()) || (!quiet && ++kb.emptyPolls < kIdleAfterEmptyPolls)) {
      ServiceTakeAlarm();
      return false;
    }
    kb.emptyPolls = 0;
    ServiceIdleUntilAlarm();
    ServicePoll();
    kb.inputSeen = ServiceInputCount();
    return HasKey();
  }
  // A wait without an alarm reads the local keys alone; keys a console holds back for want of
  // room in the buffer keep it awake as well.
  if (ServiceInputWaiting(false) || ++kb.emptyPolls < kIdleAfterEmptyPolls) return false;
  // The kit's waits are busy loops; sleeping here (on the line and console descriptors) is what
  // keeps an idle node off the processor. The clock is read afresh by the caller, so nothing
  // time-based changes.
  KeyboardBuffer.emptyPolls = 0;
  ServiceIdle(kKeyIdleSleepMs);
  ServicePoll();
  return HasKey();
}

uint8_t ReadKey() {
  KeyboardBufferState& kb = KeyboardBuffer;
  if (kb.pendingScan >= 0) {
    const uint8_t scan = static_cast<uint8_t>(kb.pendingScan);
    kb.pendingScan = -1;
    return scan;
  }
  while (kb.count == 0) KeyPressed();
  const uint16_t key = kb.keys[kb.head];
  kb.head = (kb.head + 1) % kKeyboardBufferSize;
  --kb.count;
  const uint8_t character = static_cast<uint8_t>(key & 0xFF);
  const uint8_t scan = static_cast<uint8_t>(key >> 8);
  // E0h with a scan code is a grey key of the enhanced keyboard; E0h alone is the character
  // typed with Alt and the keypad, and stays a character.
  if (character == 0 || (character == kExtendedPrefix && scan != 0)) {
    kb.pendingScan = scan;
    return 0;
  }
  return character;
}
