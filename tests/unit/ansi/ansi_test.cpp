// The local ANSI emulator: tables of bytes in and cells, attributes and cursor out. In the tables
// a backquote stands for ESC, both in the input and in expected screen text.
#include "kit/comm/ansi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/frame/records.h"
#include "platform/video/video.h"
#include "tests/support/kit_reset.h"
#include "tests/unit/video/screen_probe.h"

namespace {

// Feeds byte strings to the emulator one character at a time and compares the screen text,
// attributes and cursor with tables. Most tests go through Run, which resets the kit, sets the
// screen limits, feeds a row's input and then checks the cursor and the listed cells. Tests that
// need a status line, a window, input in pieces or a look at the emulator's own state do those
// steps by hand. Since backquotes are replaced by ESC on both sides, a table can't express a
// literal backquote.
std::string Esc(std::string s) {
  for (char& c : s)
    if (c == '`') c = 27;
  return s;
}

// The emulator keeps an unfinished sequence between calls, so two Feeds act like one longer one.
// Nothing is reset here.
void Feed(const std::string& bytes) {
  for (char c : Esc(bytes)) AnsiPutChar(c);
}

struct Cells {
  int column, row;   // screen coordinates of the first cell
  std::string text;  // expected characters from there on
  int attr;          // expected attribute of each of them, -1 when not checked
};

struct AnsiCase {
  const char* what;
  std::string in;
  CursorPos cursor;  // window-relative
  std::vector<Cells> cells;
};

class Ansi : public ::testing::Test {
 protected:
  // The cursor tables count on these limits: screenLines stops downward moves and pageLength is
  // the last row H accepts. ResetKitState puts the kit's records back, so whoever calls it inside
  // a test must call SetUp again before feeding.
  void SetUp() override {
    NodeConfig.screen25 = true;
    KitState.screenLines = 25;
    SessionRecord.pageLength = 25;
  }

