// Directory search: which entries match (ordinary files always, directories and dot files on
// request, wildcards, letter case), its results, and the packed DOS date and time it reports.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/dos/dos.h"
#include "platform/dos/file_system.h"
#include "tests/support/support.h"

namespace {

// Checks the packed date and time format, then what a directory search returns for a small set of
// entries. The expected stamps of the first test are written out as bit fields, and the search
// test then relies on the same packing function. The DosSearch fixture creates three files and a
// directory and wraps the table's stat, so that the reported time comes from StampSeconds and not
// from the moment the test runs. It puts the saved table back at the end, because the installed
// one is global.
TEST(PackedDateTime, Layout) {
  struct Case {
    int year, month, day, hour, minute, second;
    // The high 16 bits hold the date as year minus 1980, month and day in 7, 4 and 5 bits; the low
    // 16 hold hour, minute and half the seconds in 5, 6 and 5 bits. So 2024 is stored as 44 and
    // second 59 as 29. Years outside 1980 to 2107 give the first or last stamp that fits, time
    // included.
    uint32_t packed;
  } cases[] = {
      {1980, 1, 1, 0, 0, 0, 0x00210000},
      {2024, 5, 17, 10, 0, 0, (44u << 9 | 5 << 5 | 17) << 16 | (10u << 11)},
      {2024, 5, 17, 23, 59, 59, (44u << 9 | 5 << 5 | 17) << 16 | (23u << 11 | 59 << 5 | 29)},  // odd second
      {2107, 12, 31, 23, 59, 58, (127u << 9 | 12 << 5 | 31) << 16 | (23u << 11 | 59 << 5 | 29)},
      {1979, 12, 31, 23, 59, 59, 0x00210000},  // before DOS time began
      {2150, 6, 1, 12, 0, 0, (127u << 9 | 12 << 5 | 31) << 16 | (23u << 11 | 59 << 5 | 29)},
  };
  for (const Case& c : cases) {
    // From 2044 on the year sets the top bit, so the comparison is made on unsigned values.
    EXPECT_EQ(static_cast<uint32_t>(PackDosDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second)),
              c.packed)
        << c.year << "-" << c.month << "-" << c.day;
  }
  // 2024-05-17 10:00:00 as local seconds since 1970.
  EXPECT_EQ(PackDosDateTimeOf(int64_t{19860} * 86400 + 36000), PackDosDateTime(2024, 5, 17, 10, 0, 0));
}

int64_t StampSeconds = 0;  // what the wrapped stat reports as every entry's change time

class DosSearch : public TempDirTest {
 protected:
  void SetUp() override {
    WriteFileBytes(dir().File("KPDOOR.7"), std::string(1453, 'k'));
    WriteFileBytes(dir().File("Wall.ANS"), "w");
    WriteFileBytes(dir().File(".hidden"), "h");
    mkdir(dir().File("LANG1").c_str(), 0755);
    saved_ = CurrentDosFileSystem();
    DosFileSystem fs = saved_;
    // Must be set before the table is installed. It is static because the lambda has no captures
    // and could not reach a member of the fixture.
    realStat_ = saved_.stat;
    fs.stat = [](void* ctx, const char* path, DosFileInfo* info) {
      const int r = realStat_(ctx, path, info);
      // Only a successful lookup gets the fixed time; a failure passes through unchanged.
      if (r == 0) info->mtimeLocalSec = StampSeconds;
      return r;
    };
    SetDosFileSystem(fs);
    StampSeconds = int64_t{19860} * 86400 + 36000 + 13;  // 2024-05-17 10:00:13
  }
  void TearDown() override { SetDosFileSystem(saved_); }
  DosFileSystem saved_;
  static inline int (*realStat_)(void*, const char*, DosFileInfo*) = nullptr;
};

TEST_F(DosSearch, FindsAnOrdinaryFileWithSizeAttributeAndStamp) {
  DosSearchRec rec;
  ASSERT_EQ(DosFindFirst(dir().File("kpdoor.7"), kAttrArchive, rec), kDosOk);
  EXPECT_STREQ(rec.name, "KPDOOR.7");
  EXPECT_EQ(rec.size, 1453u);
  EXPECT_EQ(rec.attr & kAttrArchive, kAttrArchive);
  EXPECT_EQ(rec.attr & kAttrDirectory, 0);
  // The stamp counts in steps of two seconds, so second 13 is stored as 6 and reads back as 12.
  EXPECT_EQ(rec.packedTime, PackDosDateTime(2024, 5, 17, 10, 0, 12));
}

TEST_F(DosSearch, WhatMatches) {
  const std::string d = dir().path();
  struct Case {
    std::string path;
    uint8_t attr;
    // A missing name in an existing directory gives no more files, while a parent that is missing
    // or is a file gives path not found.
    uint16_t result;
    const char* name;
  } cases[] = {
      {d + "/WALL.ans", kAttrArchive, kDosOk, "Wall.ANS"},
      {d + "/*.ANS", kAttrArchive, kDosOk, "Wall.ANS"},
      {d + "/kp?oor.*", 0, kDosOk, "KPDOOR.7"},
      {d + "/*.*", kAttrArchive, kDosOk, "KPDOOR.7"},     // directory LANG1 sorts after, but is skipped
      {d + "/LANG1", kAttrArchive, kDosNoMoreFiles, ""},  // a directory is no ordinary file
      {d + "/lang1", kAttrDirectory, kDosOk, "LANG1"},
      {d + "/.hidden", kAttrArchive, kDosNoMoreFiles, ""},
      {d + "/.hidden", kAttrArchive | kAttrHidden, kDosOk, ".hidden"},
      {d + "/NODE.7", kAttrArchive, kDosNoMoreFiles, ""},
      {d + "/*.PCB", kAttrArchive, kDosNoMoreFiles, ""},
      {d + "/NODIR/NODE.7", kAttrArchive, kDosPathNotFound, ""},
      {d + "/KPDOOR.7/X", kAttrArchive, kDosPathNotFound, ""},
      {d + "/", kAttrArchive, kDosNoMoreFiles, ""},
  };
  for (const Case& c : cases) {
    DosSearchRec rec;
    EXPECT_EQ(DosFindFirst(c.path, c.attr, rec), c.result) << c.path;
    // The name is compared only after a match, so the empty names in the failing rows are not
    // used.
    if (c.result == kDosOk) {
      EXPECT_STREQ(rec.name, c.name) << c.path;
    }
  }
}

}  // namespace
