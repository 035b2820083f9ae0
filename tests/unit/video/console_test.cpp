// The text console and the video BIOS model: window rules, cursor moves, attribute bits, the
// control characters, wrap and scroll, the INT 10h services, keyboard flags, speaker, code page.
#include <gtest/gtest.h>

#include "platform/keyboard/keyboard.h"
#include "platform/video/video.h"
#include "tests/unit/video/screen_probe.h"

namespace {

// Every test starts from the screen program start leaves: 25 cleared rows.
class Console : public ::testing::Test {};

TEST_F(Console, StartsBlankLightGreyFullScreen) {
  EXPECT_EQ(VideoState.activeSegment, kColourSegment);
  EXPECT_EQ(VideoState.rows, 25);
  EXPECT_EQ(CellChar(1, 1), ' ');
  EXPECT_EQ(CellAttr(80, 25), 0x07);
  EXPECT_EQ(ConsoleState.windowBottom, 25);
  EXPECT_EQ(Cursor(), (CursorPos{1, 1}));
}

// Zeroed state has no rows and no window, so no cell position can be derived from it. Writing has
// to bring back the 80 by 25 defaults before the first character is placed.
TEST_F(Console, ZeroFilledStateStillWritesInsideTheScreen) {
  VideoState = {};
  ConsoleState = {};
  CrtWrite("hi");
  EXPECT_EQ(RowText(1, 1, 2), "hi");
  EXPECT_EQ(VideoState.rows, 25);
  ConsoleState = {};  // a wiped window alone
  CrtWrite("!");
  EXPECT_EQ(ConsoleState.windowRight, 80);
}

// Bounds are 1-based and inclusive on an 80 by 25 screen. A window that breaks a rule is dropped
// as a whole, not clipped: neither the bounds nor the cursor may change.
TEST_F(Console, WindowIsIgnoredWhenItDoesNotFitOrIsInverted) {
  struct Case {
    int l, t, r, b;
    bool taken;
  } cases[] = {
      {1, 3, 80, 25, true},  {10, 5, 20, 6, true},  {0, 1, 80, 25, false},  {1, 0, 80, 25, false},
      {1, 1, 81, 25, false}, {1, 1, 80, 26, false}, {20, 1, 10, 25, false}, {1, 9, 80, 8, false},
  };
  for (const Case& c : cases) {
    VideoReset(25);
    // Starting away from the corner makes a homed cursor differ from an untouched one.
    CrtGotoXY(5, 5);
    CrtWindow(c.l, c.t, c.r, c.b);
    SCOPED_TRACE(testing::Message() << c.l << "," << c.t << "," << c.r << "," << c.b);
    if (c.taken) {
      EXPECT_EQ(ConsoleState.windowLeft, c.l);
      EXPECT_EQ(ConsoleState.windowBottom, c.b);
      EXPECT_EQ(Cursor(), (CursorPos{1, 1}));  // homed
    } else {
      EXPECT_EQ(ConsoleState.windowBottom, 25);
      EXPECT_EQ(ConsoleState.windowLeft, 1);
      EXPECT_EQ(Cursor(), (CursorPos{5, 5}));  // untouched
    }
  }
}

TEST_F(Console, MovesAreRelativeToTheWindowAndIgnoredOutsideIt) {
  CrtWindow(11, 3, 20, 10);  // 10 columns, 8 rows
  CrtGotoXY(10, 8);
  EXPECT_EQ(Cursor(), (CursorPos{10, 8}));
  // The stored cursor is absolute and counts from 0: column 11 + 10 - 2 = 19 and row 3 + 8 - 2 =
  // 9.
  EXPECT_EQ(VideoState.cursorColumn, 19);
  EXPECT_EQ(VideoState.cursorRow, 9);
  // One step past the right edge, one past the bottom, then column 0 and row 0.
  for (auto [x, y] : {std::pair{11, 1}, {1, 9}, {0, 1}, {1, 0}}) {
    CrtGotoXY(x, y);
    EXPECT_EQ(Cursor(), (CursorPos{10, 8})) << x << "," << y;
  }
}

// Foreground is the low four bits, background bits 4 to 6, blink bit 7. Colour 23 is 7 plus 16,
// and the 16 turns blink on: 17h becomes 97h. A foreground below 16 turns blink off, so 97h with
// colour 4 becomes 14h. Background keeps three bits and leaves blink alone: 15 on 0Fh gives 7Fh.
TEST_F(Console, ColourSettingKeepsTheOtherAttributeBits) {
  struct Case {
    uint8_t before;
    bool foreground;
    int colour;
    uint8_t after;
  } cases[] = {
      {0x17, true, 12, 0x1C}, {0x17, true, 23, 0x97},  {0x97, true, 4, 0x14},  {0x97, true, 31, 0x9F},
      {0x9F, false, 2, 0xAF}, {0x0F, false, 15, 0x7F}, {0x70, false, 0, 0x00},
  };
  for (const Case& c : cases) {
    ConsoleState.textAttr = c.before;
    if (c.foreground) {
      CrtTextColor(c.colour);
    } else {
      CrtTextBackground(c.colour);
    }
    EXPECT_EQ(ConsoleState.textAttr, c.after) << int(c.before) << " " << c.colour;
  }
}

TEST_F(Console, ControlCharactersAndWrap) {
  CrtWindow(1, 3, 80, 25);
  ConsoleState.textAttr = 0x1E;
  // CR only moves back to column 1, so X replaces a and b stays. RowText, CellChar and CellAttr
  // take screen positions: row 3 is the window's first row.
  CrtWrite("ab\rX");
  EXPECT_EQ(RowText(3, 1, 2), "Xb");
  EXPECT_EQ(CellAttr(1, 3), 0x1E);
  CrtWrite("\b\b\bY");  // BS stops at column 1 and erases nothing
  EXPECT_EQ(RowText(3, 1, 2), "Yb");
  CrtWrite("\nZ");  // LF keeps the column
  EXPECT_EQ(CellChar(2, 4), 'Z');
  // Window row 5 is screen row 7, as the window starts at row 3.
  CrtGotoXY(80, 5);
  CrtWrite("E");
  EXPECT_EQ(CellChar(80, 7), 'E');
  EXPECT_EQ(Cursor(), (CursorPos{1, 6}));  // wrapped at once to the next row
  CrtWriteLn();
  EXPECT_EQ(Cursor(), (CursorPos{1, 7}));
}

TEST_F(Console, ScrollMovesOnlyTheWindowAndFillsWithTheCurrentAttribute) {
  CrtWrite("top");  // row 1 lies outside the window below
  CrtWindow(1, 3, 80, 5);
  CrtWrite("one\r\ntwo\r\nthree");
  ConsoleState.textAttr = 0x4F;
  // The cursor is on the last of the three window rows, so LF scrolls: one leaves, two and three
  // move up, and the new row takes attribute 4Fh. The column stays at 6, just after three.
  CrtWrite("\n");
  EXPECT_EQ(RowText(1, 1, 3), "top");
  EXPECT_EQ(RowText(3, 1, 3), "two");
  EXPECT_EQ(RowText(4, 1, 5), "three");
  EXPECT_EQ(RowText(5), std::string(80, ' '));
  EXPECT_EQ(CellAttr(40, 5), 0x4F);
  EXPECT_EQ(CellAttr(40, 4), 0x07);
  EXPECT_EQ(Cursor(), (CursorPos{6, 3}));
  // Writing into the last cell of the window scrolls as well.
  CrtGotoXY(80, 3);
  // L lands on screen row 5 and the wrap scrolls at once, so it is found on row 4.
  CrtWrite("L");
  EXPECT_EQ(CellChar(80, 4), 'L');
  EXPECT_EQ(Cursor(), (CursorPos{1, 3}));
}

// The window is 3 columns by 2 rows. abc fills row 1 and def row 2; the wrap after f scrolls abc
// out and moves def up, and g starts the new row. The dots in columns 4 and 8 show that the
// neighbours stay put.
TEST_F(Console, NarrowWindowWrapsAndScrollsInsideItsColumns) {
  CrtWrite(std::string(80, '.'));
  CrtWindow(5, 1, 7, 2);
  CrtWrite("abcdefg");
  EXPECT_EQ(RowText(1, 4, 8), ".def.");
  EXPECT_EQ(RowText(2, 4, 8), " g   ");
}

TEST_F(Console, ClearScreenAndClearToEndOfLine) {
  // One character short of the full 2000, because filling the last cell would scroll the screen.
  CrtWrite(std::string(80 * 25 - 1, '#'));
  CrtWindow(1, 3, 80, 25);
  ConsoleState.textAttr = 0x20;
  // Window row 2 is screen row 4; clearing covers columns 78 to 80, the cursor's own cell
  // included, and leaves the cursor in place.
  CrtGotoXY(78, 2);
  CrtClrEol();
  EXPECT_EQ(RowText(4, 76, 80), "##   ");
  EXPECT_EQ(CellAttr(78, 4), 0x20);
  EXPECT_EQ(CellAttr(77, 4), 0x07);
  EXPECT_EQ(Cursor(), (CursorPos{78, 2}));
  CrtClrScr();
  EXPECT_EQ(RowText(2), std::string(80, '#'));
  EXPECT_EQ(RowText(3), std::string(80, ' '));
  EXPECT_EQ(CellAttr(80, 25), 0x20);
  EXPECT_EQ(Cursor(), (CursorPos{1, 1}));
}

TEST_F(Console, ReadLineEchoesAndEditsFromTheKeyboard) {
  KeyboardClear();
  // The line grows as a, ab, a, ac; after F1 is ignored, d makes it acd, which is the maximum of
  // 3. The buffer's fourth byte is for the terminating zero.
  for (int k : {int('a'), int('b'), 8, int('c')}) KeyboardPushChar(static_cast<uint8_t>(k));
  KeyboardPushExtended(59);  // F1 means nothing in a line
  KeyboardPushChar('d');
  KeyboardPushChar('e');  // beyond maxLength: dropped
  KeyboardPushChar(13);
  char line[4];
  EXPECT_EQ(CrtReadLine(line, 3), 3);
  EXPECT_STREQ(line, "acd");
  EXPECT_EQ(RowText(1, 1, 4), "acd ");
  EXPECT_EQ(Cursor(), (CursorPos{1, 2}));
}

TEST_F(Console, BiosCursorBorderBlinkRefresh) {
  struct Case {
    uint16_t ax, bx, cx;
  };
  auto call = [](Case c) {
    Registers r;
    r.ax = c.ax;
    r.bx = c.bx;
    r.cx = c.cx;
    Int10h(r);
  };
  // CH holds the cursor's start line, and its bit 5 (20h) hides the cursor; 26h has that bit set,
  // 05h does not.
  call({0x0100, 0, 0x2607});
  EXPECT_TRUE(VideoState.cursorHidden);
  call({0x0100, 0, 0x0506});
  EXPECT_FALSE(VideoState.cursorHidden);
  EXPECT_EQ(VideoState.cursorStart, 5);
  EXPECT_EQ(VideoState.cursorEnd, 6);
  // The border colour is in BH, while the blink switch below is in BL.
  call({0x1001, 0x0400, 0});
  EXPECT_EQ(VideoState.borderColour, 4);
  call({0x1003, 0x0000, 0});
  EXPECT_FALSE(VideoState.blinkMode);
  call({0x1003, 0x0001, 0});
  EXPECT_TRUE(VideoState.blinkMode);
  // For BL 36h, AL 1 turns refresh off and AL 0 turns it on.
  call({0x1201, 0x0036, 0});
  EXPECT_FALSE(VideoState.refreshOn);
  call({0x1201, 0x0010, 0});  // another BL is a different service
  EXPECT_FALSE(VideoState.refreshOn);
  call({0x1200, 0x0036, 0});
  EXPECT_TRUE(VideoState.refreshOn);
}

TEST_F(Console, BiosWriteCharacterDoesNotMoveTheCursor) {
  CrtGotoXY(79, 25);
  Registers r;
  // AH 09h writes the character in AL, CX times, with the attribute in BL on the page in BH.
  r.ax = 0x0900 | 'Q';
  r.bx = 0x001F;
  r.cx = 5;  // runs off the end of the screen: only two cells exist
  Int10h(r);
  EXPECT_EQ(RowText(25, 78, 80), " QQ");
  EXPECT_EQ(CellAttr(80, 25), 0x1F);
  EXPECT_EQ(Cursor(), (CursorPos{79, 25}));
  r.bx = 0x0170;  // page 1 does not exist
  r.ax = 0x0900 | 'P';
  Int10h(r);
  EXPECT_EQ(CellChar(79, 25), 'Q');
}

TEST_F(Console, ModeSwitchClearsRestoresStartColourAndPicksSegment) {
  ConsoleState.startAttr = 0x1E;
  CrtWindow(1, 3, 80, 25);
  ConsoleState.textAttr = 0x4F;
  CrtWrite("junk");
  BiosSetTextMode(2, false);
  EXPECT_EQ(VideoState.activeSegment, kMonoSegment);
  EXPECT_EQ(VideoMemory(), VideoState.monoMemory);
  // The start colour returns only as the attribute for later writes; the cleared cells themselves
  // get 07h, as the check on row 50 shows.
  EXPECT_EQ(ConsoleState.textAttr, 0x1E);
  EXPECT_EQ(ConsoleState.windowTop, 1);
  BiosSetTextMode(3, true);
  EXPECT_EQ(VideoState.activeSegment, kColourSegment);
  EXPECT_EQ(VideoState.rows, 50);
  EXPECT_EQ(ConsoleState.windowBottom, 50);
  EXPECT_EQ(RowText(3, 1, 4), "    ");
  EXPECT_EQ(CellAttr(1, 50), 0x07);
  // Row 50 can be reached only if the window grew along with the screen.
  CrtGotoXY(1, 50);
  EXPECT_EQ(Cursor(), (CursorPos{1, 50}));
  BiosSetTextMode(3, false);
  EXPECT_EQ(VideoState.rows, 25);
}

TEST_F(Console, ChangesAreCountedForFrontEnds) {
  uint32_t before = VideoState.changeCount;
  CrtWriteChar('x');
  EXPECT_GT(VideoState.changeCount, before);
  before = VideoState.changeCount;
  SpeakerTone(440);
  EXPECT_EQ(VideoState.speakerHz, 440);
  SpeakerTone(880);
  SpeakerOff();
  EXPECT_EQ(VideoState.speakerHz, 0);
  // Each SpeakerTone counts, even when one tone replaces another without a stop between;
  // SpeakerOff does not.
  EXPECT_EQ(VideoState.toneCount, 2u);
  EXPECT_GT(VideoState.changeCount, before);
}

// Codes below 20h map to their picture forms, not to control characters, so 0Dh is a note and not
// a carriage return. FFh is the no-break space, given as a number because it would look like a
// plain space.
TEST(CodePage437, GraphicFormsAndLetters) {
  struct Case {
    uint8_t in;
    char32_t out;
  } cases[] = {
      {0x00, U' '}, {0x01, U'☺'}, {0x0D, U'♪'}, {0x1B, U'←'}, {0x41, U'A'}, {0x7F, U'⌂'}, {0x80, U'Ç'},
      {0x9E, U'₧'}, {0xB0, U'░'}, {0xC9, U'╔'}, {0xDB, U'█'}, {0xE1, U'ß'}, {0xFE, U'■'}, {0xFF, 0x00A0},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437ToUnicode(c.in), c.out) << int(c.in);
}

}  // namespace
