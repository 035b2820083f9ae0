// The parts of a sysop chat that the line chat and the split chat do alike.
#include "kit/session/chat_common.h"

#include "kit/comm/comm_port.h"
#include "kit/comm/status_line.h"
#include "kit/frame/helpers.h"
#include "kit/frame/node_status.h"
#include "kit/frame/records.h"
#include "kit/frame/string_table.h"
#include "kit/session/input.h"

namespace {
constexpr uint8_t kStatusInChat = 17;  // node status activity: chatting with the sysop
constexpr int16_t kStringSysopColour = 10;
constexpr int16_t kStringCallerColour = 11;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kEnter = 13;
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

bool ChatReadCaller(uint8_t* c, bool* taken) {
  if (SessionRecord.localMode || !CharReady()) return false;
  // The caller's byte wins over a local key of the same pass; control bytes are dropped.
  *c = WaitRawKey();
  *taken = ChatTakes(*c);
  return true;
}
