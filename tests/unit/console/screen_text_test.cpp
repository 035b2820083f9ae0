// The local screen as text (closing lines, the headless dump) and the snapshot frame's checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/console/none.h"
#include "host/console/protocol.h"
#include "host/cp437_utf8.h"
#include "platform/dos/dos.h"
#include "platform/video/video.h"
#include "tests/support/support.h"

namespace {

// A screen of cells from text rows, light grey on black.
std::vector<uint8_t> Cells(const std::vector<std::string>& rows) {
  // Each cell takes two bytes, character then attribute, row after row. With 80 columns, x = 2 in
  // row y = 1 has its character at (80 + 2) * 2 = 164 and its attribute at 165.
  std::vector<uint8_t> cells(rows.size() * kScreenColumns * 2, 0);
  for (size_t y = 0; y < rows.size(); ++y)
    for (int x = 0; x < kScreenColumns; ++x) {
      // Short rows are filled up with blanks, and text past the last column is dropped.
      char c = x < static_cast<int>(rows[y].size()) ? rows[y][x] : ' ';
      cells[(y * kScreenColumns + x) * 2] = static_cast<uint8_t>(c);
      cells[(y * kScreenColumns + x) * 2 + 1] = 0x07;
    }
  return cells;
}

TEST(ScreenText, ClosingLines) {
  // Blank rows above the first text and below the last are left out, while those in between stay
  // as empty lines. Trailing blanks go, indentation stays, and a blank screen gives an empty
  // string.
  struct Case {
    std::vector<std::string> rows;
    std::string closing;
  } cases[] = {
      {{"", "", "", "", ""}, ""},
      {{"", "Thanks for calling.", "", "Bye", ""}, "Thanks for calling.\n\nBye\n"},
      {{"top", "", "", "", "bottom"}, "top\n\n\n\nbottom\n"},
      {{"", "", "  indented   ", "", ""}, "  indented\n"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> cells = Cells(c.rows);
    EXPECT_EQ(ClosingLinesUtf8(cells.data(), static_cast<int>(c.rows.size())), c.closing);
  }
}

TEST(ScreenText, GlyphsAsUtf8WithoutControls) {
  std::vector<uint8_t> cells = Cells({"ab"});
  const uint8_t row[] = {0xC9, 0xCD, 0x01, 0x00, 0x1B, 0x0D, 0x82, 0xFF, 'x'};
  // Only the character bytes are replaced; the attributes stay at 07h.
  for (size_t i = 0; i < sizeof row; ++i) cells[i * 2] = row[i];
  // NUL shows as a blank; ESC and CR are the code page's arrow and note glyphs, FFh the no-break space.
  EXPECT_EQ(ScreenRowUtf8(cells.data(), 0), "\u2554\u2550\u263a \u2190\u266a\u00e9\u00a0x");
  EXPECT_EQ(UnicodeToCp437(U'\u2554'), 0xC9);
  EXPECT_EQ(UnicodeToCp437(U'A'), 'A');
  // The euro sign has no place in code page 437, hence -1.
  EXPECT_EQ(UnicodeToCp437(U'\u20ac'), -1);
}

TEST(ScreenText, DumpWritesEveryRow) {
  TempDir dir;
  VideoReset(25);
  CrtGotoXY(1, 2);
  CrtWrite("Tag wall");
  std::string error;
  ASSERT_TRUE(DumpScreenText(dir.File("screen.txt"), &error)) << error;
  std::string text = ReadFileBytes(dir.File("screen.txt"));
  // All 25 rows are written, blank ones too: one newline for row 1, the text with its newline,
  // then 23 more.
  EXPECT_EQ(text, "\nTag wall\n" + std::string(23, '\n'));
  EXPECT_FALSE(DumpScreenText(dir.File("missing/screen.txt"), &error));
  EXPECT_NE(error.find("missing"), std::string::npos);
}

TEST(ScreenTextDeathTest, HeadlessConsoleDumpsTheScreenAtExit) {
  TempDir dir;
  std::string path = dir.File("dump.txt");
  // The statement runs in a child process, so the environment variable and the exit do not touch
  // this one. The dump file is what brings the screen back.
  EXPECT_EXIT(
      {
        setenv("DOOR_CONSOLE_DUMP", path.c_str(), 1);
        VideoReset(25);
        CrtWrite("\xfe Sysop exit.");
        StartNoConsole(nullptr);
        DosExit(100);
      },
      ::testing::ExitedWithCode(100), "");
  // The square takes three bytes in UTF-8, the text twelve and the newline one, which makes 16.
  EXPECT_EQ(ReadFileBytes(path).substr(0, 16), "\u25a0 Sysop exit.\n");
}

TEST(SnapshotFrame, RoundTripAndMalformedPayloads) {
  VideoReset(50);
  CrtWrite("fifty");
  ScreenImage image;
  CaptureScreenImage(&image);
  std::string frame;
  AppendSnapshotFrame(frame, image);
  uint8_t type;
  std::string payload;
  std::string partial = frame.substr(0, 100);
  // TakeFrame answers 0 while the frame is incomplete, 1 once it has taken a whole one out of the
  // buffer, and -1 for one it refuses.
  EXPECT_EQ(TakeFrame(partial, &type, &payload), 0);
  ASSERT_EQ(TakeFrame(frame, &type, &payload), 1);
  EXPECT_TRUE(frame.empty());
  ScreenImage back;
  ASSERT_TRUE(DecodeSnapshot(reinterpret_cast<const uint8_t*>(payload.data()),
                             static_cast<int>(payload.size()), &back));
  EXPECT_TRUE(SameScreenImage(image, back));

  // Payload byte 0 holds the columns and byte 1 the rows. A count of 25 is valid by itself but
  // does not fit the cells of a 50-row screen.
  struct Bad {
    const char* why;
    int offset;  // byte of the payload to change, -1 to cut the payload short
    uint8_t value;
  } bad[] = {{"columns other than 80", 0, 40},
             {"no rows", 1, 0},
             {"more rows than 60", 1, 61},
             {"rows disagree with the cell bytes", 1, 25},
             {"cut short", -1, 0}};
  for (const Bad& b : bad) {
    // Each case starts from a fresh copy of the good payload, so its single change is what gets it
    // refused.
    std::string p = payload;
    if (b.offset < 0)
      p.resize(p.size() - 1);
    else
      p[b.offset] = static_cast<char>(b.value);
    EXPECT_FALSE(
        DecodeSnapshot(reinterpret_cast<const uint8_t*>(p.data()), static_cast<int>(p.size()), &back))
        << b.why;
  }
  // These three bytes alone must be refused at once, not answered with 0 as a frame still to be
  // completed.
  std::string huge("S\xff\xff", 3);
  EXPECT_EQ(TakeFrame(huge, &type, &payload), -1);
}

}  // namespace
