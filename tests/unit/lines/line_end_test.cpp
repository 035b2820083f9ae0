// The caller's Return on every kind of line: CR LF and CR NUL arrive as one CR, also when the two
// bytes come in separate reads; a CR alone, an LF alone and a NUL alone pass as they are.
#include <gtest/gtest.h>

#include "tests/unit/lines/line_kinds.h"
#include "tests/unit/lines/line_test_util.h"

namespace {

class LineEnds : public LineTest {
 protected:
  TempDir dir_;
};

TEST_F(LineEnds, CrLfAndCrNulAreOneReturnOnEveryKind) {
  struct Case {
    const char* what;
    std::vector<std::string> pieces;  // each written and read on its own
    std::string door;                 // what the door reads in the end
  };
  const Case cases[] = {
      {"CR LF", {"tag\r\n"}, "tag\r"},
      {"CR NUL", {std::string("tag\r\0", 5)}, "tag\r"},
      {"CR, then LF in the next read", {"a\r", "\nb"}, "a\rb"},
      {"CR, then NUL in the next read", {"a\r", std::string("\0b", 2)}, "a\rb"},
      {"CR CR LF: only the LF goes", {"\r\r\n"}, "\r\r"},
      {"LF and NUL alone pass", {std::string("\n\0x", 3)}, std::string("\n\0x", 3)},
      {"LF CR LF", {"\n\r\n"}, "\n\r"},
  };
  for (LineKindUnderTest kind : kEveryLineKind) {
    SCOPED_TRACE(LineKindName(kind));
    LineUnderTest t;
    OpenLineOfKind(kind, dir_, &t);
    if (HasFatalFailure()) return;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      std::string door;
      for (const std::string& piece : c.pieces) {
        WriteText(t.callerWrites, piece);
        door += TakeInput(t.line, 1);
      }
      EXPECT_EQ(door, c.door);
    }
    ReleaseHostLines();
  }
}

}  // namespace
