// Conference look-ups: the fixed columns and the word rules of CONFCFG, the group file positions,
// the highest file area, which node number each look-up uses, and which failures stop the program.
#include "kit/frame/conference.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kit/frame/records.h"
#include "kit/output/translate.h"
#include "platform/dos/dos.h"
#include "tests/support/support.h"

namespace {

class ConferenceTest : public TempDirTest {
 protected:
  void SetUp() override {
    StartupState.cmdNodeNumber = 7;
    SessionRecord.nodeNumber = 7;
    SessionRecord.confAccessGroup = "GRP";
    SessionRecord.graphicsMode = "ASC";
    NodeConfig.systemDir = Str(dir().path() + "/");  // CONFCFG's name follows without a separator
    NodeConfig.confInfoDir = Str(dir().path());
  }
  void Write(const std::string& name, const std::string& bytes) { WriteFileBytes(dir().File(name), bytes); }
  // A conference line in the fixed columns: number in 14-16, name from 20, then the directory.
  static std::string Line(const std::string& number3, const std::string& name, const std::string& path) {
    return "CONFERENCE   " + number3 + "   " + name + " " + path + "\r\n";
  }
};

TEST_F(ConferenceTest, NameAndPathFromTheConfiguration) {
  Write("CONFCFG.7", "; conferences of node 7\r\n" + Line("  7", "Main_Board", "C:\\BBS\\MAIN") +
                         Line("7  ", "Left_Aligned", "C:\\BBS\\LEFT") +
                         Line(" 12", "A_very_long_conference_name", "D:\\LONG") +
                         Line(" 13", "Thirteen", "D:\\T") + "\r\n" + Line("  9", "Hidden", "C:\\HID"));
  struct Case {
    uint8_t conference;
    const char* name;
    const char* path;
  } cases[] = {
      {7, "Main Board", "C:\\BBS\\MAIN"},
      {12, "A very long conferen", "D:\\LONG"},  // at most 20 characters of name
      {9, "", ""},                               // behind the empty line
      {4, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConfName(c.conference), c.name) << int(c.conference);
    EXPECT_EQ(ConfPath(c.conference), c.path) << int(c.conference);
  }
  // A left-aligned number reads as 0 in the columns, while word 2 still matches as text.
  Write("CONFCFG.7", Line("7  ", "Left_Aligned", "C:\\BBS\\LEFT") + Line(" 01", "Zero_One", "C:\\Z"));
  EXPECT_EQ(ConfName(7), "");
  EXPECT_EQ(ConfPath(7), "C:\\BBS\\LEFT");
  EXPECT_EQ(ConfName(1), "Zero One");
  EXPECT_EQ(ConfPath(1), "");  // "01" is not "1"
  // A comment as the last line is skipped like any other: its word 2 names no conference.
  Write("CONFCFG.7", Line("  2", "Two", "C:\\TWO") + "; 5 old C:\\OLD");
  EXPECT_EQ(ConfPath(5), "");
  EXPECT_EQ(ConfPath(2), "C:\\TWO");
}

TEST_F(ConferenceTest, NodeNumbersOfTheFileNames) {
  // The name comes from the drop file's node, the directory from the command line's.
  SessionRecord.nodeNumber = 3;
  Write("CONFCFG.3", Line("  5", "From_Drop_File", "C:\\THREE"));
  Write("CONFCFG.7", Line("  5", "From_Command_Line", dir().File("seven")));
  std::filesystem::create_directory(dir().File("seven"));
  Write("seven/CONFDATA.7", "CONF_FILEPATH 4\r\n");
  EXPECT_EQ(ConfName(5), "From Drop File");
  EXPECT_EQ(ConfPath(5), Str(dir().File("seven")));
  EXPECT_EQ(ConfLastFileArea(5), 4);
}

TEST_F(ConferenceTest, HighestFileArea) {
  std::filesystem::create_directory(dir().File("main"));
  Write("CONFCFG.7", Line("  2", "Two", dir().File("main")));
  Write("main/CONFDATA.7",
        "; CONF_FILEPATH 40\r\nCONF_FILEPATH 3 C:\\F3\r\nCONF_NAME x\r\n  conf_filepath 12\r\n"
        "CONF_FILEPATH 7\r\n\r\nCONF_FILEPATH abc\r\n");
  EXPECT_EQ(ConfLastFileArea(2), 12);
}

TEST_F(ConferenceTest, PositionInTheGroupFile) {
  Write("GRP.NFO",
        "Group of three\r\nCONFERENCE 0\r\nconference 3 x\r\nCONFERENCE 5\r\n\r\nCONFERENCE 8\r\n");
  struct Case {
    uint8_t conference;
    int16_t position;
  } cases[] = {{5, 2}, {3, 1}, {4, -1}, {0, 0}, {8, -1}};
  for (const Case& c : cases) EXPECT_EQ(ConfPosition(c.conference), c.position) << int(c.conference);
}

TEST_F(ConferenceTest, MissingFiles) {
  EXPECT_EQ(ConfPath(1), "");  // the only look-up that does not stop
  EXPECT_EXIT(ConfName(1), ::testing::ExitedWithCode(kDosFileNotFound), "");
  EXPECT_EXIT(ConfPosition(1), ::testing::ExitedWithCode(kDosFileNotFound), "");
  EXPECT_EXIT(ConfLastFileArea(1), ::testing::ExitedWithCode(kDosFileNotFound), "");
  // A conference without a directory leaves "\CONFDATA.7", which does not open either.
  Write("CONFCFG.7", Line("  2", "Two", "C:\\TWO"));
  EXPECT_EXIT(ConfLastFileArea(9), ::testing::ExitedWithCode(kDosFileNotFound), "");
}

TEST_F(ConferenceTest, ConferenceMacros) {
  std::filesystem::create_directory(dir().File("main"));
  Write("CONFCFG.7", Line("  5", "Main_Board", dir().File("main")));
  Write("main/CONFDATA.7", "CONF_FILEPATH 9\r\n");
  Write("GRP.NFO", "CONFERENCE 1\r\nCONFERENCE 5\r\n");
  SessionRecord.confNumber = 0x205;  // the look-ups get the low byte
  auto text = [](const char* s) {
    TranslatedText t = TranslateText(s, true);
    return t.piece[0].ToStd();
  };
  EXPECT_EQ(text("@CONFNAME@|@CONFNUM@|@LASTDIR@"), "Main Board|517|9");
  NodeConfig.confNumbersFromNfo = true;
  EXPECT_EQ(text("@CONFNUM@"), "2");
}

}  // namespace
