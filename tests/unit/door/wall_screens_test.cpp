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

// Every key of the colour menu and one outside it, at both prompts. Row i picks the tag colour and
// row i + 1 the handle colour, so every key is tried at each prompt with a different one at the other.
TEST_F(WallScreens, EveryColourKeyForTheTagAndTheHandle) {
  struct Key {
    char key;
    const char* code;  // stored in the wall line
    const char* name;  // shown after the prompt, as the caller reads it
  } keys[] = {
      {'1', "@X04", "Red"},     {'2', "@X02", "Green"}, {'3', "@X06", "Yellow"}, {'4', "@X01", "Blue"},
      {'5', "@X05", "Magenta"}, {'6', "@X03", "Cyan"},  {'7', "@X07", "White"},  {'x', "@X07", "White"},
  };
  const int n = static_cast<int>(sizeof keys / sizeof keys[0]);
  for (int i = 0; i < n; ++i) {
    const Key& tag = keys[i];
    const Key& handle = keys[(i + 1) % n];
    SCOPED_TRACE(std::string("tag key ") + tag.key + ", handle key " + handle.key);
    std::filesystem::remove(dir().File("graffo.dat"));
    LoadWall();
    line_.Type(std::string("Colours\r\r") + tag.key + handle.key);
    TagEntry();
    const std::string sent = line_.TakeWritten();
    const size_t tagPrompt = sent.find("Choose Tag Color ");
    const size_t handlePrompt = sent.find("Choose Handle Color ");
    ASSERT_NE(tagPrompt, std::string::npos) << sent;
    ASSERT_NE(handlePrompt, std::string::npos) << sent;
    const std::string shownForTag = sent.substr(tagPrompt, handlePrompt - tagPrompt);
    const std::string shownForHandle = sent.substr(handlePrompt);
    EXPECT_NE(shownForTag.find(tag.name), std::string::npos) << shownForTag;
    EXPECT_NE(shownForHandle.find(handle.name), std::string::npos) << shownForHandle;
    const std::string wall = ReadFileBytes(dir().File("graffo.dat"));
    EXPECT_NE(wall.find(std::string("  ") + tag.code + "Colours" + std::string(51, ' ') + " " + handle.code +
                        "Sysop Sam" + std::string(7, ' ') + "\r\n"),
              std::string::npos)
        << wall;
  }
}

}  // namespace
