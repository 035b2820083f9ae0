// The `tty` front end and the curses view it shares with the attachable console's client. Curses
// runs on a terminal opened by path (/dev/tty), so standard input and output stay the caller's.
// Only this file and the client talk to curses.
#include "host/console_tty.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <langinfo.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "host/cp437_utf8.h"
#include "platform/dos/dos.h"
#include "platform/keyboard/keyboard.h"
#include "platform/service.h"

namespace {

// PC colour numbers (blue is 1, red 4) to curses colour numbers (red is 1, blue 4).
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

constexpr uint8_t kAttrBlink = 0x80;       // attribute bit 7: blink (or bright background)
constexpr uint8_t kAttrForeground = 0x0F;  // bits 0-3
constexpr uint8_t kAttrBright = 0x08;      // bit 3 of a colour: the bright half of the palette
constexpr int kMaxKeysPerPoll = 64;

// Pair number of a colour combination (index = background x colours + foreground). Where the terminal
// has a pair for every combination each one is explicit, so the terminal's own default colours never
// show; otherwise light grey on black, the most common cell, takes pair 0 (the default after
// assume_default_colors) and black on black the pair number light grey on black would have had.
short PairOf(const CursesViewRecord& view, int index) {
  if (view.explicitPairs) return static_cast<short>(index + 1);
  if (index == 7) return 0;
  if (index == 0) return 7;
  return static_cast<short>(index);
}

void CellLook(const CursesViewRecord& view, uint8_t attr, bool blinkMode, attr_t* look, short* pair) {
  bool blink = blinkMode && (attr & kAttrBlink);
  int fg = attr & kAttrForeground;
  int bg = blinkMode ? (attr >> 4) & 7 : attr >> 4;
  *look = blink ? A_BLINK : A_NORMAL;
  if (view.colours16) {
    *pair = PairOf(view, bg * 16 + fg);
  } else if (view.colour) {
    *pair = PairOf(view, (bg & 7) * 8 + (fg & 7));
    if (fg & kAttrBright) *look |= A_BOLD;
  } else {
    *pair = 0;
    if (fg & kAttrBright) *look |= A_BOLD;
    if (bg != 0) *look |= A_REVERSE;
  }
}

void DrawCell(const CursesViewRecord& view, int row, int column, uint8_t ch, uint8_t attr, bool blinkMode) {
  attr_t look;
  short pair;
  CellLook(view, attr, blinkMode, &look, &pair);
  wchar_t text[2] = {static_cast<wchar_t>(Cp437Glyph(ch)), 0};
  cchar_t cell;
  setcchar(&cell, text, look, pair, nullptr);
  // The bottom-right cell reports an error (the cursor cannot wrap) but is drawn all the same.
  mvwadd_wch(stdscr, row, column, &cell);
}

struct TtyConsoleRecord {
  FILE* input;            // the terminal, read side
  FILE* output;           // the terminal, write side
  SCREEN* screen;         // curses' screen on it
  CursesViewRecord view;  // what the terminal shows
  ScreenImage image;      // the image being drawn (kept here: it is 10 KB)
  bool open;              // curses is running on the terminal
};

TtyConsoleRecord TtyConsole = {};

void UseUtf8Locale() {
  // Curses writes the code page's glyphs as wide characters; they need a UTF-8 character type.
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (!codeset || std::strcmp(codeset, "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

void TtyPollHook(void*) {
  TtyConsolePoll();
}
void TtyFlushHook(void*) {
  TtyConsoleFlush();
}
int TtyWaitFdHook(void*) {
  return TtyConsoleFd();
}
void TtyExitHook(int) {
  TtyConsoleClose();
}

}  // namespace

void CursesViewInit(CursesViewRecord& view) {
  view.valid = false;
  view.colour = false;
  view.colours16 = false;
  view.cursorState = -1;
  view.toneCount = 0;
  std::memset(&view.shown, 0, sizeof view.shown);
  view.explicitPairs = false;
  if (!has_colors() || start_color() == ERR) return;
  int combinations;
  if (COLORS >= 16 && COLOR_PAIRS >= 256) {
    view.colours16 = true;
    combinations = 256;
  } else if (COLOR_PAIRS >= 64) {
    combinations = 64;
  } else {
    return;
  }
  view.colour = true;
  view.explicitPairs = COLOR_PAIRS > combinations;
  if (!view.explicitPairs) assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  int perRow = view.colours16 ? 16 : 8;
  for (int i = 0; i < combinations; ++i) {
    int fg = i % perRow, bg = i / perRow;
    short pair = PairOf(view, i);
    if (pair == 0) continue;
    init_pair(pair, static_cast<short>(kPcToCurses[fg & 7] + ((fg & kAttrBright) ? 8 : 0)),
              static_cast<short>(kPcToCurses[bg & 7] + ((bg & kAttrBright) ? 8 : 0)));
  }
}

void CursesViewDraw(CursesViewRecord& view, const ScreenImage& image) {
  // A blink mode switch changes how every cell with bit 7 looks.
  if (view.valid && view.shown.blinkMode != image.blinkMode) view.valid = false;
  if (!view.valid) {
    clearok(stdscr, TRUE);
    view.toneCount = view.cursorState == -1 ? image.toneCount : view.toneCount;
  }
  int rows = std::min(LINES, kMaxScreenRows);
  int columns = std::min(COLS, kScreenColumns);
  bool changed = !view.valid;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      int at = (y * kScreenColumns + x) * 2;
      uint8_t ch = image.cells[at], attr = image.cells[at + 1];
      if (view.valid && view.shown.cells[at] == ch && view.shown.cells[at + 1] == attr) continue;
      DrawCell(view, y, x, ch, attr, image.blinkMode);
      changed = true;
    }
  }
  int cursorState = image.cursorVisible ? 1 : 0;
  if (cursorState != view.cursorState) {
    curs_set(cursorState);
    view.cursorState = cursorState;
    changed = true;
  }
  if (image.cursorRow != view.shown.cursorRow || image.cursorColumn != view.shown.cursorColumn)
    changed = true;
  if (image.toneCount != view.toneCount) {
    beep();
    view.toneCount = image.toneCount;
  }
  std::memcpy(&view.shown, &image, sizeof image);
  view.valid = true;
  if (!changed) return;
  wmove(stdscr, std::min(image.cursorRow, rows - 1), std::min(image.cursorColumn, columns - 1));
  wnoutrefresh(stdscr);
  doupdate();
}

int CursesReadPcKeys(CursesViewRecord& view, PcKey* out, int maxOut) {
  TermKey keys[kMaxKeysPerPoll];
  // Each terminal key decodes to at most one PC key, so reading no more than there is room for
  // leaves the rest waiting in the terminal instead of losing them (a pasted text, say).
  const int limit = std::min(maxOut, kMaxKeysPerPoll);
  int count = 0;
  wint_t ch;
  int r;
  while (count < limit && (r = wget_wch(stdscr, &ch)) != ERR) {
    if (r == KEY_CODE_YES && ch == KEY_RESIZE) {
      view.valid = false;
      continue;
    }
    keys[count++] = TermKey{r == KEY_CODE_YES, static_cast<int>(ch)};
  }
  // An Esc that fills the last place may open an Alt pair whose second half is still unread: it
  // goes back to curses, to be read with that half next time.
  if (count == limit && count > 0 && !keys[count - 1].isKeyCode && keys[count - 1].value == 27) {
    unget_wch(27);
    --count;
  }
  return DecodeTermKeys(keys, count, out, maxOut);
}

bool TtyConsoleOpen(const char* devicePath, const char* termType, std::string* error) {
  if (TtyConsole.open) return true;
  UseUtf8Locale();
  FILE* in = std::fopen(devicePath, "r");
  FILE* out = in ? std::fopen(devicePath, "w") : nullptr;
  if (!in || !out) {
    if (error) *error = std::string("cannot open ") + devicePath + ": " + std::strerror(errno);
    if (in) std::fclose(in);
    return false;
  }
  SCREEN* screen = newterm(termType, out, in);
  if (!screen) {
    if (error) *error = std::string("cannot start the terminal on ") + devicePath + " (is TERM set?)";
    std::fclose(in);
    std::fclose(out);
    return false;
  }
  set_term(screen);
  raw();  // every key is the door's, Ctrl-C included, as on the PC's keyboard
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  meta(stdscr, TRUE);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  set_escdelay(25);  // long enough for a sequence's bytes, short enough for a lone Esc
  DefineExtraKeys();
  TtyConsole.input = in;
  TtyConsole.output = out;
  TtyConsole.screen = screen;
  CursesViewInit(TtyConsole.view);
  TtyConsole.open = true;
  return true;
}

void TtyConsolePoll() {
  if (!TtyConsole.open) return;
  // Only as many keys as the keyboard buffer can still hold: the others wait in the terminal.
  const int room = std::min(kKeyboardBufferSize - KeyboardBuffer.count, kMaxKeysPerPoll);
  if (room <= 0) return;
  PcKey keys[kMaxKeysPerPoll];
  int n = TtyConsoleReadKeys(keys, room);
  for (int i = 0; i < n; ++i) KeyboardPush(keys[i].character, keys[i].scanCode);
}

int TtyConsoleReadKeys(PcKey* out, int maxOut) {
  if (!TtyConsole.open) return 0;
  set_term(TtyConsole.screen);
  return CursesReadPcKeys(TtyConsole.view, out, maxOut);
}

void TtyConsoleFlush() {
  if (!TtyConsole.open) return;
  set_term(TtyConsole.screen);
  CaptureScreenImage(&TtyConsole.image);
  CursesViewDraw(TtyConsole.view, TtyConsole.image);
}

int TtyConsoleFd() {
  return TtyConsole.open ? fileno(TtyConsole.input) : -1;
}

void TtyConsoleClose() {
  if (!TtyConsole.open) return;
  set_term(TtyConsole.screen);
  endwin();
  // The terminal is back in its own mode (and on its main screen); the door's last words stay.
  int rows;
  const uint8_t* memory = ActiveVideoCells(&rows);
  std::string closing = ClosingLinesUtf8(memory, rows);
  std::fputs(closing.c_str(), TtyConsole.output);
  std::fflush(TtyConsole.output);
  delscreen(TtyConsole.screen);
  std::fclose(TtyConsole.output);
  std::fclose(TtyConsole.input);
  TtyConsole.screen = nullptr;
  TtyConsole.input = TtyConsole.output = nullptr;
  TtyConsole.open = false;
}

bool StartTtyConsole(std::string* error) {
  if (!TtyConsoleOpen("/dev/tty", nullptr, error)) return false;
  ServiceHooks hooks;
  hooks.poll = TtyPollHook;
  hooks.flush = TtyFlushHook;
  hooks.waitFd = TtyWaitFdHook;
  RegisterService(hooks);
  AddExitHook(TtyExitHook);
  return true;
}
