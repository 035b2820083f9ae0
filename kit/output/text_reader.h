// Reading a DOS text file as the kit's text files are read: block reads through the DOS file API,
// Ctrl-Z as the end of the file, lines ended by CR (CR LF), at most 255 characters kept per line.
#pragma once

#include <cstdint>

#include "kit/text.h"
#include "platform/dos/dos.h"

struct TextReaderRecord {
  DosFile* file;        // the open file read from
  uint8_t block[4096];  // bytes read ahead
  uint32_t fill;        // bytes in block
  uint32_t pos;         // next byte in block
  bool ended;           // the file's end or a Ctrl-Z was reached
};

void TextReaderStart(TextReaderRecord& r, DosFile& file);
// True at the end of the file or at a Ctrl-Z. A read error stops the program (CheckIo).
bool TextReaderAtEnd(TextReaderRecord& r);
// The next byte, -1 at the end.
int TextReaderNext(TextReaderRecord& r);
int TextReaderPeek(TextReaderRecord& r);
// One line up to its CR: the CR and a line feed right after it are taken; the rest of a line
// longer than 255 characters is skipped; any other line feed stays in the text.
Str TextReaderLine(TextReaderRecord& r);
