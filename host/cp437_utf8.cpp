// Code page 437 to UTF-8 and back, on top of the platform's Cp437ToUnicode table. Host side only:
// the text goes to terminals, dump files and the attachable console's clients.
#include "host/cp437_utf8.h"

#include "platform/video/video.h"

namespace {

constexpr char32_t kBlank = U' ';

bool IsBlankCell(uint8_t c) {
  return c == ' ' || c == 0 || c == 0xFF;
}

}  // namespace

char32_t Cp437Glyph(uint8_t c) {
  if (c == 0) return kBlank;
  char32_t u = Cp437ToUnicode(c);
  // A C0 control or DEL would move the terminal's cursor; the screen cell must not.
  if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0)) return kBlank;
  return u;
}

int UnicodeToCp437(char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  // Built on first use from the platform's table, so both directions always agree.
  static char32_t table[256];
  static bool built = false;
  if (!built) {
    for (int i = 0; i < 256; ++i) table[i] = Cp437ToUnicode(static_cast<uint8_t>(i));
    built = true;
  }
  for (int i = 0x80; i < 256; ++i)
    if (table[i] == c) return i;
  return -1;
}

bool ScreenRowBlank(const uint8_t* cells, int row) {
  const uint8_t* p = cells + row * kScreenColumns * 2;
  for (int x = 0; x < kScreenColumns; ++x)
    if (!IsBlankCell(p[x * 2])) return false;
  return true;
}

std::string ScreenRowUtf8(const uint8_t* cells, int row) {
  const uint8_t* p = cells + row * kScreenColumns * 2;
  int end = kScreenColumns;
  while (end > 0 && IsBlankCell(p[(end - 1) * 2])) --end;
  std::string out;
  for (int x = 0; x < end; ++x) AppendUtf8(out, Cp437Glyph(p[x * 2]));
  return out;
}

std::string ScreenTextUtf8(const uint8_t* cells, int rows) {
  std::string out;
  for (int y = 0; y < rows; ++y) {
    out += ScreenRowUtf8(cells, y);
    out.push_back('\n');
  }
  return out;
}

std::string ClosingLinesUtf8(const uint8_t* cells, int rows) {
  int first = 0;
  while (first < rows && ScreenRowBlank(cells, first)) ++first;
  int last = rows - 1;
  while (last >= first && ScreenRowBlank(cells, last)) --last;
  std::string out;
  for (int y = first; y <= last; ++y) {
    out += ScreenRowUtf8(cells, y);
    out.push_back('\n');
  }
  return out;
}
