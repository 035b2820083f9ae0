// Display files: which file a name resolves to, how lines, line feeds, Ctrl-Z and pieces come out,
// the page pause with its stop answer, fileDisplayOff, and the raw display.
#include "kit/output/display.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "tests/unit/output/output_fixture.h"

namespace {

class DisplayTest : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    ConnectCaller();
    SessionRecord.userName = "JOHN";
    SessionRecord.confAccessGroup = "A01";
  }
  Str Name(const std::string& base) const { return Str(dir().File(base)); }
  void Write(const std::string& base, const std::string& bytes) { WriteFileBytes(dir().File(base), bytes); }
};

TEST_F(DisplayTest, NameResolution) {
  struct Case {
    std::initializer_list<const char*> files;  // each holds its own name as text
    const char* mode;
    const char* name;
    bool raw;
    const char* shown;  // nullptr: nothing opens
  } cases[] = {
      {{"NEWS.PCB", "NEWS.ANS"}, "ANS", "NEWS", false, "NEWS.PCB"},
      {{"NEWS.ANS", "NEWS.ASC"}, "ANS", "NEWS", false, "NEWS.ANS"},
      {{"NEWS.ANS", "NEWS.ASC"}, "ASC", "NEWS", false, "NEWS.ASC"},
      {{"NEWS.ASC"}, "ANS", "NEWS", false, nullptr},
      {{"NEWS.TXT"}, "ANS", "NEWS.TXT", false, "NEWS.TXT"},
      {{"NEWSALL.ANS", "NEWSA01.ANS"}, "ANS", "NEWSALL", false, "NEWSA01.ANS"},
      {{"NEWSALL.ANS", "NEWSA01.ASC"}, "ANS", "NEWSALL", false, nullptr},  // NEWSA01.ANS is missing
      {{"NEWSALL.ANS"}, "ANS", "NEWSALL", false, "NEWSALL.ANS"},
      {{"NEWSALL.ANS", "NEWSA01.PCB"}, "ANS", "newsall", false, "NEWSA01.PCB"},
      {{"NEWSALL.ANS", "NEWSA01.ANS"}, "ANS", "NEWSALL.ANS", false, "NEWSALL.ANS"},
      {{"X.ALL", "X.A01", "X.A01.PCB"}, "ANS", "X.ALL", false, "X.A01"},  // the whole name counts
      {{"AL.ANS"}, "ANS", "AL", false, "AL.ANS"},
      {{"NEWSALL.ANS", "NEWSA01.ANS"}, "ANS", "NEWSALL", true, "NEWSALL.ANS"},
      {{"NEWSA01.ANS"}, "ANS", "NEWSALL", true, "NEWSA01.ANS"},
      {{"NEWSA01.ASC"}, "ANS", "NEWSALL", true, nullptr},
  };
  for (const Case& c : cases) {
    TempDir tree;
    for (const char* f : c.files) WriteFileBytes(tree.File(f), f);
    SessionRecord.graphicsMode = c.mode;
    const Str name(tree.File(c.name));
    const bool opened = c.raw ? DisplayFileRaw(name) : DisplayFile(name);
    const std::string expected = c.shown ? std::string(c.shown) + (c.raw ? "\r\n" : "") : "";
    EXPECT_EQ(opened, c.shown != nullptr) << c.name;
    EXPECT_EQ(line_.TakeWritten(), expected) << c.name << (c.raw ? " raw" : "");
  }
}

