// The tty front end's drawing, seen through a real terminal emulator: curses on a pseudo-terminal,
// the master's bytes fed to libvterm, then cells, colours, blink, cursor and the closing lines
// checked against video memory.
#include <gtest/gtest.h>
#include <termios.h>
#include <vterm.h>

#include <cstring>
#include <string>

#include "host/tty/console_tty.h"
#include "platform/video/video.h"
#include "pty_pair.h"

namespace {

struct Look {
  int fg;  // indexed colour of the terminal cell
  int bg;
  bool bold;
  bool blink;
};

class TtyView : public ::testing::Test {
 protected:
  // terminalRows: the terminal's height when it differs from the screen's rows.
  void Start(const char* term, int rows, int terminalRows = 0) {
    rows_ = rows;
    VideoReset(rows);
    ASSERT_TRUE(pty_.Open(terminalRows ? terminalRows : rows, 80));
    std::string error;
    ASSERT_TRUE(TtyConsoleOpen(pty_.slavePath.c_str(), term, &error)) << error;
    vt_ = vterm_new(terminalRows ? terminalRows : rows, 80);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    static VTermScreenCallbacks callbacks = {};
    callbacks.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
      if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<TtyView*>(user)->cursorVisible_ = val->boolean;
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);
  }
  void TearDown() override {
    TtyConsoleClose();
    pty_.Close();
    if (vt_) vterm_free(vt_);
  }
  // Redraws and feeds what the terminal received to the emulator; returns the byte count.
  size_t Flush() {
    TtyConsoleFlush();
    std::string out = pty_.Drain();
    vterm_input_write(vt_, out.data(), out.size());
    return out.size();
  }
  static void Put(int row, int column, const char* text, uint8_t attr) {
    uint8_t* cell = VideoState.colourMemory + (row * 80 + column) * 2;
    for (const char* p = text; *p; ++p, cell += 2) {
      cell[0] = static_cast<uint8_t>(*p);
      cell[1] = attr;
    }
    ++VideoState.changeCount;
  }
  VTermScreenCell Cell(int row, int column) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    return cell;
  }
  std::string RowText(int row) const {
    std::string s;
    for (int x = 0; x < 80; ++x) {
      uint32_t c = Cell(row, x).chars[0];
      s += c == 0 ? ' ' : (c < 0x80 ? static_cast<char>(c) : '?');
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  Look LookAt(int row, int column) const {
    VTermScreenCell c = Cell(row, column);
    Look l;
    l.fg = VTERM_COLOR_IS_INDEXED(&c.fg) && !VTERM_COLOR_IS_DEFAULT_FG(&c.fg) ? c.fg.indexed.idx : -1;
    l.bg = VTERM_COLOR_IS_INDEXED(&c.bg) && !VTERM_COLOR_IS_DEFAULT_BG(&c.bg) ? c.bg.indexed.idx : -1;
    l.bold = c.attrs.bold;
    l.blink = c.attrs.blink;
    return l;
  }
  VTermPos Cursor() const {
    VTermPos p;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return p;
  }

  PtyPair pty_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool cursorVisible_ = true;
  int rows_ = 25;
};

struct ColourCase {
  uint8_t attr;
  bool blinkMode;
  Look sixteen;  // on a terminal with 16 colours and 256 pairs
  Look eight;    // on a terminal with 8 colours: bright foregrounds through bold
};

// PC colours are numbered blue = 1, red = 4; the terminal's red = 1, blue = 4.
const ColourCase kColourCases[] = {
    {0x07, true, {7, 0, false, false}, {7, 0, false, false}},
    {0x1E, true, {11, 4, false, false}, {3, 4, true, false}},
    {0x4F, true, {15, 1, false, false}, {7, 1, true, false}},
    {0x00, true, {0, 0, false, false}, {0, 0, false, false}},
    {0x8C, true, {9, 0, false, true}, {1, 0, true, true}},
    {0xCA, true, {10, 1, false, true}, {2, 1, true, true}},
    {0x8C, false, {9, 8, false, false}, {1, 0, true, false}},
    {0xF1, false, {4, 15, false, false}, {4, 7, false, false}},
};

TEST_F(TtyView, ColoursOnSixteenColourTerminal) {
  for (bool blinkMode : {true, false}) {
    Start("xterm-256color", 25);
    VideoState.blinkMode = blinkMode;
    int row = 0;
    for (const ColourCase& c : kColourCases)
      if (c.blinkMode == blinkMode) Put(row++, 0, "X", c.attr);
    Flush();
    row = 0;
    for (const ColourCase& c : kColourCases) {
      if (c.blinkMode != blinkMode) continue;
      Look l = LookAt(row++, 0);
      SCOPED_TRACE(testing::Message() << "attr " << std::hex << int(c.attr) << " blinkMode " << blinkMode);
      EXPECT_EQ(l.fg, c.sixteen.fg);
      EXPECT_EQ(l.bg, c.sixteen.bg);
      EXPECT_EQ(l.bold, c.sixteen.bold);
      EXPECT_EQ(l.blink, c.sixteen.blink);
    }
    TearDown();
    vt_ = nullptr;
  }
}

TEST_F(TtyView, ColoursOnEightColourTerminal) {
  for (bool blinkMode : {true, false}) {
    Start("xterm", 25);
    VideoState.blinkMode = blinkMode;
    int row = 0;
    for (const ColourCase& c : kColourCases)
      if (c.blinkMode == blinkMode) Put(row++, 0, "X", c.attr);
    Flush();
    row = 0;
    for (const ColourCase& c : kColourCases) {
      if (c.blinkMode != blinkMode) continue;
      Look l = LookAt(row++, 0);
      SCOPED_TRACE(testing::Message() << "attr " << std::hex << int(c.attr) << " blinkMode " << blinkMode);
      // Light grey on black is the terminal's default pair here.
      if (c.attr == 0x07) continue;
      EXPECT_EQ(l.fg, c.eight.fg);
      EXPECT_EQ(l.bg, c.eight.bg);
      EXPECT_EQ(l.bold, c.eight.bold);
      EXPECT_EQ(l.blink, c.eight.blink);
    }
    TearDown();
    vt_ = nullptr;
  }
}

TEST_F(TtyView, TextAsUnicodeAndCursor) {
  Start("xterm-256color", 25);
  Put(0, 0, " User:", 0x1F);
  Put(0, 6, "Sysop Sam", 0x1F);
  const char box[] = {static_cast<char>(0xC9), static_cast<char>(0xCD), static_cast<char>(0xBB), 1, 0};
  Put(24, 76, box, 0x07);
  VideoState.cursorRow = 10;
  VideoState.cursorColumn = 33;
  Flush();
  EXPECT_EQ(RowText(0), " User:Sysop Sam");
  // The bottom-right cell is drawn too, and the smiley (01h) shows as its glyph, not a control.
  EXPECT_EQ(Cell(24, 76).chars[0], 0x2554u);
  EXPECT_EQ(Cell(24, 77).chars[0], 0x2550u);
  EXPECT_EQ(Cell(24, 78).chars[0], 0x2557u);
  EXPECT_EQ(Cell(24, 79).chars[0], 0x263Au);
  EXPECT_EQ(Cursor().row, 10);
  EXPECT_EQ(Cursor().col, 33);
  EXPECT_TRUE(cursorVisible_);

  VideoState.cursorHidden = true;
  Flush();
  EXPECT_FALSE(cursorVisible_);
  VideoState.cursorHidden = false;
  Flush();
  EXPECT_TRUE(cursorVisible_);
}

TEST_F(TtyView, RefreshOffShowsBlackAndComesBack) {
  Start("xterm-256color", 25);
  Put(5, 0, "visible", 0x1E);
  Flush();
  ASSERT_EQ(RowText(5), "visible");
  VideoState.refreshOn = false;
  Flush();
  EXPECT_EQ(RowText(5), "");
  EXPECT_EQ(LookAt(5, 0).bg, 0);
  EXPECT_FALSE(cursorVisible_);
  VideoState.refreshOn = true;
  Flush();
  EXPECT_EQ(RowText(5), "visible");
  EXPECT_TRUE(cursorVisible_);
}

TEST_F(TtyView, RedrawsOnlyWhatChanged) {
  Start("xterm-256color", 25);
  for (int y = 2; y < 25; ++y)
    Put(y, 0, "The quick brown fox jumps over the lazy dog, again and again and again.", 0x0B);
  size_t full = Flush();
  EXPECT_GT(full, 1500u);
  EXPECT_EQ(Flush(), 0u) << "nothing changed, nothing sent";
  Put(12, 40, "Z", 0x0B);
  size_t one = Flush();
  EXPECT_GT(one, 0u);
  // A cursor move there and back, the colour, the character and curses' attribute reset.
  EXPECT_LT(one, 64u);
  EXPECT_EQ(Cell(12, 40).chars[0], static_cast<uint32_t>('Z'));
}

TEST_F(TtyView, FiftyRowsAndShrinkBack) {
  Start("xterm-256color", 50);
  Put(49, 0, "last row of fifty", 0x07);
  Flush();
  EXPECT_EQ(RowText(49), "last row of fifty");
  // Back to 25 rows: the rows below are no longer part of the screen and show blank.
  VideoState.rows = 25;
  Flush();
  EXPECT_EQ(RowText(49), "");
}

TEST_F(TtyView, CloseLeavesClosingLinesOnTheTerminal) {
  Start("xterm-256color", 25);
  Put(3, 0, "Returning you to the BBS...", 0x07);
  Put(5, 2, "Goodbye", 0x0E);
  Flush();
  TtyConsoleClose();
  std::string after = pty_.Drain();
  size_t first = after.find("Returning you to the BBS...");
  ASSERT_NE(first, std::string::npos) << after;
  // One line between them stays blank; the rows above and below the text are not printed.
  EXPECT_NE(after.find("  Goodbye", first), std::string::npos);
  EXPECT_EQ(after.find("Goodbye\r\n\r\n"), std::string::npos);
  EXPECT_LT(TtyConsoleFd(), 0);
}

// A terminal one row short of the screen (80x24 against 25 rows): the status rows stay on top and
// the last row, where the door's last prompt is, stays in sight; the view moves up only to follow
// the cursor. The sysop is told once.
TEST_F(TtyView, ShortTerminalKeepsTheStatusRowsAndTheLastRow) {
  Start("xterm-256color", 25, 24);
  Put(0, 0, "status one", 0x1F);
  Put(1, 0, "status two", 0x1F);
  Put(2, 0, "first window row", 0x07);
  Put(3, 0, "second window row", 0x07);
  Put(24, 2, "Choose Handle Color", 0x0E);
  VideoState.cursorRow = 24;
  VideoState.cursorColumn = 22;
  testing::internal::CaptureStderr();
  Flush();
  EXPECT_EQ(RowText(0), "status one");
  EXPECT_EQ(RowText(1), "status two");
  EXPECT_EQ(RowText(2), "second window row");
  EXPECT_EQ(RowText(23), "  Choose Handle Color");
  EXPECT_EQ(Cursor().row, 23);
  EXPECT_EQ(Cursor().col, 22);

  // Output at the window's top row: the view follows it there.
  VideoState.cursorRow = 2;
  VideoState.cursorColumn = 0;
  ++VideoState.changeCount;
  Flush();
  EXPECT_EQ(RowText(1), "status two");
  EXPECT_EQ(RowText(2), "first window row");
  EXPECT_EQ(Cursor().row, 2);
  VideoState.cursorRow = 24;
  ++VideoState.changeCount;
  Flush();
  EXPECT_EQ(RowText(23), "  Choose Handle Color");
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said,
            "graffo: the terminal has 24 rows, the local screen 25: the status rows stay at the top and "
            "the rows under them scroll to keep the cursor and the last row in sight\n");
}

// A terminal type that cannot place the cursor, or one curses does not know, would show a blank or
// scrambled screen: the front end does not start, says why, and sends the terminal nothing.
TEST(TtyViewUnfit, DumbAndUnknownTerminalsAreTurnedDown) {
  struct Case {
    const char* term;
    const char* said;
  } cases[] = {
      {"dumb", "the terminal type \"dumb\" (TERM) cannot place the cursor"},
      {"no-such-terminal", "the terminal type \"no-such-terminal\" (TERM) is not known here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    PtyPair pty;
    ASSERT_TRUE(pty.Open(25, 80));
    termios before;
    ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
    std::string error;
    bool unfit = false;
    EXPECT_FALSE(TtyConsoleOpen(pty.slavePath.c_str(), c.term, &error, &unfit));
    EXPECT_TRUE(unfit);
    EXPECT_EQ(error, c.said);
    EXPECT_EQ(pty.Drain(), "");
    termios after;
    ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_LT(TtyConsoleFd(), 0);
    pty.Close();
  }
}

}  // namespace
