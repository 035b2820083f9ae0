// The session watchdog, run from every pass of the key wait: the caller's time limit with its one
// warning, the carrier watch, the once-a-minute event check, the local screen blanker and the
// incoming-call alarm of a local session. Each end it decides goes through EndSession.
#include "kit/session/watchdog.h"

#include "kit/comm/comm_port.h"
#include "kit/comm/status_line.h"
#include "kit/frame/helpers.h"
#include "kit/frame/records.h"
#include "kit/frame/shutdown.h"
#include "kit/frame/string_table.h"
#include "kit/output/display.h"
#include "kit/output/print.h"
#include "kit/session/events.h"
#include "platform/clock/clock.h"
#include "platform/keyboard/keyboard.h"
#include "platform/service.h"
#include "platform/video/video.h"

namespace {
constexpr int32_t kWarnBelowSeconds = 180;
constexpr int16_t kStringTimeWarning = 200;
constexpr uint8_t kStatusPageIncomingCall = 16;
constexpr int kAlarmSteps = 10;
constexpr uint16_t kAlarmToneHz = 100;
constexpr uint8_t kBorderBlack = 0;
constexpr uint8_t kBorderAlarm = 255;

void AppendTwoDigits(Str& text, uint8_t value) {
  text += static_cast<char>('0' + value / 10 % 10);
  text += static_cast<char>('0' + value % 10);
}

// hh:mm and hh:mm:ss of a clock reading, as ClockNowShort and ClockNow give them.
Str ShortClock(const DosTime& t) {
  Str text;
  AppendTwoDigits(text, t.hour);
  text += ':';
  AppendTwoDigits(text, t.minute);
  return text;
}

Str LongClock(const DosTime& t) {
  Str text = ShortClock(t);
  text += ':';
  AppendTwoDigits(text, t.second);
  return text;
}

// The incoming-call alarm: border, tone and lock lights in ten steps, cut short by a local key.
void SoundIncomingCallAlarm() {
  KitState.statusPage = kStatusPageIncomingCall;
  DrawStatusLine();
  if (NodeConfig.ringAlarmFlash) {
    for (int i = 1;; ++i) {
      SetBorderColour(i % 2 == 0 ? kBorderAlarm : kBorderBlack);
      if (NodeConfig.ringAlarmSound) SpeakerTone(kAlarmToneHz);
      switch (i % 3) {
        case 0:
          SetNumLock(true);
          SetScrollLock(false);
          break;
        case 1:
          SetCapsLock(true);
          SetNumLock(false);
          break;
        default:
          SetScrollLock(true);
          SetCapsLock(false);
          break;
      }
      if (KeyPressed()) i = kAlarmSteps;
      SpeakerOff();
      if (i >= kAlarmSteps) break;
    }
  }
  SetBorderColour(kBorderBlack);
  SetCapsLock(false);
  SetScrollLock(false);
  SetNumLock(false);
}
}  // namespace

Str CallerLanguageDir() {
  int language = SessionRecord.language;
  if (language < 1 || language > kLanguageCount) language = 1;
  return NodeConfig.languageTextDir[language];
}

void CheckTimeLimit() {
  CheckTimeLimitAt(GetTime());
}

void CheckTimeLimitAt(const DosTime& now) {
  const int32_t elapsed = ClockSecondsBetween(SessionRecord.timeBaseClock, LongClock(now));
  // 32-bit signed arithmetic as the record holds it; the difference wraps instead of overflowing.
  SessionRecord.timeLeftSeconds =
      static_cast<int32_t>(static_cast<uint32_t>(KitState.timeLimitSeconds) - static_cast<uint32_t>(elapsed));
  if (SessionRecord.timeLeftSeconds <= 0) {
    DisplayFileRaw(CallerLanguageDir() + "\\NOTIME");
    EndSession(0, "Usertime expired", true);
  }
  if (SessionRecord.timeLeftSeconds < kWarnBelowSeconds && !KitState.timeWarned) {
    // Marked before printing: a full page raises the page pause, whose key wait checks again.
    KitState.timeWarned = true;
    PrintLine(Str());
    PrintLine(GetString(kStringTimeWarning));
    Print(" ");
  }
}

