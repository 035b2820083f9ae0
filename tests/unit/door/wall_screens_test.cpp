// The wall screens as the caller's line receives them: the panel's outputs byte for byte, and the
// tag entry's alias rules and stored line, with the caller's keys arriving over a fake line.
#include "door/wall_screens.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "door/door.h"
#include "door/wall_files.h"
#include "kit/comm/ansi.h"
#include "kit/frame/records.h"
#include "kit/frame/startup.h"
#include "kit/frame/string_table.h"
#include "tests/unit/door/door_session.h"

namespace fs = std::filesystem;

namespace {

const std::string kF7 = "\xF7";
const std::string kLineEnd = "\n\r";  // the UART driver's line end: LF, then CR
const std::string kC1 = "\x1b[0;34;40m", kC3 = "\x1b[0;33;44m", kC4 = "\x1b[0;37;40m", kC5 = "\x1b[0;35;40m",
                  kC6 = "\x1b[0;36;40m", kC7 = "\x1b[0;32;40m", kC8 = "\x1b[0;33;40m", kC9 = "\x1b[0;37;40m",
                  kC10 = "\x1b[0;35;40m";

class WallScreens : public DoorSessionTest {
 protected:
  void SetUp() override {
    DoorSessionTest::SetUp();
    LoadWall();
  }
};

TEST_F(WallScreens, PanelBytesForTheDefaultScheme) {
  tagCount = 42;
  ShowPanel();
  const std::string dashes42(42, '-'), dashes30(30, '-');
  const std::string expected =
      " " + kC1 + "." + dashes42 + kF7 + " " + kF7 + dashes30 + "." + kLineEnd +            //
      " |  " + kC3 + "g" + kC4 + "RAFF0 " + kC3 + "w" + kC4 + "ALL!! " + kC3 + "v" + kC4 +  //
      "1.0 " + std::string(21, ' ') +                                                       //
      kC1 + "| |  " + kC3 + "t" + kC4 + "OTAL " + kC3 + "t" + kC4 + "AGS " + kC3 + "w" + kC4 +
      "RITTEN: " + kC5 + "  0042" + "  " + kC1 + "|" + kLineEnd +      //
      " `" + dashes42 + kF7 + " " + kF7 + dashes30 + "'" + kLineEnd +  //
      "  " + kC6 + "Write Your Tag. 58 Chrs Maximum. " + kC7 + "(" + kC8 + "Enter" + kC7 + ") " + kC6 +
      "Aborts." + kLineEnd +                                                          //
      "  " + kC9 + ">:" + std::string(60, ' ') + ":<" + kLineEnd + kC10 + kLineEnd +  //
      "\x1b[2A\x1b[5C";
  EXPECT_EQ(line_.TakeWritten(), expected);
}

TEST_F(WallScreens, HeaderClearsAndLettersTheName) {
  ShowHeader();
  std::string sent = line_.TakeWritten();
  EXPECT_EQ(sent.rfind("\x1b[2J\x1b[0;37;40m     " + kLineEnd, 0), 0u) << sent;
  // Four rows of lettering of 69, 69, 68 and 69 characters, then a blank row.
  size_t at = sent.find(kLineEnd) + kLineEnd.size();
  const size_t lengths[] = {69, 69, 68, 69};
  for (size_t length : lengths) {
    size_t end = sent.find(kLineEnd, at);
    std::string row = sent.substr(at, end - at);
    EXPECT_EQ(row.size(), length) << row;
    size_t indent = row.find_first_not_of(' ');
    EXPECT_TRUE(indent >= 13 && indent <= 16) << row;
    EXPECT_EQ(row.find_first_not_of(" /\\_-.'|"), std::string::npos) << row;
    at = end + kLineEnd.size();
  }
  EXPECT_EQ(sent.substr(at), " " + kLineEnd);
}

struct AliasCase {
  const char* userName;
  const char* typed;        // the caller's keys at the alias prompt (Return added)
  const char* storedAlias;  // in the wall line, padded to 16
  bool printedInTheField;   // the alias printed after the prompt
};

class AliasRules : public WallScreens, public ::testing::WithParamInterface<AliasCase> {};

TEST_P(AliasRules, StoredAndShownAlias) {
  const AliasCase& c = GetParam();
  SessionRecord.userName = c.userName;
  line_.Type(std::string("My tag\r") + c.typed + "\r47");
  TagEntry();
  std::string sent = line_.TakeWritten();
  // The field ends with the prompt's 29 blanks and the input colour; then comes what TagEntry prints.
  const std::string afterPrompt = std::string(29, ' ') + kC10 + kLineEnd + "\x1b[1A\x1b[39C";
  size_t at = sent.find(afterPrompt);
  ASSERT_NE(at, std::string::npos) << sent;
  std::string next = sent.substr(at + afterPrompt.size(), 40);
  std::string echoed = std::string(c.typed) + (c.printedInTheField ? std::string(c.userName) : "");
  EXPECT_EQ(next.rfind(echoed + "\x1b[59C", 0), 0u) << next;
  std::string wall = ReadFileBytes(dir().File("graffo.dat"));
  std::string alias = std::string(c.storedAlias) + std::string(16 - std::string(c.storedAlias).size(), ' ');
  EXPECT_NE(wall.find("  @X01My tag" + std::string(52, ' ') + " @X07" + alias + "\r\n1\r\n"),
            std::string::npos)
      << wall;
}

INSTANTIATE_TEST_SUITE_P(
    Table, AliasRules,
    ::testing::Values(AliasCase{"Sysop Sam", "", "Sysop Sam", true},           // Return keeps the handle
                      AliasCase{"Sysop Sam", "Sysop Sam", "Sysop Sam", true},  // typed equal: printed again
                      AliasCase{"Sysop Sam", "Ace", "Ace", false},             // another alias
                      AliasCase{"A Very Long Handle Of Thirty", "", "A Very Long Hand", false}));

TEST_F(WallScreens, TypedControlCharactersAreNotStored) {
  line_.Type(
      "a\x01"
      "b\x1f"
      "c\r\r17");
  TagEntry();
  std::string wall = ReadFileBytes(dir().File("graffo.dat"));
  EXPECT_NE(wall.find("  @X04abc" + std::string(55, ' ') + " @X07Sysop Sam"), std::string::npos) << wall;
}

// The colour menu in the menu's colours, then each pick shown by its name in its colour; a key
// outside the menu picks white.
TEST_F(WallScreens, ColourMenuAndThePicksShown) {
  line_.Type("My tag\r\r39");
  TagEntry();
  const std::string sent = line_.TakeWritten();
  const std::string menu = "\x1b[0;31;40m1: RED" + kLineEnd + "\x1b[0;32;40m2: GREEN" + kLineEnd +
                           "\x1b[0;33;40m3: YELLOW" + kLineEnd + "\x1b[0;34;40m4: BLUE" + kLineEnd +
                           "\x1b[0;35;40m5: MAGENTA" + kLineEnd + "\x1b[0;36;40m6: CYAN" + kLineEnd +
                           "\x1b[0;37;40m7: WHITE" + kLineEnd;
  EXPECT_NE(sent.find(menu), std::string::npos) << sent;
  EXPECT_NE(sent.find(">: \x1b[0;33;40mYellow\x1b[0;37;40m" + kLineEnd), std::string::npos) << sent;
  EXPECT_NE(sent.find(">: \x1b[0;37;40mWhite" + kLineEnd), std::string::npos) << sent;
  std::string wall = ReadFileBytes(dir().File("graffo.dat"));
  EXPECT_NE(wall.find("  @X06My tag" + std::string(52, ' ') + " @X07Sysop Sam"), std::string::npos) << wall;
}

// A colour code typed at the very end of the tag field would take the separator blank and the
// "@" of the handle's colour code as its digits; it is blanked, a whole one is kept.
TEST_F(WallScreens, ColourCodeCutByTheEndOfTheTagFieldIsBlanked) {
  struct Case {
    std::string tag, storedField;
  } cases[] = {
      {std::string(56, 'q') + "@X", std::string(56, 'q') + "  "},
      {std::string(55, 'q') + "@x0", std::string(55, 'q') + "   "},
      {std::string(54, 'q') + "@X0E", std::string(54, 'q') + "@X0E"},
      {std::string(57, 'q') + "@", std::string(57, 'q') + "@"},
      {"short @X", "short @X" + std::string(50, ' ')},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir().File("graffo.dat"));
    LoadWall();
    line_.Type(c.tag + "\r\r47");
    TagEntry();
    line_.TakeWritten();
    std::string wall = ReadFileBytes(dir().File("graffo.dat"));
    EXPECT_NE(wall.find("  @X01" + c.storedField + " @X07Sysop Sam"), std::string::npos) << c.tag << "\n"
                                                                                         << wall;
  }
}

}  // namespace
