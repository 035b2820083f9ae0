// The `tty` front end and the curses view it shares with the attachable console's client. Curses
// runs on a terminal opened by path (/dev/tty), so standard input and output stay the caller's.
// Only this folder and the client talk to curses; the screen and the keyboard buffer are the
// program's, reached through the TtyHostRecord it lends.
#include "host/tty/console_tty.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/cp437_utf8.h"
#include "host/tty/console_tty_signals.h"
#include "host/tty/terminal_type.h"
#include "platform/keyboard/control_chars.h"

namespace {

// PC colour numbers (blue is 1, red 4) to curses colour numbers (red is 1, blue 4).
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

constexpr uint8_t kAttrBlink = 0x80;       // attribute bit 7: blink (or bright background)
constexpr uint8_t kAttrForeground = 0x0F;  // bits 0-3
constexpr uint8_t kAttrBright = 0x08;      // bit 3 of a colour: the bright half of the palette
constexpr int kMaxKeysPerPoll = 64;
constexpr int kKeptRows = 2;  // the status rows, kept at the top of a terminal shorter than the screen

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
  int lockFd;             // holds the terminal's lock while this door draws there; -1: none
  bool stderrHere;        // standard error is this terminal: notes wait until it is given back
  bool shortNoted;        // the note on a terminal shorter than the screen has been given
  std::string note;       // a note waiting for the terminal to be given back
};

TtyConsoleRecord TtyConsole = {nullptr, nullptr, nullptr, {}, {}, false, -1, false, false, {}};
const TtyHostRecord* TtyHost = nullptr;  // the program's screen and keyboard

void UseUtf8Locale() {
  // Curses writes the code page's glyphs as wide characters; they need a UTF-8 character type.
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (!codeset || std::strcmp(codeset, "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

// A capability's bytes without their padding marks ("$<5>"), which only tputs understands.
std::string Capability(const char* name) {
  const char* value = tigetstr(name);
  std::string bytes;
  if (!value || value == reinterpret_cast<const char*>(-1)) return bytes;
  for (const char* p = value; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* close = std::strchr(p, '>');
      if (close) {
        p = close;
        continue;
      }
    }
    bytes += *p;
  }
  return bytes;
}

// What endwin would send, for the signal handlers that cannot call curses.
std::string LeaveBytes() {
  return Capability("sgr0") + Capability("cnorm") + Capability("rmkx") + Capability("rmcup");
}

// True while this door may draw on the terminal and read its keys. After a stop it takes the
// terminal back once it is in the foreground again, through curses' own way in (endwin, then
// an update, which restores the door's modes and repaints everything).
bool TerminalReady() {
  if (TtySignalsResumed()) {
    if (!TtyInForeground(fileno(TtyConsole.output))) return false;
    set_term(TtyConsole.screen);
    endwin();
    TtySignalsTaken();
    TtyConsole.view.valid = false;
    TtyHost->captureScreen(&TtyConsole.image);
    CursesViewDraw(TtyConsole.view, TtyConsole.image);
  }
  return TtySignalsDrawing();
}

void NoteShortTerminal() {
  if (TtyConsole.shortNoted || TtyConsole.view.shortRows == 0) return;
  TtyConsole.shortNoted = true;
  const std::string note = "graffo: " + ShortTerminalNote(TtyConsole.view) + "\n";
  // Written now it would land in the middle of the drawn screen.
  if (TtyConsole.stderrHere)
    TtyConsole.note = note;
  else
    std::fputs(note.c_str(), stderr);
}

// Another door drawing on the same terminal holds an exclusive lock on it. The lock is taken
// on the terminal device itself, reached through whichever standard descriptor is the controlling
// terminal, so doors that inherited one shared descriptor still contend. Returns the descriptor
// that holds the lock, -1 when another door holds it, -2 when the terminal cannot be locked.
int LockTerminal() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (!isatty(fd) || tcgetpgrp(fd) < 0) continue;
    const std::string again = "/proc/self/fd/" + std::to_string(fd);
    int lock = open(again.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (lock < 0) return -2;
    if (flock(lock, LOCK_EX | LOCK_NB) == 0) return lock;
    const int err = errno;
    close(lock);
    return err == EWOULDBLOCK ? -1 : -2;
  }
  return -2;
}

}  // namespace