TEST_F(DisplayTest, LinesAndPieces) {
  const std::string a254(254, 'a');
  struct Case {
    std::string content;
    std::string sent;
  } cases[] = {
      {"abc", "abc"},  // no line end after the last line
      {"abc\r\ndef", "abc\r\ndef"},
      {"abc\r\n", "abc\r\n"},
      {"abc\r\n\r\ndef", "abc\r\n\r\ndef"},  // an empty line in the middle shows
      {"\r\nabc", "abc"},                    // an empty first line does not
      {"a\rb", "a\r\nb"},                    // CR alone ends a line
      {"a\nb\nc", "abc"},                    // LF alone does not
      {"ab\x1a\r\ncd", "ab"},                // Ctrl-Z ends the file
      {"@X1Fhi @USERNAME@", "\x1b[1;37;44mhi JOHN"},
      {a254 + "@X07", a254 + "@X07"},          // a code cut by the 255-character piece boundary stays text
      {"@X1\x1b[0m", "\x1b[1;30;44m\x1b[0m"},  // the ESC begins a piece of its own
      {std::string(600, 'z'), std::string(600, 'z')},
  };
  for (const Case& c : cases) {
    Write("T.ANS", c.content);
    EXPECT_TRUE(DisplayFile(Name("T.ANS")));
    EXPECT_EQ(line_.TakeWritten(), c.sent) << c.content.substr(0, 20);
  }
}

TEST_F(DisplayTest, StopAnswerEndsTheDisplayAfterTheCurrentLine) {
  std::string content;
  for (int i = 1; i <= 30; ++i) content += "L" + std::to_string(100 + i) + "\r\n";
  Write("LONG.ASC", content);
  SessionRecord.pageLength = 10;
  KitState.pagePauseOn = true;
  Type("\rN\r");  // go on at the first prompt, stop at the second
  EXPECT_TRUE(DisplayFile(Name("LONG.ASC")));
  const std::string sent = line_.TakeWritten();
  EXPECT_NE(sent.find("L119"), std::string::npos);
  EXPECT_EQ(sent.find("L120"), std::string::npos);
  EXPECT_EQ(KeyboardBuffer.count, 0);
  EXPECT_FALSE(KitState.displayAborted);
  EXPECT_TRUE(KitState.pagePauseOn);
}

TEST_F(DisplayTest, NonStopLastsUntilTheEndOfTheFile) {
  std::string content;
  for (int i = 1; i <= 30; ++i) content += "line\r\n";
  Write("LONG.ASC", content);
  SessionRecord.pageLength = 10;
  KitState.pagePauseOn = true;
  Type("NS\r");
  EXPECT_TRUE(DisplayFile(Name("LONG.ASC")));
  EXPECT_EQ(KeyboardBuffer.count, 0);
  EXPECT_TRUE(KitState.pagePauseOn);
  EXPECT_EQ(KitState.lineCounter, 1);
}

TEST_F(DisplayTest, MissingFileOrDisplayOff) {
  KitState.pagePauseOn = false;
  KitState.lineCounter = 7;
  EXPECT_FALSE(DisplayFile(Name("NONE")));
  EXPECT_TRUE(KitState.pagePauseOn);
  EXPECT_EQ(KitState.lineCounter, 1);

  Write("ON.ANS", "text\r\nmore");
  KitState.fileDisplayOff = true;
  EXPECT_TRUE(DisplayFile(Name("ON.ANS")));
  EXPECT_TRUE(DisplayFileRaw(Name("ON.ANS")));
  EXPECT_EQ(line_.TakeWritten(), "");
}

TEST_F(DisplayTest, RawDisplaySendsLinesUntranslatedWithoutPauses) {
  Write("RAW.ANS", "@X1Fa\r\nb\nc\r\n" + std::string(300, 'x') + "\r\nlast");
  SessionRecord.pageLength = 1;
  KitState.pagePauseOn = false;
  Type("N\r");
  EXPECT_TRUE(DisplayFileRaw(Name("RAW.ANS")));
  EXPECT_EQ(line_.TakeWritten(), "@X1Fa\r\nb\nc\r\n" + std::string(255, 'x') + "\r\nlast\r\n");
  EXPECT_EQ(KeyboardBuffer.count, 2);  // no prompt
  EXPECT_TRUE(KitState.pagePauseOn);
}

}  // namespace
