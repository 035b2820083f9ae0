// The string table: whole, partial and missing files, the 150-record rule, and look-ups by number.
#include "kit/frame/string_table.h"

#include <gtest/gtest.h>

#include "kit/frame/records.h"
#include "platform/video/video.h"
#include "tests/support/support.h"

namespace {

class StringTableTest : public TempDirTest {
 protected:
  void SetUp() override {
    NodeConfig.systemDir = Str(dir().path());
    SessionRecord.language = 1;
    StartupState.cmdNodeNumber = 7;
  }
  // records records, record k holding "S" + k.
  void WriteTable(const std::string& name, int records) {
    std::string bytes;
    for (int k = 1; k <= records; k++) {
      std::string rec(256, '\0');
      const std::string text = "S" + std::to_string(k);
      rec[0] = static_cast<char>(text.size());
      rec.replace(1, text.size(), text);
      bytes += rec;
    }
    WriteFileBytes(dir().File(name), bytes);
  }
};

constexpr char kOutOfRange[] = "STRINGBASE ERROR! INDEX OUT OF RANGE!";

TEST_F(StringTableTest, WholeTableLoadsEveryEntry) {
  WriteTable("STRS1.7", 210);  // records after the 200th are ignored
  EXPECT_FALSE(LoadStringTable());
  struct Case {
    int16_t n;
    const char* want;
  } cases[] = {{1, "S1"},        {50, "S50"},        {51, "S51"},       {99, "S99"},
               {100, "S100"},    {150, "S150"},      {151, "S151"},     {200, "S200"},
               {0, kOutOfRange}, {201, kOutOfRange}, {-1, kOutOfRange}, {-32768, kOutOfRange}};
  for (const Case& c : cases) EXPECT_EQ(GetString(c.n), c.want) << c.n;
}

// Entries read before the file ran out stay usable although the load reports failure.
TEST_F(StringTableTest, PartialTableLeavesTheRestEmptyAndReportsFailure) {
  WriteTable("STRS1.7", 160);
  EXPECT_TRUE(LoadStringTable());
  EXPECT_EQ(GetString(160), "S160");
  EXPECT_TRUE(GetString(161).Empty());
  EXPECT_TRUE(GetString(200).Empty());
}

TEST_F(StringTableTest, MissingTableLeavesEveryEntryEmpty) {
  WriteTable("STRS2.7", 200);  // another language's table
  EXPECT_TRUE(LoadStringTable());
  EXPECT_TRUE(GetString(1).Empty());
  EXPECT_EQ(GetString(201), kOutOfRange);
}

TEST_F(StringTableTest, LanguageZeroLooksForStrs0) {
  SessionRecord.language = 0;
  WriteTable("STRS0.7", 200);
  EXPECT_FALSE(LoadStringTable());
  EXPECT_EQ(GetString(71), "S71");
}

// One record below the minimum of 150 ends the program, whereas a missing file merely reports
// failure.
TEST_F(StringTableTest, FewerThan150RecordsStopTheProgram) {
  WriteTable("STRS1.7", 149);
  EXPECT_EXIT(LoadStringTable(), ::testing::ExitedWithCode(100), "100");
}

TEST_F(StringTableTest, LengthByteIsTakenUnchanged) {
  std::string bytes(200 * 256, 'x');
  bytes[0] = '\xFF';  // record 1: 255 characters of 'x'
  WriteFileBytes(dir().File("STRS1.7"), bytes);
  EXPECT_FALSE(LoadStringTable());
  EXPECT_EQ(GetString(1), Str::Repeat('x', 255));
  // Record 2 is all 'x', so its length byte is the character's own code, 120.
  EXPECT_EQ(GetString(2).Length(), 'x');
}

// What the kit writes for the programs that make a node's tree is what it reads back.
TEST_F(StringTableTest, EncodedTableReadsBack) {
  static StringTableRecord table;  // 51 KB: kept off the test's stack
  table = {};
  table.entries[1] = Str("S1");
  table.entries[200] = Str::Repeat('y', 255);
  const std::vector<uint8_t> bytes = EncodeStringTable(table);
  ASSERT_EQ(bytes.size(), 200u * 256);
  EXPECT_EQ(bytes[0], 2);
  EXPECT_EQ(bytes[3], 0);    // a record's unused bytes are zero
  EXPECT_EQ(bytes[256], 0);  // an empty entry is an empty record
  EXPECT_EQ(bytes[199 * 256], 255);
  WriteFileBytes(dir().File("STRS1.7"), std::string(bytes.begin(), bytes.end()));
  EXPECT_FALSE(LoadStringTable());
  EXPECT_EQ(GetString(1), "S1");
  EXPECT_TRUE(GetString(2).Empty());
  EXPECT_EQ(GetString(200), Str::Repeat('y', 255));
}

}  // namespace