  void Run(const std::vector<AnsiCase>& cases) {
    for (const AnsiCase& c : cases) {
      ResetKitState();  // a fresh start, as a test gets
      SetUp();
      SCOPED_TRACE(c.what);
      Feed(c.in);
      EXPECT_EQ(Cursor(), c.cursor);
      for (const Cells& cell : c.cells) {
        std::string want = Esc(cell.text);
        // RowText takes the first and last column, both included, hence the - 1: "ABC" from column
        // 5 reads columns 5 to 7.
        EXPECT_EQ(RowText(cell.row, cell.column, cell.column + int(want.size()) - 1), want);
        // An attr of -1 makes the condition false at the start, so no attribute is compared.
        for (int i = 0; i < int(want.size()) && cell.attr >= 0; ++i) {
          EXPECT_EQ(CellAttr(cell.column + i, cell.row), cell.attr) << "column " << cell.column + i;
        }
      }
    }
  }
};

// An attribute holds the foreground in bits 0-3, the background in bits 4-6 and blink in bit 7.
// ANSI numbers red 1 and blue 4, the screen the other way round, so 1;31 gives 4 + 8 = 0x0C and
// 44;33 gives 0x16. Reverse stays in force: 31;42 is 0x24, 7 swaps it to 0x42, then 33 sets the
// foreground to 6 (0x46) and the swap gives 0x64.
TEST_F(Ansi, Colours) {
  Run({
      {"bold red", "`[1;31mX", {2, 1}, {{1, 1, "X", 0x0C}}},
      {"bold stays through a colour", "`[1;31mX`[32mY", {3, 1}, {{2, 1, "Y", 0x0A}}},
      {"background and ANSI colour order", "`[44;33mA`[mB", {3, 1}, {{1, 1, "A", 0x16}, {2, 1, "B", 0x07}}},
      {"empty parameter list changes nothing", "`[31mA`[;mB", {3, 1}, {{1, 1, "AB", 0x04}}},
      {"reverse swaps, and swaps again after a colour",
       "`[31;42mA`[7mB`[33mC",
       {4, 1},
       {{1, 1, "A", 0x24}, {2, 1, "B", 0x42}, {3, 1, "C", 0x64}}},
      {"blink through a foreground of 16 and more", "`[5mA", {2, 1}, {{1, 1, "A", 0x87}}},
      {"reset after reverse", "`[7mA`[0mB", {3, 1}, {{1, 1, "A", 0x70}, {2, 1, "B", 0x07}}},
      {"unknown numbers change nothing", "`[31;22;39mA", {2, 1}, {{1, 1, "A", 0x04}}},
      {"a too-long parameter ends the list", "`[31;100mA", {8, 1}, {{1, 1, "`[100mA", 0x04}}},
  });
}

// Sequences name the row first, the expected cursor the column first: 7;3f ends at {3, 7}.
// Relative moves stop at the edge, while an H with either number out of range is dropped whole. In
// the row for left, 99D stops at column 1 and 2C then gives 3, which shows that the excess was not
// remembered.
TEST_F(Ansi, CursorMoves) {
  Run({
      {"up, clamped at row 1", "`[10;10H`[20A", {10, 1}, {}},
      {"up, default 1", "`[10;10H`[A", {10, 9}, {}},
      {"down", "`[10;10H`[5B", {10, 15}, {}},
      {"down, clamped at screenLines", "`[10;10H`[99B", {10, 25}, {}},
      {"right, clamped at 80", "`[10;10H`[99C", {80, 10}, {}},
      {"left, clamped at 1", "`[10;10H`[99D`[2C", {3, 10}, {}},
      {"empty row parameter counts as 0, then 1", "`[10;10H`[;5H", {5, 1}, {}},
      {"home", "`[10;10H`[H", {1, 1}, {}},
      {"f like H", "`[7;3f", {3, 7}, {}},
      {"column beyond 80 dropped", "`[10;10H`[3;81H", {10, 10}, {}},
      {"row beyond pageLength dropped", "`[10;10H`[26;1H", {10, 10}, {}},
      {"last cell", "`[25;80H", {80, 25}, {}},
      {"too-long parameter is written and counts as missing", "`[3;1H`[100A", {1, 2}, {{1, 3, "`[100A", -1}}},
      {"save and restore once", "`[4;6H`[s`[20;20H`[u", {6, 4}, {}},
      {"a second restore does not move", "`[4;6H`[s`[u`[20;20H`[u", {20, 20}, {}},
      {"restore with nothing saved", "`[20;20H`[u", {20, 20}, {}},
      {"VT homes", "`[20;20H\v", {1, 1}, {}},
  });
}

// A rejected sequence appears in full, so the cursor ends one column past its length: ESC, [, 6
// and n end at column 5. Strings with a NUL are built with an explicit length, since a plain
// literal would stop at the NUL. At the collecting limit, ESC, [ and 49 semicolons are 51
// characters and leave the cursor at column 52.
TEST_F(Ansi, RejectedSequencesShowAsText) {
  Run({
      {"unsupported final", "`[6n", {5, 1}, {{1, 1, "`[6n", -1}}},
      {"private mode", "`[?7h", {6, 1}, {{1, 1, "`[?7h", -1}}},
      {"equals mode", "`[=3h", {6, 1}, {{1, 1, "`[=3h", -1}}},
      {"ESC not followed by [", "`x", {3, 1}, {{1, 1, "`x", -1}}},
      {"second ESC is written and starts nothing", "``[31mX", {8, 1}, {{1, 1, "``[31mX", 0x07}}},
      {"[ inside a sequence", "`[3[A", {6, 1}, {{1, 1, "`[3[A", -1}}},
      {"final letters are case-sensitive", "`[2h", {5, 1}, {{1, 1, "`[2h", -1}}},
      // A NUL that ends a sequence is a character like any other and is written after it.
      {"NUL after ESC", std::string("`\0x", 3), {4, 1}, {{1, 1, std::string("`\0x", 3), -1}}},
      {"NUL inside the parameters", std::string("`[3\0x", 5), {6, 1}, {{1, 1, std::string("`[3\0x", 5), -1}}},
      {"48 parameter characters stay collected",
       "`[" + std::string(48, ';') + "m",
       {1, 1},
       {{1, 1, " ", -1}}},
      {"the 49th writes all 51 out",
       "`[" + std::string(49, ';'),
       {52, 1},
       {{1, 1, "`[" + std::string(49, ';') + " ", -1}}},
  });
  // A sequence may arrive in pieces.
  ResetKitState();  // a fresh start, as a test gets
  SetUp();
  // The cut falls inside the number 31. If the emulator dropped its state between the calls, the
  // second piece would show as text in the default colour.
  Feed("`[1;3");
  Feed("1mR");
  EXPECT_EQ(CellAttr(1, 1), 0x0C);
}

// Tab stops are at multiples of 8, and from column 72 on a tab goes to the start of the next row.
// LF keeps the column: on row 25, A leaves the cursor at column 2 and the scroll moves A to row
// 24. The black of LF and K is for cleared cells only; the B written after CR and LF is still
// 0x17.
TEST_F(Ansi, ControlCharacters) {
  Run({
      {"BEL is never written", "a\ab", {3, 1}, {{1, 1, "ab ", -1}}},
      {"BS erases the character to the left", "abcd\b", {4, 1}, {{1, 1, "abc ", -1}}},
      {"BS at column 1 blanks the end of the row above", "`[1;80HZ\b", {80, 1}, {{80, 1, " ", -1}}},
      {"BS at the top-left corner does nothing", "\b", {1, 1}, {}},
      {"TAB from column 3", "ab\t", {8, 1}, {}},
      {"TAB from a stop goes to the next one", "`[1;8H\t", {16, 1}, {}},
      {"TAB from column 72 wraps", "`[1;72H\t", {1, 2}, {}},
      {"TAB from column 75 wraps", "`[1;75H\t", {1, 2}, {}},
      {"CR and LF write black", "`[44mA\r\nB", {2, 2}, {{1, 1, "A", 0x17}, {1, 2, "B", 0x17}}},
      {"LF on the last row scrolls in black",
       "`[25;1H`[44mA\n",
       {2, 25},
       {{1, 24, "A", 0x17}, {1, 25, "    ", 0x07}}},
      {"K clears to the end of the row in black",
       "`[44mABCD`[3D`[K",
       {2, 1},
       {{1, 1, "A", 0x17}, {2, 1, "   ", 0x07}, {80, 1, " ", 0x07}}},
  });
}

// Partial erases work on rows, not from the exact cursor cell: with the cursor at column 5 of row
// 10, 0J also removes the "abc" in columns 1 to 3 of that row.
TEST_F(Ansi, EraseDisplay) {
  Run({
      {"J without a parameter does nothing", "xyz`[J", {4, 1}, {{1, 1, "xyz", -1}}},
      {"J 3 does nothing", "xyz`[3J", {4, 1}, {{1, 1, "xyz", -1}}},
      {"2J clears and homes", "`[44mxyz`[2J", {1, 1}, {{1, 1, "   ", 0x07}}},
      {"0J clears from the cursor's row down, keeps the cursor",
       "xyz`[10;1H`[44mabc`[25;1Hend`[10;5H`[0J",
       {5, 10},
       {{1, 1, "xyz", -1}, {1, 9, " ", -1}, {1, 10, "   ", 0x07}, {1, 25, "   ", 0x07}}},
      {"1J clears down to the cursor's row, keeps the cursor",
       "xyz`[10;1Habc`[11;1Hend`[10;5H`[1J",
       {5, 10},
       {{1, 1, "   ", -1}, {1, 10, "   ", -1}, {1, 11, "end", -1}}},
      {"FF clears", "xyz\f", {1, 1}, {{1, 1, "   ", -1}}},
  });
}

// The window starts at screen row 3, so the text sent to window row 5 lies on screen row 7. The
// status colours 15 on 1 combine to 0x1F. Clearing must redraw row 1 and leave the window and its
// home position as they were.
TEST_F(Ansi, ClearScreenRedrawsTheStatusLineWhenShown) {
  SessionRecord.statusLineOn = true;
  SessionRecord.userName = "Ann";
  NodeConfig.statusColorA = 15;
  NodeConfig.statusColorB = 1;
  CrtWindow(1, 3, 80, 25);
  Feed("`[5;5Hhello`[2J");
  EXPECT_EQ(RowText(1, 1, 9), " User:Ann");
  EXPECT_EQ(CellAttr(1, 1), 0x1F);
  EXPECT_EQ(RowText(7, 5, 9), "     ");
  EXPECT_EQ(ConsoleState.windowTop, 3);
  EXPECT_EQ(Cursor(), (CursorPos{1, 1}));
}

// The cursor is on window row 12, which both erases include: 0J clears rows 12 to 23 and keeps 11,
// 1J clears rows 1 to 12 and keeps 11.
TEST_F(Ansi, PartialEraseStaysInsideTheWindowUnderTheStatusLine) {
  struct Case {
    const char* in;
    const char* rows;  // window rows 1..23 after the erase: 'x' kept, '.' cleared
  } cases[] = {
      {"`[12;7H`[0J", "xxxxxxxxxxx............"},
      {"`[12;7H`[1J", "............xxxxxxxxxxx"},
  };
  for (const Case& c : cases) {
    ResetKitState();  // a fresh start, as a test gets
    SetUp();
    SCOPED_TRACE(c.in);
    SessionRecord.statusLineOn = true;
    // The S rows are written before the window is set, while row numbers still count from the top
    // of the screen. After CrtWindow, row 1 means screen row 3.
    for (int column = 1; column <= 80; ++column) {
      CrtGotoXY(column, 1);
      CrtWriteChar('S');
      CrtGotoXY(column, 2);
      CrtWriteChar('S');
    }
    CrtWindow(1, 3, 80, 25);
    for (int row = 1; row <= 23; ++row) {
      CrtGotoXY(1, row);
      CrtWrite("x");
    }
    Feed(c.in);
    EXPECT_EQ(RowText(1), std::string(80, 'S'));  // the status rows are untouched
    EXPECT_EQ(RowText(2), std::string(80, 'S'));
    std::string rows;
    for (int row = 3; row <= 25; ++row) rows += CellChar(1, row) == 'x' ? 'x' : '.';
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(ConsoleState.windowTop, 3);  // the window stays where it was
    EXPECT_EQ(ConsoleState.windowBottom, 25);
    EXPECT_EQ(Cursor(), (CursorPos{7, 12}));
  }
}

TEST_F(Ansi, StateAfterCommands) {
  Feed("`[1;0m");
  EXPECT_TRUE(AnsiState.ansiAttrChanged);  // 1 set it, 0 does not clear it
  ResetKitState();                         // a fresh start, as a test gets
  SetUp();
  Feed("`[0m");
  EXPECT_FALSE(AnsiState.ansiAttrChanged);
  // An unfinished sequence is held with its ESC and bracket. The final letter empties the buffer
  // even though 12 is a number that changes no colour.
  Feed("`[12");
  EXPECT_EQ(AnsiState.ansiSequence.View(), Esc("`[12"));
  Feed("m");
  EXPECT_TRUE(AnsiState.ansiSequence.Empty());
}

}  // namespace
