// The kit's text, number and clock-text helpers: tables of text in, text or number out.
// Clock and date texts that read the system clock are checked against the virtual clock.
#include "kit/frame/helpers.h"

#include <gtest/gtest.h>

#include "platform/clock/clock.h"
#include "tests/support/support.h"

// The pad flag matters only for text shorter than the width; longer text is cut either way, and
// width 0 leaves nothing.
TEST(Helpers, FitTextCutsAndPads) {
  struct Case {
    const char* text;
    int width;
    bool pad;
    const char* want;
  } cases[] = {
      {"abcdef", 3, true, "abc"}, {"ab", 5, true, "ab   "}, {"ab", 5, false, "ab"},
      {"ab", 0, true, ""},        {"", 2, true, "  "},
  };
  for (const Case& c : cases) EXPECT_EQ(FitText(c.text, c.width, c.pad), c.want) << c.text << "/" << c.width;
}

// A colour code is four characters, "@X" in either case and two hex digits. The last check shows
// that the limit of 79 counts visible characters: the code is dropped first and 79 of the 80
// letters remain.
TEST(Helpers, VisibleTextDropsColourCodesAndCutsAt79) {
  EXPECT_EQ(VisibleText("@X1F@x07Hello there@X0E"), "Hello there");
  EXPECT_EQ(VisibleText("mail@example"), "mail@example");  // "@e" is no colour code
  EXPECT_EQ(VisibleText("ends in @X1"), "ends in @X1");    // too short to be a code
  EXPECT_EQ(VisibleText(Str::Repeat('a', 100)).Length(), 79);
  EXPECT_EQ(VisibleText(Str("@X1F") + Str::Repeat('b', 80)), Str::Repeat('b', 79));
}

// Only a to z change, so the byte 0x84 stays as it is. One backslash at most is removed, so a path
// ending in two keeps one.
TEST(Helpers, UpperCaseAndStripTrailingBackslash) {
  EXPECT_EQ(UpperCase("quick Start-9 \x84"), "QUICK START-9 \x84");
  EXPECT_EQ(StripTrailingBackslash("C:\\QUORIN\\\\"), "C:\\QUORIN\\");
  EXPECT_EQ(StripTrailingBackslash("C:\\QUORIN"), "C:\\QUORIN");
  EXPECT_EQ(StripTrailingBackslash(""), "");
}

// Asking for the word after the last one gives a blank if the text ends in blanks, but an empty
// text if it ends with the word. A caller that tests for empty must allow for that with padded
// fields such as lol.
TEST(Helpers, WordOfFollowsItsSkippingRules) {
  const Str lol = FitText("lol", 45, true);
  struct Case {
    Str text;
    int n;
    const char* want;
  } cases[] = {
      {"  CONF_FILEPATH 12 x", 2, "12"},
      {"  CONF_FILEPATH 12 x", 1, "CONF_FILEPATH"},
      {"  CONF_FILEPATH 12 x", 3, "x"},
      {"  CONF_FILEPATH 12 x", 4, ""},  // past the last word
      {"     ", 1, " "},                // blanks only give one blank
      {lol, 2, " "},                    // a blank tail gives one blank after the last word
      {"one two  ", 3, " "},
      {"one two", 3, ""},
      {"", 1, ""},
      {"@X1F rest", 1, "@X1F"},
      {"a b", 257, "a"},  // the word number is a byte: 257 is word 1
      {"a b", 258, "b"},
  };
  for (const Case& c : cases) EXPECT_EQ(WordOf(c.text, c.n), c.want) << "[" << c.text.View() << "] " << c.n;
}

// A sign comes before the "$" of a hex number, and leading blanks are accepted but trailing ones
// are not. Values are cut to 16 bits: 65537 - 65536 = 1, and 32768 becomes -32768.
TEST(Helpers, TextToIntAcceptsSignsAndHexAndWrapsTo16Bits) {
  struct Case {
    const char* text;
    bool valid;
    int16_t want;
  } cases[] = {
      {"$1F", true, 31},   {"-5", true, -5},   {"+7", true, 7},    {"  42", true, 42},
      {"-$10", true, -16}, {"$ff", true, 255}, {"65537", true, 1}, {"32768", true, -32768},
      {"12 ", false, 0},   {"abc", false, 0},  {"", false, 0},     {"-", false, 0},
      {"$", false, 0},     {"1 2", false, 0},  {"$1G", false, 0},  {"- 5", false, 0},
  };
  for (const Case& c : cases) {
    // Starting from 99 shows that a refused text also sets the result, to 0, rather than leaving
    // it alone.
    int16_t v = 99;
    EXPECT_EQ(TextToIntChecked(c.text, &v), c.valid) << c.text;
    EXPECT_EQ(v, c.want) << c.text;
    EXPECT_EQ(TextToInt(c.text), c.want) << c.text;
  }
}

