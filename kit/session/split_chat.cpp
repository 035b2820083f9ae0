// The split chat: two halves of the screen, the sysop's rows 2-10 and the caller's rows 12-21,
// each with its own cursor, wrap at column 78 and clear-down to its last two lines when full.
// Every character is placed with an absolute cursor move, so both sides may type at once.
#include "kit/session/split_chat.h"

#include "kit/comm/comm_port.h"
#include "kit/comm/status_line.h"
#include "kit/frame/helpers.h"
#include "kit/frame/node_status.h"
#include "kit/frame/records.h"
#include "kit/frame/string_table.h"
#include "kit/output/display.h"
#include "kit/output/print.h"
#include "kit/session/chat_common.h"
#include "kit/session/input.h"
#include "kit/session/sysop_keys.h"
#include "kit/session/watchdog.h"
#include "platform/keyboard/control_chars.h"
#include "platform/keyboard/keyboard.h"
#include "platform/keyboard/scan_codes.h"

namespace {

constexpr int kFirstColumn = 2;
constexpr int kLastColumn = 78;
constexpr int kTextWidth = kLastColumn - kFirstColumn + 1;  // 77 characters a row
constexpr int kLineMax = 80;                                // characters a half's line holds
constexpr int kNameColumn = 60;
constexpr int kNameWidth = 13;

struct HalfRecord {
  Str previousLine;  // the line finished last, at most 80 characters
  Str currentLine;   // characters typed on the current line, at most 80
  int column;        // screen column of the next character
  int row;           // screen row of the current line
  int firstRow;      // the half's top row (sysop 2, caller 12)
  int lastRow;       // the half's bottom row (sysop 10, caller 21)
};

struct SplitChatRecord {
  HalfRecord sysop;           // upper half
  HalfRecord caller;          // lower half
  ChatSpeakerRecord speaker;  // who typed the last character, and in which colour
};

void StartHalf(HalfRecord& half, int firstRow, int lastRow) {
  half = HalfRecord{};
  half.column = kFirstColumn;
  half.row = firstRow;
  half.firstRow = firstRow;
  half.lastRow = lastRow;
}

Str LastWord(const Str& text) {
  int start = text.Length();
  while (start > 1 && text.At(start - 1) != ' ') --start;
  return text.Copy(start, text.Length() - start + 1);
}

Str SplitFileName() {
  return NodeConfig.languageTextDir[SessionRecord.language] + "\\SPLIT";
}

// Clears the half and shows its last two lines at the top; typing goes on in the third row.
void ScrollHalf(HalfRecord& half, const Str& prefix) {
  for (int row = half.firstRow; row <= half.lastRow; ++row) {
    GotoXY(kFirstColumn, static_cast<int16_t>(row));
    Print(Str::Repeat(' ', kTextWidth));
  }
  GotoXY(kFirstColumn, static_cast<int16_t>(half.firstRow));
  Print(prefix + half.previousLine);
  GotoXY(kFirstColumn, static_cast<int16_t>(half.firstRow + 1));
  Print(prefix + half.currentLine);
  half.column = kFirstColumn;
  half.row = half.firstRow + 2;
}

void Place(const HalfRecord& half) {
  GotoXY(static_cast<int16_t>(half.column), static_cast<int16_t>(half.row));
}

void WrapHalf(HalfRecord& half, const Str& prefix, uint8_t c) {
  Str carried;
  if (ChatWordCount(half.currentLine) > 1 && c != ' ' && half.currentLine.Last() != ' ') {
    carried = LastWord(half.currentLine);
    Place(half);
    EraseBack(static_cast<uint8_t>(carried.Length()));
    half.currentLine.Truncate(half.currentLine.Length() - carried.Length());
  }
  half.column = kFirstColumn;
  ++half.row;
  if (half.row > half.lastRow) ScrollHalf(half, prefix);
  half.previousLine = half.currentLine;
  half.currentLine = carried;
  Place(half);
  Print(prefix + carried);
  half.column = kFirstColumn + carried.Length();
}

void TypeInHalf(HalfRecord& half, const Str& prefix, uint8_t c) {
  if (c == kBackspace) {
    if (half.column > kFirstColumn) {
      Place(half);
      EraseBack(1);
      --half.column;
      half.currentLine.Truncate(half.currentLine.Length() - 1);
    }
  } else if (c == kEnter) {
    half.column = kFirstColumn;
    ++half.row;
    Place(half);
  } else {
    if (half.column > kLastColumn) WrapHalf(half, prefix, c);
    Place(half);
    ++half.column;
    if (half.currentLine.Length() < kLineMax) half.currentLine += static_cast<char>(c);
    Print(prefix + static_cast<char>(c));
  }
}

// The sysop's keys of the split chat; returns true when the chat is to end after this pass.
bool SplitChatSysopKey(uint8_t scanCode) {
  switch (scanCode) {
    case kScanF1:
      return true;
    case kScanAltV:
      ViewLocalFile();
      DisplayFile(SplitFileName());
      break;
    case kScanAltR:
      DisplayFile(SplitFileName());  // the names and the typed text are not repainted
      break;
    case kScanAltQ:
      ToggleCaptureShowingFlag();
      break;
    default:
      break;  // hang-up, exit, time, macros and pages are not served here
  }
  return false;
}

// The local side of a pass: ESC and F1 end the chat; the other extended keys are served here.
uint8_t SplitChatLocalRead() {
  const uint8_t k = ReadKey();
  if (k != 0) return k;
  return SplitChatSysopKey(ReadKey()) ? kEsc : 0;
}

// A taken character in the speaker's half.
void TypeInSplitChat(void* record, uint8_t c) {
  SplitChatRecord& chat = *static_cast<SplitChatRecord*>(record);
  HalfRecord& half = chat.speaker.sysopSpeaks ? chat.sysop : chat.caller;
  HalfRecord& other = chat.speaker.sysopSpeaks ? chat.caller : chat.sysop;
  const Str& prefix = chat.speaker.colourPrefix;
  TypeInHalf(half, prefix, c);
  if (half.row > half.lastRow) ScrollHalf(half, prefix);
  if (c == kEnter) {
    half.previousLine = half.currentLine;
    half.currentLine = Str();
    Place(other);
  }
}

}  // namespace

void SplitChat() {
  ChatStart("Sysop started splitchat.");
  KitState.pagePauseOn = false;
  ChatAnswerPage();
  DisplayFile(SplitFileName());
  GotoXY(kNameColumn, 11);
  Print(FitText(NodeConfig.sysopName, kNameWidth, true));
  GotoXY(kNameColumn, 22);
  Print(FitText(SessionRecord.userName, kNameWidth, true));

  SplitChatRecord chat;
  StartHalf(chat.sysop, 2, 10);
  StartHalf(chat.caller, 12, 21);
  chat.speaker = {false, ChatSpeakerColour(false)};
  bool ended = false;
  while (!ended) ended = ChatPass(chat.speaker, SplitChatLocalRead, TypeInSplitChat, &chat);

  PrintLine("@CLS@");
  KitState.pagePauseOn = true;
  WriteLog("Sysop ended splitchat.");
}
