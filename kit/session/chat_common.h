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
// The caller's side of a pass: unless the session is local, a waiting line byte is read; it counts
// for the caller even when it is a dropped control byte. Returns true when a byte was read.
bool ChatReadCaller(uint8_t* c, bool* taken);
