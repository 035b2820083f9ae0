// The parts of a sysop chat that the line chat and the split chat do alike.
#include "kit/session/chat_common.h"

#include "kit/comm/comm_port.h"
#include "kit/comm/status_line.h"
#include "kit/frame/helpers.h"
#include "kit/frame/node_status.h"
#include "kit/frame/records.h"
#include "kit/frame/string_table.h"
#include "kit/session/input.h"
#include "kit/session/watchdog.h"
#include "platform/keyboard/control_chars.h"

namespace {
constexpr uint8_t kStatusInChat = 17;  // node status activity: chatting with the sysop
constexpr int16_t kStringSysopColour = 10;
constexpr int16_t kStringCallerColour = 11;
}  // namespace

Str ChatSpeakerColour(bool sysop) {
  return WordOf(GetString(sysop ? kStringSysopColour : kStringCallerColour), 1);
}

bool ChatTakes(uint8_t c) {
  return c >= ' ' || c == kEnter || c == kBackspace;
}

int ChatWordCount(const Str& text) {
  int words = 0;
  bool inWord = false;
  for (int i = 1; i <= text.Length(); ++i) {
    const bool blank = text.At(i) == ' ';
    if (!blank && !inWord) ++words;
    inWord = !blank;
  }
  return words;
}

void ChatStart(const Str& logText) {
  WriteLog(logText);
  WriteNodeStatus(kStatusInChat, Str());
}

void ChatAnswerPage() {
  SessionRecord.sysopPaged = false;
  DrawStatusLine();
  if (SessionRecord.language == 0 || SessionRecord.language > kLanguageCount) SessionRecord.language = 1;
}

void ChatSetSpeaker(ChatSpeakerRecord& speaker, bool sysop) {
  if (speaker.sysopSpeaks == sysop) return;
  speaker.sysopSpeaks = sysop;
  speaker.colourPrefix = ChatSpeakerColour(sysop);
}

bool ChatPass(ChatSpeakerRecord& speaker, ChatLocalRead readLocal, ChatType type, void* chat) {
  bool ended = false;
  if (WatchdogPoll()) {
    const uint8_t k = readLocal();
    ChatSetSpeaker(speaker, true);
    if (k == kEsc) {
      ended = true;
    } else if (ChatTakes(k)) {
      type(chat, k);
    }
  }
  // A line byte waits in every pass of a burst: it is taken now, not after the next sleep.
  if (!SessionRecord.localMode && CharReady()) {
    const uint8_t b = WaitRawKey();
    ChatSetSpeaker(speaker, false);
    if (ChatTakes(b)) type(chat, b);
  }
  return ended;
}