// 4294967297 is 2^32 + 1, so the 32-bit result wraps to 1.
TEST(Helpers, TextToLongKeeps32Bits) {
  EXPECT_EQ(TextToLong("65537"), 65537);
  EXPECT_EQ(TextToLong("-$7FFFFFFF"), -0x7FFFFFFF);
  EXPECT_EQ(TextToLong("4294967297"), 1);
  EXPECT_EQ(TextToLong("12 "), 0);
}

// Unlike TextToLong, a number outside the 32-bit range is refused and gives 0. The limits
// themselves pass: 2147483647 is accepted and 2147483648 is not. "-4294967295" would wrap to a
// harmless looking 1, so it must be refused too.
TEST(Helpers, TextToLongExactRefusesWhatWouldWrap) {
  struct Case {
    const char* text;
    bool ok;
    int32_t want;
  } cases[] = {
      {"225", true, 225},
      {"-$80000000", true, INT32_MIN},
      {"2147483647", true, INT32_MAX},
      {"2147483648", false, 0},
      {"4294967297", false, 0},
      {"$100000001", false, 0},
      {"-4294967295", false, 0},
      {"99999999999999999999999", false, 0},
      {"12 ", false, 0},
  };
  for (const Case& c : cases) {
    int32_t v = -7;
    EXPECT_EQ(TextToLongExact(c.text, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.want) << c.text;
  }
}

// The width is a minimum: shorter numbers get blanks in front and longer ones stay whole.
// RealToText rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3, and a value that
// rounds to zero loses its minus sign.
TEST(Helpers, NumberTexts) {
  EXPECT_EQ(IntToText(7, 3), "  7");
  EXPECT_EQ(IntToText(-1, 0), "-1");
  EXPECT_EQ(IntToText(-32768, 2), "-32768");  // too narrow: no blanks, nothing cut
  EXPECT_EQ(LongToText(123456789, 11), "  123456789");
  // The smallest 32-bit number is written as a difference because 2147483648 does not fit an int.
  EXPECT_EQ(LongToText(-2147483647 - 1, 0), "-2147483648");
  EXPECT_EQ(TwoDigits(7), "07");
  EXPECT_EQ(TwoDigits(0), "00");
  EXPECT_EQ(TwoDigits(123), "123");
  EXPECT_EQ(TwoDigits(65535), "65535");
  EXPECT_EQ(RealToText(1234.5, 0), "1235");
  EXPECT_EQ(RealToText(2.5, 4), "   3");
  EXPECT_EQ(RealToText(-2.5, 0), "-3");
  EXPECT_EQ(RealToText(-0.4, 2), " 0");
  EXPECT_EQ(RealToText(1e12, 0), "1000000000000");
}

// Only hours and minutes count, so 10:00:05 to 10:15:37 is 15 minutes, 900 seconds. A target
// earlier in the day is taken as tomorrow's: 10:16 to 10:15 is 1439 minutes, 86340 seconds. Texts
// that could never meet give the largest 32-bit value.
TEST(Helpers, ClockSecondsBetweenStepsWholeMinutesForward) {
  struct Case {
    const char* from;
    const char* to;
    int32_t want;
  } cases[] = {
      {"10:00:05", "10:15:37", 900},
      {"23:59:00", "00:01:00", 120},
      {"10:16:00", "10:15:00", 86340},
      {"10:15:59", "10:15:00", 0},
      {"00:00:00", "23:59:59", 1439 * 60},
      {"", "10:00:00", 0x7FFFFFFF},
      {"10:00:00", "10:00", 0x7FFFFFFF},
      // Eight characters that are no clock time would never be reached minute by minute.
      {"25:00:00", "10:00:00", 0x7FFFFFFF},
      {"10:00:00", "10:61:00", 0x7FFFFFFF},
      {"10:00:00", "xx:xx:xx", 0x7FFFFFFF},
      {"10:00:00", "10-05-00", 0x7FFFFFFF},
      {"ab:cd:ef", "ab:cd:ef", 0},      // equal from the start: nothing to step
      {"10:15.00", "10:15:00", 86400},  // differs only in a separator: a whole day of steps
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClockSecondsBetween(c.from, c.to), c.want) << c.from << " -> " << c.to;
}

// The minute stepping exactly as the BBS's clock arithmetic does it, as a reference.
int32_t SteppedSeconds(const Str& from, const Str& to) {
  // The start takes over the seconds of the target, since stepping whole minutes could otherwise
  // never reach an equal text.
  Str current = from.Copy(1, 6) + to.Copy(7, 2);
  int32_t count = 0;
  // This ends only if the target is a real clock time with colons, so callers must pass nothing
  // else.
  while (current != to) {
    int h = TextToInt(current.Copy(1, 2)), m = TextToInt(current.Copy(4, 2));
    // Midnight is caught before the minute is raised, so the hour below never gets to 24.
    if (h == 23 && m == 59) {
      h = 0;
      m = 0;
    } else if (++m == 60) {
      m = 0;
      h++;
    }
    count++;
    current =
        TwoDigits(static_cast<uint16_t>(h)) + ":" + TwoDigits(static_cast<uint16_t>(m)) + ":" + to.Copy(7, 2);
  }
  return count * 60;
}

// Starts 7 minutes apart through the whole day are paired with targets around midnight, the first
// hour and noon. The seconds differ, 42 against 07, so a result that took them into account would
// not match.
TEST(Helpers, ClockSecondsBetweenMatchesMinuteStepping) {
  for (int a = 0; a < 1440; a += 7) {
    for (int b : {0, 1, 59, 60, 719, 1438, 1439}) {
      const Str from =
          TwoDigits(static_cast<uint16_t>(a / 60)) + ":" + TwoDigits(static_cast<uint16_t>(a % 60)) + ":42";
      const Str to =
          TwoDigits(static_cast<uint16_t>(b / 60)) + ":" + TwoDigits(static_cast<uint16_t>(b % 60)) + ":07";
      ASSERT_EQ(ClockSecondsBetween(from, to), SteppedSeconds(from, to))
          << from.View() << " -> " << to.View();
    }
  }
}

// Dates are month, day and two-digit year; the year 2000 checks that 00 is written with both
// digits.
TEST(Helpers, ClockAndDateTextsFromTheSystemClock) {
  struct Case {
    int year, month, day, hour, minute, second;
    const char* clock;
    const char* shortClock;
    const char* date;
  } cases[] = {
      {2024, 5, 17, 9, 5, 7, "09:05:07", "09:05", "05-17-24"},
      {1999, 12, 31, 23, 59, 59, "23:59:59", "23:59", "12-31-99"},
      {2000, 1, 1, 0, 0, 0, "00:00:00", "00:00", "01-01-00"},
      {2005, 7, 4, 12, 30, 0, "12:30:00", "12:30", "07-04-05"},
  };
  for (const Case& c : cases) {
    UseVirtualClock(c.year, c.month, c.day, c.hour, c.minute, c.second);
    EXPECT_EQ(ClockNow(), c.clock);
    EXPECT_EQ(ClockNowShort(), c.shortClock);
    EXPECT_EQ(DateNow(), c.date);
  }
}

// An empty fixture of its own gives these tests their suite name in the results.
class FileExistsTest : public TempDirTest {};

TEST_F(FileExistsTest, FindsOrdinaryFilesOnly) {
  WriteFileBytes(dir().File("CONFIG.7"), "x");
  // The temp directory is a path of the host, joined below with a DOS backslash, so the lookup has
  // to accept both forms in one name.
  const Str base(dir().path());
  EXPECT_TRUE(FileExists(base + "\\CONFIG.7"));
  EXPECT_TRUE(FileExists(base + "\\config.7"));  // DOS names match in any case
  EXPECT_FALSE(FileExists(base + "\\CONFIG.8"));
  EXPECT_FALSE(FileExists(base));  // a directory is no ordinary file
  EXPECT_FALSE(FileExists(""));
}
