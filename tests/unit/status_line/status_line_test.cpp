// The sysop status line (both rows, every page, flags, highlight) and the local screen controls:
// cursor shape, blink, border, lock lights, refresh, save and restore, text mode and screen reset.
#include "kit/comm/status_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kit/frame/records.h"
#include "kit/session/events.h"
#include "kit/session/screen_mode.h"
#include "platform/memory.h"
#include "platform/video/video.h"
#include "tests/support/kit_reset.h"
#include "tests/unit/video/screen_probe.h"

namespace {

// Draws the status rows into emulated video memory and reads the cells back as text and
// attributes, column by column. The fixture fills the global configuration, session and kit
// records that the drawing code reads, and sets the window to start at row 3, below the two status
// rows. Later tests use the same records to check the screen controls, how much video memory a
// save covers, and which flag decides the text mode. Tests change these records directly, so a
// loop over several cases has to set or reset whatever the previous case left behind.
constexpr uint8_t kStatusAttr = 0x1E;     // colour A 14 on colour B 1
constexpr uint8_t kHighlightAttr = 0x9F;  // colour C 15 on (1 + 8): blinking

// Fills with spaces up to the width and also cuts a longer text to it, so the result has exactly
// the given number of columns.
std::string Pad(const std::string& s, int width) {
  return (s + std::string(width, ' ')).substr(0, width);
}

class StatusLine : public ::testing::Test {
 protected:
  // Colours 14 and 1 give the normal attribute 14 + 16 * 1 = 1Eh. Colour 15 on 1 + 8 gives the
  // highlight 15 + 16 * 9 = 9Fh, where the added 8 sets the blink bit.
  void SetUp() override {
    NodeConfig.screen25 = true;
    NodeConfig.statusColorA = 14;
    NodeConfig.statusColorB = 1;
    NodeConfig.statusColorC = 15;
    KitState.screenLines = 25;
    KitState.statusPage = 1;
    SessionRecord.statusLineOn = true;
    SessionRecord.userName = "Sam Spade";
    SessionRecord.userLocation = "Dallas, TX";
    SessionRecord.graphicsMode = "ANS";
    SessionRecord.timeLeftSeconds = 179;
    CrtWindow(1, 3, 80, 25);
  }
  // Frees a screen that a test saved but did not restore, for example after a failed ASSERT.
  void TearDown() override { ReleaseSavedScreen(); }
};

struct Span {
  int from;          // first column of row 2
  std::string text;  // what it holds
};

// The texts of a page sit side by side, each starting where the one before it ends, so labels,
// values and blank filling are all compared.
struct PageCase {
  int page;
  std::vector<Span> spans;  // together they cover columns 1-80
};

TEST_F(StatusLine, FirstRowColumns) {
  SessionRecord.flagS = true;
  SessionRecord.captureOn = true;
  SessionRecord.forceFlagF = true;
  DrawStatusLine();
  EXPECT_EQ(RowText(1, 1, 6), " User:");
  EXPECT_EQ(RowText(1, 7, 36), Pad("Sam Spade", 30));
  EXPECT_EQ(RowText(1, 37, 46), "     Time:");
  EXPECT_EQ(RowText(1, 47, 56), "         2");  // 179 s: whole minutes, truncated
  EXPECT_EQ(RowText(1, 57, 80), "        Flags: [AScQF-] ");
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(CellAttr(c, 1), kStatusAttr) << c;
}

// A capital means the flag is on. The first letter is a capital for "ANS" but small for "ans", so
// the letter case of the mode matters here. The F comes from either flagF or forceFlagF.
TEST_F(StatusLine, FlagLetters) {
  struct Case {
    const char* graphics;
    bool s, c, q, f, forceF;
    const char* letters;
  } cases[] = {
      {"ANS", false, false, false, false, false, "Ascqf"},
      {"ans", true, true, true, false, false, "aSCQf"},
      {"ASC", false, false, false, true, false, "ascqF"},
      {"ANS", false, false, false, false, true, "AscqF"},
  };
  for (const Case& c : cases) {
    SessionRecord.graphicsMode = c.graphics;
    SessionRecord.flagS = c.s;
    SessionRecord.flagC = c.c;
    SessionRecord.captureOn = c.q;
    SessionRecord.flagF = c.f;
    SessionRecord.forceFlagF = c.forceF;
    DrawStatusLine();
    EXPECT_EQ(RowText(1, 73, 77), c.letters) << c.graphics;
  }
}

// The values are chosen to reach the edges of their fields: 1234.5 bytes round to 1235, the
// download count needs more than 32 bits, the four-letter access group is cut to three, and the
// 17-character system password shows 15 stars. Shorter passwords show one star per character.
TEST_F(StatusLine, SecondRowPages) {
  SessionRecord.uploadBytes = 1234.5;
  SessionRecord.uploadFiles = 3;
  SessionRecord.downloadBytes = 98765432109.4;
  SessionRecord.downloadFiles = 12;
  SessionRecord.confAccessGroup = "ABCD";
  SessionRecord.securityLevel = 7;
  SessionRecord.pageLength = 24;
  SessionRecord.userPassword = "secret";
  NodeConfig.systemPassword = "abc";
  NodeConfig.systemPassword2 = "abcdefghijklmnopq";
  NodeConfig.newUserPassword = "nn";
  NodeConfig.vipPassword = "vvvv";
  const std::string loc = Pad("Dallas, TX", 30);
  const std::string heap = Pad("640k", 10);
  std::vector<PageCase> cases = {
      {1, {{1, " Location:"}, {11, loc}, {41, " Heap memory: "}, {55, heap}, {65, Pad("", 16)}}},
      {2,
       {{1, " Location:"},
        {11, loc},
        {41, " UL:"},
        {45, Pad("1235(3)", 16)},
        {61, " DL:"},
        {65, "98765432109(12) "}}},
      {4,
       {{1, " Location:"},
        {11, loc},
        {41, " ConfAxx: ["},
        {52, "ABC"},
        {55, "] Securitylevel: ["},
        {73, "  7"},
        {76, "]    "}}},
      {9, {{1, " Hidden: "}, {10, "No "}, {13, " Lines:"}, {20, " 24"}, {23, Pad("", 58)}}},
      {10,
       {{1, " Password:"}, {11, Pad("******", 30)}, {41, " Heap memory: "}, {55, heap}, {65, Pad("", 16)}}},
      {11, {{1, " System password:"}, {18, Pad("***", 15)}, {33, Pad("", 31)}, {64, heap}, {74, Pad("", 7)}}},
      {12,
       {{1, " System password:"},
        {18, std::string(15, '*')},
        {33, Pad("", 31)},
        {64, heap},
        {74, Pad("", 7)}}},
      {14,
       {{1, " Newuser password:"},
        {19, Pad("**", 15)},
        {34, " VIP password:"},
        {48, Pad("****", 15)},
        {63, " "},
        {64, heap},
        {74, Pad("", 7)}}},
      {16,
       {{1, " INCOMMING CALL!"}, {17, Pad("", 24)}, {41, " Heap memory: "}, {55, heap}, {65, Pad("", 16)}}},
  };
  // These page numbers share one fallback layout, with the location on the left and the heap
  // figure at column 64 without a label. 0 and 255 are the ends of the byte that holds the page.
  for (int other : {0, 5, 8, 13, 15, 17, 255}) {
    cases.push_back({other, {{1, " Location:"}, {11, loc}, {41, Pad("", 23)}, {64, heap}, {74, Pad("", 7)}}});
  }
  for (const PageCase& c : cases) {
    KitState.statusPage = static_cast<uint8_t>(c.page);
    DrawStatusLine();
    int covered = 0;
    for (const Span& s : c.spans) {
      EXPECT_EQ(RowText(2, s.from, s.from + int(s.text.size()) - 1), s.text) << "page " << c.page;
      covered += int(s.text.size());
    }
    // Guards the table itself: a page whose texts do not add up to 80 columns would leave part of
    // the row unchecked.
    EXPECT_EQ(covered, 80) << "page " << c.page;
    for (int col = 1; col <= 80; ++col) {
      // Page 16 highlights its 16-column message and leaves the rest of the row in the normal
      // colour.
      uint8_t want = (c.page == 16 && col <= 16) ? kHighlightAttr : kStatusAttr;
      EXPECT_EQ(CellAttr(col, 2), want) << "page " << c.page << " column " << col;
    }
  }
}

TEST_F(StatusLine, PageThreeShowsTheNextEventCutTo28) {
  KitState.statusPage = 3;
  DrawStatusLine();
  EXPECT_EQ(RowText(2, 41, 52), " Next event:");
  // Columns 53 to 80 hold 28 characters. The expected text comes from the same function the page
  // describes, cut to 28 and padded, so a short description must leave blanks behind it.
  EXPECT_EQ(RowText(2, 53, 80), Pad(DescribeNextEvent().Copy(1, 28).ToStd(), 28));
}

TEST_F(StatusLine, HeapFigureComesFromTheProbe) {
  // 25769803776 / 1024 = 25165824, so the byte count does not fit in 32 bits while the figure with
  // its k still fits the ten columns.
  SetFreeMemoryProbe([]() -> uint64_t { return 25769803776ull; });  // 24 GB
  DrawStatusLine();
  EXPECT_EQ(RowText(2, 55, 64), "25165824k ");
  // The probe is global state, so it is taken out again before another test draws the line.
  SetFreeMemoryProbe(nullptr);
}

// The whole 30-column name field is highlighted, padding included. Bit 7 of an attribute blinks
// only while blink mode is on, otherwise it selects a bright background, so drawing must switch
// the mode on.
TEST_F(StatusLine, PagedCallerNameBlinksInPlace) {
  SessionRecord.sysopPaged = true;
  VideoState.blinkMode = false;
  DrawStatusLine();
  EXPECT_EQ(RowText(1, 7, 36), Pad("Sam Spade", 30));
  for (int c = 1; c <= 80; ++c) {
    EXPECT_EQ(CellAttr(c, 1), (c >= 7 && c <= 36) ? kHighlightAttr : kStatusAttr) << c;
  }
  EXPECT_TRUE(VideoState.blinkMode);
}

// The highlight adds 8 to a background that is already 9, and the sum overflows a byte. The high
// bit is lost, so the result is 1Eh and no longer blinks.
TEST_F(StatusLine, AttributesUseOnlyTheLowEightBitsOfTheSums) {
  NodeConfig.statusColorA = 15;
  NodeConfig.statusColorB = 9;   // 15 + 144 = 9Fh
  NodeConfig.statusColorC = 14;  // 14 + 16 * 17 = 11Eh -> 1Eh
  SessionRecord.sysopPaged = true;
  DrawStatusLine();
  EXPECT_EQ(CellAttr(1, 1), 0x9F);
  EXPECT_EQ(CellAttr(7, 1), 0x1E);
}

TEST_F(StatusLine, LeavesWindowCursorAndColourAsTheyWere) {
  CrtGotoXY(5, 7);
  ConsoleState.textAttr = 0x4E;
  HideCursor();
  DrawStatusLine();
  EXPECT_EQ(Cursor(), (CursorPos{5, 7}));
  EXPECT_EQ(ConsoleState.textAttr, 0x4E);
  EXPECT_EQ(ConsoleState.windowTop, 3);
  EXPECT_EQ(ConsoleState.windowBottom, 25);
  EXPECT_FALSE(VideoState.cursorHidden);
  EXPECT_EQ(VideoState.cursorStart, 5);
  EXPECT_EQ(VideoState.cursorEnd, 6);
}

// Writing "keep" leaves the cursor at column 5 of row 1. The comparison of colour memory before
// and after shows that no cell was drawn, while the cursor still becomes visible.
TEST_F(StatusLine, HiddenStatusLineTouchesOnlyTheCursorShape) {
  SessionRecord.statusLineOn = false;
  CrtWindow(1, 1, 80, 25);
  CrtWrite("keep");
  HideCursor();
  VideoStateRecord before = VideoState;
  DrawStatusLine();
  EXPECT_EQ(std::memcmp(before.colourMemory, VideoState.colourMemory, sizeof before.colourMemory), 0);
  EXPECT_EQ(ConsoleState.windowTop, 1);
  EXPECT_EQ(Cursor(), (CursorPos{5, 1}));
  EXPECT_FALSE(VideoState.cursorHidden);
}

// a, b and c land on columns 77 to 79; d, e and f then overwrite each other on column 80, where f
// remains. The cursor stays there too, so a text that is too long cannot wrap or scroll.
TEST_F(StatusLine, WriteAttrTextPilesTheRestOnColumn80) {
  CrtWindow(1, 1, 80, 25);
  CrtGotoXY(77, 4);
  WriteAttrText(0x2F, "abcdef");
  EXPECT_EQ(RowText(4, 76, 80), " abcf");
  EXPECT_EQ(CellAttr(80, 4), 0x2F);
  EXPECT_EQ(CellChar(1, 5), ' ');  // nothing wrapped
  EXPECT_EQ(Cursor(), (CursorPos{80, 4}));
}

TEST_F(StatusLine, ClearStatusRowsBlanksBothRowsBlackOnBlack) {
  DrawStatusLine();
  // Switched off after drawing, so there are two filled rows to clear and the window is expected
  // to open up to row 1.
  SessionRecord.statusLineOn = false;
  ConsoleState.textAttr = 0x1A;
  ClearStatusRows();
  for (int c = 1; c <= 80; ++c) {
    EXPECT_EQ(CellChar(c, 1), ' ');
    EXPECT_EQ(CellAttr(c, 2), 0x00) << c;
  }
  EXPECT_EQ(ConsoleState.textAttr, 0x1A);
  EXPECT_EQ(ConsoleState.windowTop, 1);  // hidden status line: the full screen stays the window
}

// Caps lock is bit 40h, num lock 20h and scroll lock 10h. From FFh, clearing caps gives BFh,
// clearing the other two gives 8Fh, and setting num lock again gives AFh.
TEST_F(StatusLine, Controls) {
  VideoState.keyboardFlags = 0xFF;
  SetCapsLock(false);
  EXPECT_EQ(VideoState.keyboardFlags, 0xBF);
  SetNumLock(false);
  SetScrollLock(false);
  EXPECT_EQ(VideoState.keyboardFlags, 0x8F);  // the other bits stay
  SetNumLock(true);
  EXPECT_EQ(VideoState.keyboardFlags, 0xAF);
  SetBorderColour(4);
  EXPECT_EQ(VideoState.borderColour, 4);
  ScreenOff();
  EXPECT_FALSE(VideoState.refreshOn);
  ScreenOn();
  EXPECT_TRUE(VideoState.refreshOn);
  HideCursor();
  EXPECT_TRUE(VideoState.cursorHidden);
  ShowCursor();
  EXPECT_FALSE(VideoState.cursorHidden);
}

// The flag is a pointer to a member of the configuration record, so each row can name the one flag
// to set. The byte count is rows * 80 columns * 2 bytes per cell, for example 30 * 160 = 4800.
struct SaveCase {
  bool NodeConfigRecord::*flag;  // the mode flag set, nullptr for none
  int rows;                      // rows of the video mode
  int bytes;                     // bytes the save must cover
};

// Without a flag the size follows the rows of the current video mode. The largest save, 9600
// bytes, ends below offset 10000, where the cursor column and row are kept.
TEST_F(StatusLine, SaveScreenSizesByModeFlag) {
  const SaveCase cases[] = {
      {&NodeConfigRecord::screen25, 25, 4000},
      {&NodeConfigRecord::screen30, 30, 4800},
      {&NodeConfigRecord::screen34, 34, 5440},
      {&NodeConfigRecord::screen43, 43, 6880},
      {&NodeConfigRecord::screen50, 50, 8000},
      {&NodeConfigRecord::screen60, 60, 9600},
      {nullptr, 25, 4000},
      {nullptr, 60, 9600},
  };
  for (const SaveCase& c : cases) {
    ResetKitState();  // a fresh start, as a test gets
    // The reset also clears what the fixture had set, so the setup has to run again. It turns
    // screen25 on, which must be switched off or it would take precedence over the flag under
    // test.
    SetUp();
    NodeConfig.screen25 = false;
    if (c.flag) NodeConfig.*c.flag = true;
    VideoReset(c.rows);
    std::memset(VideoMemory(), 'X', kVideoMemoryBytes);
    CrtGotoXY(9, 4);
    SaveScreen();
    ASSERT_NE(StartupState.savedScreen, nullptr);
    EXPECT_EQ(StartupState.savedScreen[10000], 9);
    EXPECT_EQ(StartupState.savedScreen[10001], 4);
    std::memset(VideoMemory(), 'Y', kVideoMemoryBytes);
    CrtGotoXY(1, 1);
    RestoreScreen();
    EXPECT_EQ(StartupState.savedScreen, nullptr);
    const uint8_t* mem = VideoMemory();
    // The last byte inside the save has its old value back and the first byte after it keeps the
    // new one, which pins the size exactly.
    EXPECT_EQ(mem[c.bytes - 1], 'X') << c.bytes;
    EXPECT_EQ(mem[c.bytes], 'Y') << c.bytes;
    EXPECT_EQ(Cursor(), (CursorPos{9, 4}));
  }
}

TEST_F(StatusLine, SaveAndRestoreEdges) {
  // screen25 is still set by the fixture and comes first, so 4000 bytes are saved although 8000
  // were filled. Byte 3999 returns to X and byte 4000 stays Y.
  NodeConfig.screen50 = true;  // the first set flag wins
  std::memset(VideoMemory(), 'X', 8000);
  SaveScreen();
  SaveScreen();  // a second save replaces the first
  std::memset(VideoMemory(), 'Y', 8000);
  RestoreScreen();
  EXPECT_EQ(VideoMemory()[3999], 'X');
  EXPECT_EQ(VideoMemory()[4000], 'Y');
  RestoreScreen();  // nothing saved: nothing happens
  EXPECT_EQ(VideoMemory()[4000], 'Y');
  // The monochrome screen is saved from B000h.
  NodeConfig.monochromeScreen = true;
  VideoState.monoMemory[0] = 'M';
  SaveScreen();
  VideoState.monoMemory[0] = 'N';
  RestoreScreen();
  EXPECT_EQ(VideoState.monoMemory[0], 'M');
}

// A later flag overrides an earlier one here, while SaveScreen goes by the first: 25 and 50
// together give 50 rows. With 50 and 60 set, the result is 25 rows.
TEST_F(StatusLine, ApplyTextModeFollowsTheFlags) {
  struct Case {
    bool mono, s25, s50, s60;
    uint16_t segment;
    int rows;
  } cases[] = {
      {false, true, false, false, kColourSegment, 25}, {true, true, false, false, kMonoSegment, 25},
      {false, false, true, false, kColourSegment, 50}, {false, true, true, false, kColourSegment, 50},
      {false, false, true, true, kColourSegment, 25},  // the last switch wins
  };
  for (const Case& c : cases) {
    // Puts the mode back to 25 rows so that a case cannot pass on the rows left by the one before.
    VideoReset(25);
    NodeConfig.monochromeScreen = c.mono;
    NodeConfig.screen25 = c.s25;
    NodeConfig.screen50 = c.s50;
    NodeConfig.screen60 = c.s60;
    ConsoleState.startAttr = 0x1B;
    CrtWrite("junk");
    ApplyTextMode();
    EXPECT_EQ(VideoState.activeSegment, c.segment);
    EXPECT_EQ(VideoState.rows, c.rows);
    EXPECT_EQ(ConsoleState.textAttr, 0x1B);
    EXPECT_EQ(CellChar(1, 1), ' ');
  }
  // No flag at all still clears, in the line count in force.
  NodeConfig = {};
  // With the configuration emptied, the 50 rows can come only from this line count.
  KitState.screenLines = 50;
  CrtWrite("junk");
  ApplyTextMode();
  EXPECT_EQ(VideoState.rows, 50);
  EXPECT_EQ(CellChar(1, 1), ' ');
}

TEST_F(StatusLine, ResetLocalScreen) {
  CrtWrite("junk");
  ResetLocalScreen();
  EXPECT_EQ(RowText(1, 1, 6), " User:");
  EXPECT_EQ(ConsoleState.windowTop, 3);
  // The cursor position is relative to the window, so 1,1 is row 3 of the screen while the status
  // line is shown, and row 1 after it is switched off below.
  EXPECT_EQ(Cursor(), (CursorPos{1, 1}));
  EXPECT_EQ(RowText(3, 1, 4), "    ");
  SessionRecord.statusLineOn = false;
  ResetLocalScreen();
  EXPECT_EQ(RowText(1, 1, 6), "      ");
  EXPECT_EQ(ConsoleState.windowTop, 1);
  EXPECT_EQ(Cursor(), (CursorPos{1, 1}));
}

}  // namespace
