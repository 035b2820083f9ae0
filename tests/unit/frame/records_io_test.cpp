// Reading CONFIG.<node> and the drop files: fields at their offsets, the alternative drop file and
// its date-and-time rule, short files that stop with error 100, and length bytes past their slot.
#include "kit/frame/records_io.h"

#include <gtest/gtest.h>

#include "kit/frame/record_layout.h"
#include "kit/frame/records.h"
#include "platform/video/video.h"
#include "tests/support/support.h"
#include "tests/unit/frame/node_seven_fixture.h"
#include "tools/bbsfiles/bbsfiles.h"

namespace {

// Decodes a node's configuration and drop files into the global NodeConfig and SessionRecord and
// compares the fields. The file tests write into the temporary folder, then call ReadNodeConfig
// before ReadDropFile, because the configuration's useAltDropFile setting decides which drop file
// is taken. The clamping test bypasses the files and hands raw bytes to DecodeRecord, and the path
// test only joins strings.
class RecordsIoTest : public NodeSevenTest {
 protected:
  // Puts a dataDir line naming the temporary folder ahead of the test's own settings. A failed
  // ASSERT_TRUE returns from this helper only, so the calling test is marked failed but still runs
  // on.
  void WriteConfig(const std::string& text) {
    std::string error;
    ASSERT_TRUE(
        WriteNodeConfigFile(dir().File("CONFIG.7"), "dataDir = " + dir().path() + "\n" + text, &error))
        << error;
  }
  void WriteDrop(const std::string& name, const std::string& text) {
    std::string error;
    ASSERT_TRUE(WriteDropFile(dir().File(name), text, &error)) << error;
  }
};

TEST_F(RecordsIoTest, ReadsTheConfigurationAndTheDropFile) {
  WriteConfig("boardName = Wall\nportSpeed = 19200\nsysopMacro[19] = bye\nscreen25 = true\n");
  WriteDrop("QUODOOR.7", "userName = JOHN\ntimeLeftSeconds = 1800\ngraphicsMode = ANS\nnodeNumber = 7\n");
  EXPECT_EQ(ReadNodeConfig(), kDosOk);
  ReadDropFile();
  EXPECT_EQ(NodeConfig.boardName, "Wall");
  EXPECT_EQ(NodeConfig.portSpeed, 19200);
  EXPECT_EQ(NodeConfig.sysopMacro[19], "bye");
  EXPECT_TRUE(NodeConfig.screen25);
  EXPECT_EQ(SessionRecord.userName, "JOHN");
  EXPECT_EQ(SessionRecord.timeLeftSeconds, 1800);
  EXPECT_EQ(SessionRecord.graphicsMode, "ANS");
  EXPECT_EQ(SessionRecord.nodeNumber, 7);
}

TEST_F(RecordsIoTest, MissingFilesLeaveTheRecordsZero) {
  EXPECT_NE(ReadNodeConfig(), kDosOk);
  ReadDropFile();
  EXPECT_EQ(NodeConfig.portSpeed, 0);
  EXPECT_TRUE(NodeConfig.dataDir.Empty());
  EXPECT_TRUE(SessionRecord.userName.Empty());
}

// KPDOOR.7 wins as long as its packed time differs from KitState.altDropStamp. Both drop files
// exist throughout, so the name that arrives tells which one was read.
TEST_F(RecordsIoTest, AlternativeDropFileReplacesTheMainOneUnlessItsStampMatches) {
  WriteConfig("useAltDropFile = true\n");
  WriteDrop("QUODOOR.7", "userName = MAIN\n");
  WriteDrop("KPDOOR.7", "userName = ALT\n");
  ReadNodeConfig();
  ReadDropFile();
  EXPECT_EQ(SessionRecord.userName, "ALT");

  // The same file again, but the kit already knows its date and time: the main file stands.
  DosSearchRec found;
  // Takes the stamp from the directory entry, so it has the same packed form that the comparison
  // uses. ASSERT stops the test here, as found holds nothing useful if the search fails.
  ASSERT_EQ(DosFindFirst((Str(dir().path()) + "\\KPDOOR.7").View(), kAttrArchive, found), kDosOk);
  KitState.altDropStamp = found.packedTime;
  ReadDropFile();
  EXPECT_EQ(SessionRecord.userName, "MAIN");
}

TEST_F(RecordsIoTest, AlternativeDropFileIsOnlyReadWhenConfigured) {
  WriteConfig("");
  WriteDrop("QUODOOR.7", "userName = MAIN\n");
  WriteDrop("KPDOOR.7", "userName = ALT\n");
  ReadNodeConfig();
  ReadDropFile();
  EXPECT_EQ(SessionRecord.userName, "MAIN");
}

// Each file is one byte shorter than its record, the smallest shortage there can be.
TEST_F(RecordsIoTest, ShortFilesStopWithReadPastEnd) {
  WriteConfig("");
  std::string drop(kDropFileSize - 1, '\0');
  WriteFileBytes(dir().File("QUODOOR.7"), drop);
  ReadNodeConfig();
  // EXPECT_EXIT runs the call in a child process, so the exit does not end the test and the second
  // half can go on to the configuration file.
  EXPECT_EXIT(ReadDropFile(), ::testing::ExitedWithCode(100), "100");

  WriteFileBytes(dir().File("CONFIG.7"), std::string(kNodeConfigSize - 1, '\0'));
  EXPECT_EXIT(ReadNodeConfig(), ::testing::ExitedWithCode(100), "100");
}

TEST_F(RecordsIoTest, LengthBytesPastTheSlotAreClampedToIt) {
  // A corrupt drop file: every length byte says 255.
  std::string bytes(kDropFileSize, 'z');
  struct Case {
    int offset;
    const char* text;  // the slot's characters
    int slot;
    Str DropFileRecord::*field;
  } cases[] = {
      {0, "USERNAME-PADDED-TO-THIRTY-CHAR", 30, &DropFileRecord::userName},
      {31, "LOCATION", 30, &DropFileRecord::userLocation},
      {323, "06-01-24", 44, &DropFileRecord::lastDateOn},
      {675, "10:00:00", 8, &DropFileRecord::timeBaseClock},
      {761, "ANS", 3, &DropFileRecord::graphicsMode},
  };
  for (const Case& c : cases) {
    bytes[c.offset] = '\xFF';
    // Pads the text with dots to the full slot: LOCATION is 8 characters, so 22 dots follow it. A
    // clamped field then has the slot's length and still begins with the text.
    const std::string slot = std::string(c.text) + std::string(c.slot - std::string(c.text).size(), '.');
    bytes.replace(c.offset + 1, c.slot, slot);
  }
  DropFileRecord record = {};
  DecodeRecord(kDropFileLayout, reinterpret_cast<const uint8_t*>(bytes.data()), &record);
  for (const Case& c : cases) {
    EXPECT_EQ((record.*c.field).Length(), c.slot) << c.text;
    EXPECT_EQ((record.*c.field).Copy(1, static_cast<int>(std::string(c.text).size())), c.text);
  }
  // The byte after graphicsMode's slot (localMode, 'z') was not taken into the text.
  EXPECT_EQ(record.graphicsMode, "ANS");
  // The length byte at 761 is followed by three characters at 762 to 764, so localMode is the byte
  // at 765. Its 'z' is not zero and therefore reads as true.
  EXPECT_TRUE(record.localMode);
}

// The separator is added even if the folder already ends in one, which is why the second result
// has two backslashes.
TEST(NodeFilePath, JoinsWithABackslashAndTheNodeInDecimal) {
  EXPECT_EQ(NodeFilePath("C:\\BBS", "CONFIG", 7), "C:\\BBS\\CONFIG.7");
  EXPECT_EQ(NodeFilePath("C:\\BBS\\", "QUODOOR", 225), "C:\\BBS\\\\QUODOOR.225");
}

}  // namespace
