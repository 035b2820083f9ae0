// Key and line input: WaitRawKey, the one polling wait for a byte from the line or the local
// keyboard with the idle time-out and the supervision on every pass, and the readers built on it.
// The sysop's extended keys are served through SysopKeyHook; the key table itself lives elsewhere.
#include "kit/session/input.h"

#include "kit/comm/comm_port.h"
#include "kit/comm/status_line.h"
#include "kit/frame/helpers.h"
#include "kit/frame/records.h"
#include "kit/frame/shutdown.h"
#include "kit/frame/string_table.h"
#include "kit/output/print.h"
#include "kit/session/watchdog.h"
#include "platform/clock/clock.h"
#include "platform/keyboard/control_chars.h"
#include "platform/keyboard/keyboard.h"

SysopKeyHandler SysopKeyHook = nullptr;

namespace {
constexpr uint8_t kSourceLocal = 1;        // lastKeySource: the local keyboard
constexpr uint8_t kSourceLine = 2;         // lastKeySource: the caller's line
constexpr int32_t kIdleMinuteChanges = 5;  // the sixth observed change of minute ends the wait
constexpr uint8_t kLastResultScan = 30;    // scan codes 1..30 come back from GetKey as they are
constexpr int16_t kPromptPressAnyKey = 71;
constexpr int16_t kPromptMore = 72;
constexpr uint8_t kPromptWidth = 78;
}  // namespace

namespace {
// The polling wait; lineToo false leaves the line's bytes where they are and waits for a local key.
uint8_t WaitForKey(bool lineToo) {
  int32_t idleMinutes = 0;
  uint16_t lastMinute = 0;  // so the first pass already counts unless the clock stands in minute 0
  for (;;) {
    // One clock reading per pass serves the idle count, the time limit and the watchdog.
    const DosTime now = GetTime();
    if (now.minute != lastMinute) {
      ++idleMinutes;
      lastMinute = now.minute;
      if (idleMinutes > kIdleMinuteChanges) EndSession(0, "User timeout", true);
    }
    CheckTimeLimitAt(now);
    // A byte waiting without carrier stays where it is: the watchdog below ends the session.
    if (lineToo && CharReady() && CarrierDetected()) {
      uint8_t c = ReadChar();
      KitState.lastKeySource = kSourceLine;
      return c;
    }
    // The watchdog's key-pressed test is where the platform yields: it sleeps until input comes
    // or the clock's minute changes, the first moment this pass's timed checks could answer
    // otherwise (the watchdog sets that alarm from this reading).
    if (WatchdogPollAt(now)) {
      uint8_t c = ReadKey();
      KitState.lastKeySource = kSourceLocal;
      return c;
    }
  }
}
}  // namespace

uint8_t WaitRawKey() {
  return WaitForKey(true);
}

uint8_t WaitLocalKey() {
  return WaitForKey(false);
}

uint8_t GetKey() {
  KitState.lineCounter = 1;
  uint8_t result = 0;
  bool finished = false;
  while (!finished) {
    finished = true;
    uint8_t c = WaitRawKey();
    if (KitState.lastKeySource == kSourceLine) {
      if (c == kEsc) {
        // The caller's cursor keys (ESC [ A..D) and whatever follows a lone ESC are swallowed.
        if (WaitRawKey() == '[') WaitRawKey();
        result = 0;
      } else if (c == kLf) {
        // A terminal that sends LF alone for Enter (nc, a cooked stream) is answered as Return is;
        // the line has already made CR LF and CR NUL one CR.
        result = kEnter;
      } else {
        result = c;
      }
    } else if (c != 0) {
      result = c;
    } else {
      uint8_t scanCode = ReadKey();
      bool chatKey = false;
      if (SysopKeyHook != nullptr) finished = !SysopKeyHook(scanCode, &chatKey);
      DrawStatusLine();
      if (chatKey) {
        result = kEnter;  // ends a waiting InputLine with the text typed before the chat
      } else {
        result = (scanCode >= 1 && scanCode <= kLastResultScan) ? scanCode : 0;
      }
    }
    if (result == kEsc || result == kBel) result = 0;
  }
  return result;
}

Str InputLine(int16_t maxLength) {
  // The text holds at most 255 characters; a longer limit would echo characters it cannot keep.
  const int m = maxLength > Str::kMaxLength ? Str::kMaxLength : maxLength;
  Str text;
  int p = 1;
  for (;;) {
    uint8_t c = GetKey();
    if (c == kEnter) break;
    if (c == 0) continue;
    if (c == kBackspace || c == kDelete) {
      --p;
      if (p < 1) {
        p = 1;
      } else {
        PrintRaw(Str::Of('\b'));
        PrintRaw(Str::Of(' '));
        PrintRaw(Str::Of('\b'));
        text.Delete(p, 1);
      }
      continue;
    }
    if (p > m) {
      p = m + 1;
      continue;
    }
    text.Append(static_cast<char>(c));
    PrintRaw(Str::Of(static_cast<char>(c)));
    ++p;
  }
  return text;
}

void EraseBack(uint8_t n) {
  CursorLeft(n);
  PrintRaw(Str::Repeat(' ', n));
  CursorLeft(n);
}

void PressAnyKey() {
  Print(GetString(kPromptPressAnyKey) + " ");
  GetKey();
  EraseBack(kPromptWidth);
}

void MorePrompt() {
  Print(GetString(kPromptMore) + " ");
  Str answer = UpperCase(InputLine(2));
  EraseBack(kPromptWidth);
  if (answer == "NS") {
    KitState.pagePauseOn = false;
  } else if (answer == "N") {
    KitState.displayAborted = true;
  }
}
