// The line chat: one shared line that both sides type into, shown to the caller and on the local
// screen, wrapped at 78 columns with the last word carried, and rewritten by the substitution
// table of WORDWRAP.CFG. Each pass is ChatPass: local keys through ChatKey, the caller's bytes through
// WaitRawKey.
#include "kit/session/line_chat.h"

#include "kit/comm/comm_port.h"
#include "kit/comm/status_line.h"
#include "kit/frame/helpers.h"
#include "kit/frame/node_status.h"
#include "kit/frame/records.h"
#include "kit/frame/string_table.h"
#include "kit/output/display.h"
#include "kit/output/print.h"
#include "kit/output/text_reader.h"
#include "kit/session/chat_common.h"
#include "kit/session/input.h"
#include "kit/session/sysop_keys.h"
#include "kit/session/watchdog.h"
#include "platform/dos/dos.h"
#include "platform/keyboard/control_chars.h"

namespace {

constexpr int kMaxEntries = 25;
constexpr int kEntryWidth = 45;
constexpr int kWrapColumn = 78;

struct WordWrapTableRecord {
  Str entries[kMaxEntries];  // lines of WORDWRAP.CFG, each cut or padded to 45 characters
  uint8_t count;             // entries read, 0..25
};

// Filled at every chat's start; a single instance, so an end of the session from inside the chat
// leaves nothing behind.
WordWrapTableRecord WordWrapTable;

struct LineChatRecord {
  Str line;                   // characters of the current chat line as typed, both sides together
  int column;                 // 1 + characters on the line as the chat counts them
  ChatSpeakerRecord speaker;  // who typed the last character, and in which colour
};

void ReadWordWrapTable(WordWrapTableRecord& table) {
  table.count = 0;
  DosFile file;
  if (DosOpen(file, (NodeConfig.systemDir + "\\WORDWRAP.CFG").View(), DosOpenMode::kRead) != kDosOk) return;
  TextReaderRecord reader;
  TextReaderStart(reader, file);
  while (table.count < kMaxEntries && !TextReaderAtEnd(reader)) {
    // Every line is an entry, a blank one too: its key is one blank and its replacement empty.
    table.entries[table.count++] = FitText(TextReaderLine(reader), kEntryWidth, true);
  }
  DosClose(file);
}

Str Underscores(const Str& text) {
  Str r = text;
  for (int i = 1; i <= r.Length(); ++i) {
    if (r.At(i) == '_') r.Set(i, ' ');
  }
  return r;
}

Str LastWord(const Str& text) {
  int end = text.Length();
  while (end >= 1 && text.At(end) == ' ') --end;
  int start = end;
  while (start > 1 && text.At(start - 1) != ' ') --start;
  return end >= 1 ? text.Copy(start, end - start + 1) : Str();
}

void WrapLine(LineChatRecord& chat) {
  const Str word = LastWord(chat.line);
  if ((ChatWordCount(chat.line) > 1 || chat.line.At(1) == ' ') && chat.line.Last() != ' ') {
    EraseBack(static_cast<uint8_t>(word.Length()));
    PrintLine(Str());
    chat.line = word;
    Print(word);  // the colour in force carries on
    chat.column = word.Length() + 1;
  } else {
    PrintLine(Str());
    chat.line = Str();
    chat.column = 1;
  }
}

void Substitute(LineChatRecord& chat, const WordWrapTableRecord& table) {
  for (int i = 0; i < table.count; ++i) {
    const Str key = Underscores(UpperCase(WordOf(table.entries[i], 1)));
    const Str replacement = Underscores(WordOf(table.entries[i], 2));
    const int n = key.Length();
    if (n == 0 || chat.line.Length() < n) continue;
    if (UpperCase(chat.line.Copy(chat.line.Length() - n + 1, n)) != key) continue;
    EraseBack(static_cast<uint8_t>(n));
    chat.line.Truncate(chat.line.Length() - n);
    chat.column -= n;
    if (chat.column + replacement.Length() > kWrapColumn) {
      PrintLine(Str());
      Print(chat.speaker.colourPrefix + replacement);
      chat.line = replacement;
      chat.column = replacement.Length() + 1;
    } else {
      Print(chat.speaker.colourPrefix + replacement);
      chat.line += replacement;
      chat.column += replacement.Length();
    }
  }
}

void TypeCharacter(LineChatRecord& chat, const WordWrapTableRecord& table, uint8_t c) {
  if (chat.column > kWrapColumn && c != kEnter && c != kBackspace && c != ' ') WrapLine(chat);
  if (c == kBackspace) {
    if (chat.column > 1) {
      EraseBack(1);
      chat.line.Truncate(chat.line.Length() - 1);
      --chat.column;
    }
  } else if (c == kEnter) {
    PrintLine(Str());
    chat.column = 1;
    chat.line = Str();
  } else {
    Print(chat.speaker.colourPrefix + static_cast<char>(c));
    chat.line += static_cast<char>(c);
    ++chat.column;
    Substitute(chat, table);
  }
}

void TypeInChat(void* chat, uint8_t c) {
  TypeCharacter(*static_cast<LineChatRecord*>(chat), WordWrapTable, c);
}

}  // namespace

void LineChat(uint8_t mode) {
  ChatStart("Sysop started linechat.");
  ReadWordWrapTable(WordWrapTable);
  ChatAnswerPage();
  const Str languageDir = NodeConfig.languageTextDir[SessionRecord.language];
  DisplayFile(languageDir + (mode == 2 ? "\\CHATSTA1" : "\\CHATSTAR"));

  KitState.pagePauseOn = false;
  LineChatRecord chat;
  chat.column = 1;
  chat.speaker = {true, ChatSpeakerColour(true)};
  bool ended = false;
  while (!ended) ended = ChatPass(chat.speaker, ChatKey, TypeInChat, &chat);

  DisplayFile(languageDir + "\\CHATEND");
  KitState.pagePauseOn = true;
  WriteLog("Sysop ended linechat.");
}
