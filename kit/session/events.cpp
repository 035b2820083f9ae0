// Timed events of EVENTS.<node>: FindNextEvent picks the nearest later line of the file, RunEvent
// carries out the next event at its minute, DescribeNextEvent gives the status line's 50 columns.
// The watchdog decides when an event is due; nothing here is written back to a file.
#include "kit/session/events.h"

#include "kit/comm/comm_port.h"
#include "kit/comm/status_line.h"
#include "kit/frame/helpers.h"
#include "kit/frame/records.h"
#include "kit/output/display.h"
#include "kit/session/watchdog.h"
#include "platform/clock/clock.h"
#include "platform/dos/dos.h"
#include "platform/video/video.h"

namespace {

// Event flag bits.
constexpr uint8_t kEventKindMask = 0x0F;
constexpr uint8_t kEventWhoNo = 0x10;   // who bit 4
constexpr uint8_t kEventWhoYes = 0x20;  // who bit 5; also needed to show a TYPE file
constexpr uint8_t kEventHangUp = 0x40;
constexpr uint8_t kEventOffHook = 0x80;

constexpr uint8_t kKindReset = 1;
constexpr uint8_t kKindRunDoor = 3;
constexpr uint8_t kKindCdPlay = 4;
constexpr uint8_t kKindCdStop = 5;
constexpr uint8_t kKindType = 6;
constexpr uint8_t kKindRun = 7;
constexpr uint8_t kKindBeep = 8;
constexpr uint8_t kKindLogoff = 9;
constexpr uint8_t kKindsWithText = 9;  // kinds 10..15 describe as nothing

constexpr uint8_t kBorderRed = 4;
constexpr uint8_t kBorderBlack = 0;
constexpr uint16_t kBeepHz = 1000;
constexpr uint32_t kBeepGapMs = 50;
constexpr uint32_t kBeepLengthMs = 100;
constexpr int32_t kFarAway = 0x7FFFFFFF;
constexpr int kArgLength = 30;
constexpr int kDescribeTextWidth = 36;

// Reads the events file line by line; a read error stops the program like every must-read file.
struct LineReader {
  DosFile file;
  uint8_t buffer[512];
  uint32_t fill = 0;
  uint32_t pos = 0;
  bool atEnd = false;

  int NextByte() {
    if (pos == fill) {
      if (atEnd) return -1;
      uint32_t got = 0;
      CheckIo(DosRead(file, buffer, sizeof buffer, &got));
      fill = got;
      pos = 0;
      if (got < sizeof buffer) atEnd = true;
      if (got == 0) return -1;
    }
    return buffer[pos++];
  }
  int PeekByte() {
    int c = NextByte();
    if (c >= 0) --pos;
    return c;
  }
  // One line without its end (CR LF, CR or LF); false at the end of the file.
  bool ReadLine(Str& line) {
    line = Str();
    int c = NextByte();
    if (c < 0) return false;
    while (c >= 0 && c != '\r' && c != '\n') {
      line.Append(static_cast<char>(c));
      c = NextByte();
    }
    if (c == '\r' && PeekByte() == '\n') NextByte();
    return true;
  }
};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// hh:mm with hours 00-23 and minutes 00-59; anything else never matches the clock.
bool IsEventTime(const Str& word) {
  if (word.Length() != 5 || word.At(3) != ':') return false;
  if (!IsDigit(word.At(1)) || !IsDigit(word.At(2)) || !IsDigit(word.At(4)) || !IsDigit(word.At(5))) {
    return false;
  }
  int hours = (word.At(1) - '0') * 10 + (word.At(2) - '0');
  int minutes = (word.At(4) - '0') * 10 + (word.At(5) - '0');
  return hours <= 23 && minutes <= 59;
}

Str EventsPath() {
  return NodeConfig.dataDir + "\\EVENTS." + IntToText(SessionRecord.nodeNumber, 0);
}

// Sets the next event from one chosen line: each keyword replaces the flags, only the who bits carry.
void ParseEventLine(const Str& line) {
  // Word 1 is kept whole: a word that is no valid time must never equal the clock, and cut to five
  // characters 00:01x would read as 00:01 and run. A valid time has five characters anyway.
  const Str time = WordOf(line, 1);
  const Str arg = WordOf(line, 3).Copy(1, kArgLength);
  uint8_t who = 0;
  for (int k = 2; k <= Str::kMaxLength; ++k) {
    Str word = WordOf(line, k);
    if (word.Empty()) break;
    KitState.nextEventTime = time;
    word = UpperCase(word);
    auto set = [&](uint8_t kind) { KitState.nextEventFlags = static_cast<uint8_t>(who + kind); };
    if (word == "RESET") {
      who = kEventWhoNo;
      set(kKindReset);
    } else if (word == "OFFHOOK") {
      set(kEventOffHook);
    } else if (word == "LOGOFF") {
      who = static_cast<uint8_t>((who | kEventWhoYes) & ~kEventWhoNo);
      set(kKindLogoff);
    } else if (word == "ONHOOK") {
      set(kEventHangUp);
    } else if (word == "RUNDOOR") {
      who = static_cast<uint8_t>((who | kEventWhoYes) & ~kEventWhoNo);
      set(kKindRunDoor);
      KitState.nextEventArg = arg;
    } else if (word == "RUN") {
      who = static_cast<uint8_t>((who | kEventWhoNo) & ~kEventWhoYes);
      set(kKindRun);
      KitState.nextEventArg = arg;
    } else if (word == "TYPE") {
      who = static_cast<uint8_t>((who | kEventWhoYes) & ~kEventWhoNo);
      set(kKindType);
      KitState.nextEventArg = arg;
    } else if (word == "CDPLAY") {
      set(kKindCdPlay);
      KitState.nextEventArg = arg;
    } else if (word == "CDSTOP") {
      set(kKindCdStop);
    } else if (word == "BEEP") {
      set(kKindBeep);
      KitState.nextEventArg = arg;
    }
  }
}

}  // namespace

