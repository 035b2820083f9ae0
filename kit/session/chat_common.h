// What the line chat and the split chat share: the speakers' colour prefixes, which bytes a chat
// takes, word counting, the start that both make, and the caller's side of one pass.
#pragma once

#include <cstdint>

#include "kit/text.h"

// Word 1 of string 10 (the sysop's colour) or 11 (the caller's).
Str ChatSpeakerColour(bool sysop);
// A chat takes printable characters, Enter and backspace; other control bytes are dropped.
bool ChatTakes(uint8_t c);
// Runs of non-blank characters.
int ChatWordCount(const Str& text);
// The first steps of a chat: the log line and node status "in chat".
void ChatStart(const Str& logText);
// The caller's page to the sysop is answered: cleared and shown; a language number outside 1..5
// is put back to 1, since the chat's screens come from the language's directory.
void ChatAnswerPage();

// Who typed last, and the colour code printed before each of that side's characters.
struct ChatSpeakerRecord {
  bool sysopSpeaks;
  Str colourPrefix;  // ChatSpeakerColour(sysopSpeaks)
};
void ChatSetSpeaker(ChatSpeakerRecord& speaker, bool sysop);

// The local side of a chat's pass, called once a local key waits: the character typed, 27 to end
// the chat, or 0 when the key was a sysop key served (or nothing to type).
using ChatLocalRead = uint8_t (*)();
// Types one taken character for the speaker that ChatPass has just set in the chat's record.
using ChatType = void (*)(void* chat, uint8_t c);

// One pass of either chat's loop, run again at once until it returns true (the sysop ended the
// chat). The watchdog runs and, when a local key waits, readLocal reads it; then, unless the
// session is local, a waiting line byte is read (it makes the caller the speaker even when it is a
// control byte, which is dropped). When both sides typed in the same pass, the sysop's character
// is typed first in the sysop's colour and the caller's after it in the caller's: neither is lost.
bool ChatPass(ChatSpeakerRecord& speaker, ChatLocalRead readLocal, ChatType type, void* chat);
