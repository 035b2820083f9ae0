// The counted string: cutting at 255 and the 1-based Pascal operations the algorithms use.
#include "kit/text.h"

#include <gtest/gtest.h>

// Checks that a string stops at 255 characters and that positions count from 1, at and beyond both
// ends.
TEST(Str, AppendAndConcatenationCutAt255) {
  Str s = Str::Repeat('a', 250);
  EXPECT_FALSE(s.Append("0123456789"));
  EXPECT_EQ(s.Length(), 255);
  // Only five of the ten digits fit after 250 characters, so the last is '4'.
  EXPECT_EQ(s.At(255), '4');
  Str t = s + "x";
  EXPECT_EQ(t.Length(), 255);
  EXPECT_EQ(Str(std::string(300, 'b')).Length(), 255);
}

TEST(Str, PascalOperations) {
  struct Case {
    const char* text;
    int pos, count;
    const char* copy;
    const char* afterDelete;
  } cases[] = {
      {"abcdef", 2, 3, "bcd", "aef"},
      {"abcdef", 5, 10, "ef", "abcd"},
      {"abcdef", 7, 1, "", "abcdef"},
      {"abcdef", 0, 2, "ab", "abcdef"},
      {"", 1, 1, "", ""},
  };
  for (const Case& c : cases) {
    Str s(c.text);
    // Copy takes position 0 as 1, while Delete from 0 removes nothing.
    EXPECT_EQ(s.Copy(c.pos, c.count), c.copy) << c.text << " " << c.pos;
    s.Delete(c.pos, c.count);
    EXPECT_EQ(s, c.afterDelete) << c.text << " " << c.pos;
  }
  Str s("held");
  s.Insert("WOR", 3);
  EXPECT_EQ(s, "heWORld");
  EXPECT_EQ(s.Pos("OR"), 4);
  EXPECT_EQ(s.Pos("zz"), 0);
  EXPECT_EQ(s.At(0), '\0');
  // Positions outside 1 to 7 read as NUL.
  EXPECT_EQ(s.At(8), '\0');
}