void FindNextEvent() {
  const Str path = EventsPath();
  if (!FileExists(path)) return;  // the next event stays the one that just ran: it cannot run again

  LineReader reader;
  CheckIo(DosOpen(reader.file, path.View(), DosOpenMode::kRead));
  const Str now = ClockNow();
  const Str nowShort = now.Copy(1, 5);
  int32_t best = kFarAway;
  int chosenNumber = 0;
  Str chosenLine;
  Str line;
  for (int number = 1; reader.ReadLine(line); ++number) {
    if (line.At(1) == ';') continue;
    const Str word = WordOf(line, 1);
    const int32_t d = IsEventTime(word) ? ClockSecondsBetween(now, word + ":59") : kFarAway;
    const Str time = word.Copy(1, 5);
    // "<=": of two lines at the same distance the later one wins.
    if (d <= best && time != KitState.lastEvent.time && time != nowShort) {
      best = d;
      chosenNumber = number;
      chosenLine = line;
    }
  }
  DosClose(reader.file);
  if (chosenNumber == 0) return;
  ParseEventLine(chosenLine);
}

void RunEvent() {
  const uint8_t flags = KitState.nextEventFlags;
  SetBorderColour(kBorderRed);
  KitState.lastEvent.time = KitState.nextEventTime;
  KitState.lastEvent.flags = KitState.nextEventFlags;
  KitState.lastEvent.arg = KitState.nextEventArg;

  if (flags & kEventOffHook) SendText(NodeConfig.modemOffHookCommand + "\r");
  if (flags & kEventHangUp) HangUp();

  constexpr uint8_t kLogoffBits = 0x09;  // kind 9 and the odd kinds above it
  constexpr uint8_t kBeepBit = 0x08;     // kind 8 and the even kinds above it
  constexpr uint8_t kShowBits = 0x06;    // kinds 6 and 7
  constexpr uint8_t kSpecialBit = 0x04;  // kinds 4 and up leave the border red
  if ((flags & kLogoffBits) == kLogoffBits) {
    KitState.forcedLogoffPending = true;
  } else if (flags & kBeepBit) {
    const int16_t count = TextToInt(KitState.nextEventArg);
    for (int16_t i = 0; i < count; ++i) {
      Delay(kBeepGapMs);
      SpeakerTone(kBeepHz);
      Delay(kBeepLengthMs);
      SpeakerOff();
    }
  } else if ((flags & kShowBits) == kShowBits) {
    if ((flags & kEventWhoYes) && !(flags & kEventWhoNo)) {
      DisplayFile(CallerLanguageDir() + "\\" + KitState.nextEventArg);
    }
  } else if (!(flags & kSpecialBit)) {
    SetBorderColour(kBorderBlack);
  }
}

Str DescribeNextEvent() {
  const uint8_t flags = KitState.nextEventFlags;
  const uint8_t kind = flags & kEventKindMask;
  const Str& arg = KitState.nextEventArg;
  Str text;
  if (kind <= kKindsWithText) {
    static const char* const kStatus[] = {" No Event ",     " BBS Reset ",      " Exit BBS ",
                                          " Online Door ",  " Cd Start Track:", " Cd Stop",
                                          " Type ",         " Offline Door ",   " Beep ",
                                          " Forced Logoff "};
    text = KitState.nextEventTime + kStatus[kind];
    if (kind == kKindRunDoor || kind == kKindCdPlay || kind == kKindType || kind == kKindRun ||
        kind == kKindBeep) {
      text += arg;
      text += " ";
    }
  }
  text = FitText(text, kDescribeTextWidth, true);
  if (flags & kEventOffHook) {
    text += "Offhook";
  } else if (flags & kEventHangUp) {
    text += "Onhook ";
  } else {
    text += "  -    ";
  }
  text += " ";
  if (flags & kEventWhoYes) {
    text += " Yes  ";
  } else if (flags & kEventWhoNo) {
    text += " No   ";
  } else {
    text += " Both ";
  }
  return text;
}
