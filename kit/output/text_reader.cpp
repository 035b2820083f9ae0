// DOS text file reading for display files and the BBS's conference files: block reads, Ctrl-Z
// end, CR (LF) line ends. Read errors stop the program with their number.
#include "kit/output/text_reader.h"

#include "platform/keyboard/control_chars.h"

namespace {

void Refill(TextReaderRecord& r) {
  if (r.ended || r.pos < r.fill) return;
  uint32_t got = 0;
  uint16_t result = DosRead(*r.file, r.block, sizeof r.block, &got);
  if (result != kDosReadPastEnd) CheckIo(result);
  r.fill = got;
  r.pos = 0;
  if (got == 0) r.ended = true;
}

}  // namespace

void TextReaderStart(TextReaderRecord& r, DosFile& file) {
  r.file = &file;
  r.fill = 0;
  r.pos = 0;
  r.ended = false;
}

int TextReaderPeek(TextReaderRecord& r) {
  Refill(r);
  if (r.ended) return -1;
  int b = r.block[r.pos];
  if (b == kCtrlZ) {
    r.ended = true;
    return -1;
  }
  return b;
}

bool TextReaderAtEnd(TextReaderRecord& r) {
  return TextReaderPeek(r) < 0;
}

int TextReaderNext(TextReaderRecord& r) {
  int b = TextReaderPeek(r);
  if (b >= 0) ++r.pos;
  return b;
}

Str TextReaderLine(TextReaderRecord& r) {
  Str line;
  for (;;) {
    int b = TextReaderNext(r);
    if (b < 0) break;
    if (b == '\r') {
      if (TextReaderPeek(r) == '\n') TextReaderNext(r);
      break;
    }
    line.Append(static_cast<char>(b));  // beyond 255 the rest of the line is skipped
  }
  return line;
}