namespace {
// A remote caller whose carrier is gone: this pass of the watchdog ends the session.
bool CarrierGone() {
  return NodeConfig.portSpeed != 0 && !SessionRecord.localMode && !CarrierDetected();
}

bool WatchdogPollFor(bool keyWaiting, const DosTime& now) {
  if (CarrierGone()) EndSession(0, "Lost carrier", true);

  if (now.minute != KitState.lastMinuteChecked) {
    if (KitState.nextEventTime == ShortClock(now) && KitState.lastEvent.time != KitState.nextEventTime) {
      RunEvent();
      FindNextEvent();
      DrawStatusLine();
      if (KitState.forcedLogoffPending) {
        DisplayFile(CallerLanguageDir() + "\\LOGOFF");
        EndSession(0, "Forced logoff", true);
      }
    }
    KitState.lastMinuteChecked = now.minute;
  }

  if (NodeConfig.screenBlankerOn &&
      static_cast<int32_t>(static_cast<int16_t>(NodeConfig.screenBlankSeconds)) <
          ClockSecondsBetween(KitState.lastKeyClock, LongClock(now))) {
    KitState.screenBlanked = true;
    ScreenOff();
  }

  if (SessionRecord.localMode && NodeConfig.ringDetectLocal && RingDetected()) SoundIncomingCallAlarm();

  if (keyWaiting) {
    KitState.lastKeyClock = LongClock(now);
    if (KitState.screenBlanked) {
      ScreenOn();
      KitState.screenBlanked = false;
    }
  }
  return keyWaiting;
}
}  // namespace

DosTime NextClockMinute(const DosTime& now) {
  DosTime next = {now.hour, static_cast<uint8_t>(now.minute + 1), 0, 0};
  if (next.minute == 60) {
    next.minute = 0;
    next.hour = static_cast<uint8_t>((now.hour + 1) % 24);
  }
  return next;
}

void SetIdleAlarm(const DosTime& now) {
  // Every timed rule of the wait compares whole clock minutes: the idle count and the events look
  // at the minute itself, the time limit, its warning and the blanker at ClockSecondsBetween, which
  // counts whole minutes. Until the minute changes only input can change anything.
  // A remote session's waits take the caller's bytes, so bytes waiting anywhere keep them awake. A
  // local one's chats take none, and its key waits none without a carrier (a modem's RING text):
  // such bytes must not keep it off the processor.
  ServiceSetAlarm(now, NextClockMinute(now), !SessionRecord.localMode);
}

namespace {
DosTime lastWatchdogReading;  // the clock reading of the previous WatchdogPoll
bool haveWatchdogReading = false;
}  // namespace

bool WatchdogPoll() {
  // The key-pressed test comes first: it may yield, and the clock is read after. The alarm comes
  // from the previous reading; if the minute has moved on since, it is due and nobody sleeps.
  // A carrier already gone is acted on at once, not after sleeping out the minute: a line without
  // a descriptor (or one whose hang-up came before the wait) gives the sleep nothing to wake it.
  if (haveWatchdogReading && !CarrierGone()) SetIdleAlarm(lastWatchdogReading);
  const bool keyWaiting = KeyPressed();
  lastWatchdogReading = GetTime();
  haveWatchdogReading = true;
  return WatchdogPollFor(keyWaiting, lastWatchdogReading);
}

void ForgetWatchdogReading() {
  haveWatchdogReading = false;
}

bool WatchdogPollAt(const DosTime& now) {
  // The minute's event check and the blanker run after the key-pressed test, on this reading: in
  // the first pass of a minute they still have work, so that pass must not sleep; nor a pass whose
  // carrier check will end the session.
  if (now.minute != KitState.lastMinuteChecked || CarrierGone()) {
    ServiceSetAlarm(now, now);
  } else {
    SetIdleAlarm(now);
  }
  return WatchdogPollFor(KeyPressed(), now);
}
