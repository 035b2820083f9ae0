// The translator's scan loop: colour codes by both tables, clear-screen, plain mode, Ctrl-A in
// the capture pass, and how output is spread over the three pieces.
#include <gtest/gtest.h>

#include <string>

#include "kit/frame/records.h"
#include "kit/output/translate.h"

namespace {

std::string Joined(const TranslatedText& t) {
  return t.piece[0].ToStd() + t.piece[1].ToStd() + t.piece[2].ToStd();
}

class ColourCodes : public ::testing::Test {
 protected:
  void SetUp() override {
    SessionRecord.graphicsMode = "ANS";
    SessionRecord.userName = "JOHN";
  }
};

TEST_F(ColourCodes, TranslateBothTablesAndPlainMode) {
  struct Case {
    const char* mode;
    const char* text;
    std::string expected;
  } cases[] = {
      {"ANS", "@X07", "\x1b[0;37;40m"},
      {"ANS", "@X1F", "\x1b[1;37;44m"},
      {"ANS", "@X8E", "\x1b[1;33;40;5m"},
      {"ANS", "@X00", "\x1b[0;30;40m"},
      {"ANS", "@X4C", "\x1b[1;31;41m"},
      {"ANS", "@XF6", "\x1b[0;33;47;5m"},
      // lower-case x is accepted; the background digit is upper-cased, the foreground is not
      {"ANS", "@x1f", "\x1b[1;30;44m"},
      {"ANS", "@xab", "\x1b[1;30;42;5m"},
      // characters outside the tables: light grey background, bold dark grey foreground
      {"ANS", "@XG7", "\x1b[0;37;47m"},
      {"ANS", "@X7Z", "\x1b[1;30;47m"},
      // a code cut short by the end of the text: the missing digits count as outside the tables
      {"ANS", "ab@X", "ab\x1b[1;30;47m"},
      {"ANS", "ab@X1", "ab\x1b[1;30;44m"},
      // every code sends its whole sequence, also twice in a row
      {"ANS", "@X07@X07", "\x1b[0;37;40m\x1b[0;37;40m"},
      {"ans", "@X1F", "\x1b[1;37;44m"},
      {"ASC", "a@X1Fb", "ab"},
      {"ASC", "@x1fz", "z"},
      {"", "a@X07b", "ab"},
      {"ANS", "@CLS@", "\x1b[2J"},
      {"ANS", "x@cls@y", "x\x1b[2Jy"},
      {"ASC", "@ClS@", "\f"},
      // escape sequences and characters 128-255 pass through in both modes
      {"ASC", "\x1b[5mA\x80\xff", "\x1b[5mA\x80\xff"},
      {"ANS", "\x1b[5mA\x80\xff", "\x1b[5mA\x80\xff"},
      {"ANS", "@", "@"},
      {"ANS", "@@", "@@"},
      {"ANS", "a@b", "a@b"},
  };
  for (const Case& c : cases) {
    SessionRecord.graphicsMode = c.mode;
    EXPECT_EQ(Joined(TranslateText(c.text, true)), c.expected) << c.mode << " " << c.text;
    EXPECT_EQ(Joined(TranslateText(c.text, false)), c.expected) << "capture pass: " << c.text;
  }
}

TEST_F(ColourCodes, ClearScreenSetsTheLineCounter) {
  for (const char* mode : {"ANS", "ASC"}) {
    SessionRecord.graphicsMode = mode;
    KitState.lineCounter = 17;
    TranslateText("@cls@", false);
    EXPECT_EQ(KitState.lineCounter, 1) << mode;
  }
}

TEST_F(ColourCodes, CtrlAInTheCapturePassAddsNothing) {
  EXPECT_EQ(Joined(TranslateText("a\x01"
                                 "b",
                                 false)),
            "ab");
}

TEST_F(ColourCodes, PlainCharactersFillPiecesTo254) {
  TranslatedText t = TranslateText(Str::Repeat('a', 255), true);
  EXPECT_EQ(t.piece[0].Length(), 254);
  EXPECT_EQ(t.piece[1].Length(), 1);
  EXPECT_EQ(t.piece[2].Length(), 0);
}

TEST_F(ColourCodes, PieceSwitchRulesPerKindOfAddition) {
  // "@X07" adds 10 characters and moves on at 254; a 10-character macro text moves on at 255.
  struct Case {
    int prefix;
    const char* tail;
    int piece1;  // length of piece 1 afterwards
  } cases[] = {
      {243, "@X07", 253},       {244, "@X07", 244},       {250, "@X07", 250},
      {244, "@USERNAME@", 254}, {245, "@USERNAME@", 245},
  };
  SessionRecord.userName = "ABCDEFGHIJ";
  for (const Case& c : cases) {
    Str text = Str::Repeat('a', c.prefix) + c.tail;
    TranslatedText t = TranslateText(text, true);
    EXPECT_EQ(t.piece[0].Length(), c.piece1) << c.prefix << c.tail;
    EXPECT_EQ(t.piece[0].Length() + t.piece[1].Length(), c.prefix + 10) << "nothing lost";
  }
}

TEST_F(ColourCodes, PieceThreeIsCutAt255) {
  SessionRecord.userName = Str::Repeat('n', 30);
  Str text;
  for (int i = 0; i < 25; ++i) text += "@USERNAME@";
  TranslatedText t = TranslateText(text, true);
  // Eight 30-character names per piece; the 25th fits only in part.
  EXPECT_EQ(t.piece[0].Length(), 240);
  EXPECT_EQ(t.piece[1].Length(), 240);
  EXPECT_EQ(t.piece[2].Length(), 255);
}

TEST_F(ColourCodes, ColourSequenceMovesOnFromPieceTwo) {
  // Piece 1 holds plain text, a macro text fills piece 2 to 250: the sequence goes to piece 3.
  SessionRecord.userName = Str::Repeat('n', 250);
  Str text = Str::Repeat('a', 240) + "@NAME@" + "@X07";
  TranslatedText t = TranslateText(text, true);
  EXPECT_EQ(t.piece[0].Length(), 240);
  EXPECT_EQ(t.piece[1].Length(), 250);
  EXPECT_EQ(t.piece[2].ToStd(), "\x1b[0;37;40m");
}

TEST_F(ColourCodes, AnAdditionSkipsAPieceItWouldOverflow) {
  // A 255-character macro text does not fit an empty piece 2 either (255 or more moves on).
  SessionRecord.userName = Str::Repeat('n', 255);
  TranslatedText t = TranslateText("a@NAME@", true);
  EXPECT_EQ(t.piece[0].ToStd(), "a");
  EXPECT_EQ(t.piece[1].Length(), 0);
  EXPECT_EQ(t.piece[2].Length(), 255);
}

}  // namespace