std::string ShortTerminalNote(const CursesViewRecord& view) {
  return "the terminal has " + std::to_string(view.shortRows) + " rows, the local screen " +
         std::to_string(view.shortImageRows) +
         ": the status rows stay at the top and the rows under them scroll to keep the cursor and the "
         "last row in sight";
}

void CursesViewInit(CursesViewRecord& view) {
  view.valid = false;
  view.colour = false;
  view.colours16 = false;
  view.cursorState = -1;
  view.toneCount = 0;
  view.keptRows = 0;
  view.firstRow = 0;
  view.shortRows = 0;
  view.shortImageRows = 0;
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
  // A terminal shorter than the screen keeps the status rows at the top and shows the rows under
  // them from the bottom up, so the last row (where the door's prompts end) stays in sight, moving
  // up only as far as the cursor needs.
  int kept = 0, first = 0, rows = std::min(LINES, kMaxScreenRows);
  if (LINES < image.rows && LINES > 0) {
    if (view.shortRows == 0) {
      view.shortRows = LINES;
      view.shortImageRows = image.rows;
    }
    kept = LINES > kKeptRows ? kKeptRows : 0;
    first = image.rows - (LINES - kept);
    if (image.cursorRow >= kept && image.cursorRow < first) first = image.cursorRow;
    rows = LINES;
  }
  const bool moved = kept != view.keptRows || first != view.firstRow;
  view.keptRows = kept;
  view.firstRow = first;
  int columns = std::min(COLS, kScreenColumns);
  bool changed = !view.valid;
  for (int y = 0; y < rows; ++y) {
    const int imageRow = y < kept ? y : y - kept + first;
    for (int x = 0; x < columns; ++x) {
      int at = (imageRow * kScreenColumns + x) * 2;
      uint8_t ch = image.cells[at], attr = image.cells[at + 1];
      if (view.valid && !moved && view.shown.cells[at] == ch && view.shown.cells[at + 1] == attr) continue;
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
  if (!changed || rows <= 0) return;
  const int cursorRow = image.cursorRow < kept ? image.cursorRow : image.cursorRow - first + kept;
  wmove(stdscr, std::clamp(cursorRow, 0, rows - 1), std::min(image.cursorColumn, columns - 1));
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
  if (count == limit && count > 0 && !keys[count - 1].isKeyCode && keys[count - 1].value == kEsc) {
    unget_wch(kEsc);
    --count;
  }
  return DecodeTermKeys(keys, count, out, maxOut);
}

bool TtyConsoleOpen(const char* devicePath, const char* termType, std::string* error, bool* unfit) {
  if (TtyConsole.open) return true;
  UseUtf8Locale();
  std::string ignored;
  if (!error) error = &ignored;
  bool notFit = false;
  if (!unfit) unfit = &notFit;
  *unfit = false;
  FILE* in = std::fopen(devicePath, "re");
  FILE* out = in ? std::fopen(devicePath, "we") : nullptr;
  if (!in || !out) {
    *error = std::string("cannot open ") + devicePath + ": " + std::strerror(errno);
    if (in) std::fclose(in);
    return false;
  }
  termios shellModes;
  if (tcgetattr(fileno(out), &shellModes) != 0) {
    *error = std::string(devicePath) + " is not a terminal";
    std::fclose(in);
    std::fclose(out);
    return false;
  }
  // A type curses does not know, or one that cannot place the cursor, would show a blank or
  // scrambled screen: turned down before curses sends or changes anything.
  const char* type = termType ? termType : std::getenv("TERM");
  const std::string problem = TerminalTypeProblem(type, fileno(out));
  if (!problem.empty()) {
    *error = problem;
    *unfit = true;
    std::fclose(in);
    std::fclose(out);
    return false;
  }
  // Installed before curses starts, so it leaves the signals to us and never stops or ends the
  // program behind the door's back.
  TtySignalsInstall(fileno(out), shellModes);
  SCREEN* screen = newterm(type, out, in);
  if (!screen) {
    // Starting curses may have turned the terminal's echo off already.
    tcsetattr(fileno(out), TCSANOW, &shellModes);
    TtySignalsRemove();
    *error = std::string("cannot start the terminal on ") + devicePath;
    std::fclose(in);
    std::fclose(out);
    return false;
  }
  set_term(screen);
  TtySignalsSetLeave(LeaveBytes());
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
  // Notes for the sysop wait while they would land on the drawn screen.
  struct stat errStat, termStat;
  TtyConsole.stderrHere = isatty(2) && ((std::strcmp(devicePath, "/dev/tty") == 0 && tcgetpgrp(2) >= 0) ||
                                        (fstat(2, &errStat) == 0 && fstat(fileno(out), &termStat) == 0 &&
                                         errStat.st_rdev == termStat.st_rdev));
  TtyConsole.shortNoted = false;
  TtyConsole.note.clear();
  TtyConsole.open = true;
  return true;
}

void TtyConsolePoll() {
  if (!TtyConsole.open || !TerminalReady()) return;
  // Only as many keys as the keyboard buffer can still hold: the others wait in the terminal.
  const int room = std::min(TtyHost->keyboardRoom(), kMaxKeysPerPoll);
  if (room <= 0) return;
  PcKey keys[kMaxKeysPerPoll];
  int n = TtyConsoleReadKeys(keys, room);
  for (int i = 0; i < n; ++i) TtyHost->keyboardPush(keys[i].character, keys[i].scanCode);
}

int TtyConsoleReadKeys(PcKey* out, int maxOut) {
  if (!TtyConsole.open || !TerminalReady()) return 0;
  set_term(TtyConsole.screen);
  return CursesReadPcKeys(TtyConsole.view, out, maxOut);
}

void TtyConsoleFlush() {
  if (!TtyConsole.open || !TerminalReady()) return;
  set_term(TtyConsole.screen);
  TtyHost->captureScreen(&TtyConsole.image);
  CursesViewDraw(TtyConsole.view, TtyConsole.image);
  NoteShortTerminal();
}

int TtyConsoleFd() {
  // In the background the terminal's input is someone else's: the door must not wake for it.
  return TtyConsole.open && TtySignalsDrawing() ? fileno(TtyConsole.input) : -1;
}

void TtyConsoleClose() {
  if (!TtyConsole.open) return;
  set_term(TtyConsole.screen);
  // A door in the background leaves the terminal as the foreground job has it.
  const bool ours = TerminalReady();
  if (ours) endwin();
  TtySignalsRemove();
  if (ours) {
    // The terminal is back in its own mode (and on its main screen); the door's last words stay.
    int rows;
    const uint8_t* memory = TtyHost->activeCells(&rows);
    std::string closing = ClosingLinesUtf8(memory, rows);
    std::fputs(closing.c_str(), TtyConsole.output);
    std::fflush(TtyConsole.output);
    std::fputs(TtyConsole.note.c_str(), stderr);
  }
  delscreen(TtyConsole.screen);
  std::fclose(TtyConsole.output);
  std::fclose(TtyConsole.input);
  if (TtyConsole.lockFd >= 0) close(TtyConsole.lockFd);
  TtyConsole.lockFd = -1;
  TtyConsole.note.clear();
  TtyConsole.screen = nullptr;
  TtyConsole.input = TtyConsole.output = nullptr;
  TtyConsole.open = false;
}

void TtyConsoleUseHost(const TtyHostRecord* host) {
  TtyHost = host;
}

bool TtyConsoleStart(std::string* error, ConsoleFallback* fallback) {
  *fallback = kConsoleNoFallback;
  int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (terminal < 0) {
    *error = std::string("cannot open /dev/tty: ") + std::strerror(errno);
    return false;
  }
  // Started in the background (by a listener, a script), setting the terminal's modes would
  // stop the door, and the terminal belongs to the foreground job.
  const bool foreground = TtyInForeground(terminal);
  close(terminal);
  if (!foreground) {
    *error = "the door is not in its terminal's foreground";
    *fallback = kConsoleUnfit;
    return false;
  }
  const int lock = LockTerminal();
  if (lock == -1) {
    *error = "another door is drawing on this terminal";
    *fallback = kConsoleBusy;
    return false;
  }
  bool unfit = false;
  if (!TtyConsoleOpen("/dev/tty", nullptr, error, &unfit)) {
    if (lock >= 0) close(lock);
    if (unfit) *fallback = kConsoleUnfit;
    return false;
  }
  TtyConsole.lockFd = lock;
  return true;
}
