// The wall screens and the tag entry dialogue. Every text goes through the kit's Print and
// PrintLine, so the colour codes become ANSI colour for the caller and colours on the local screen;
// the layout leans on the kit's cursor moves.
#include "door/wall_screens.h"

#include <iterator>

#include "door/door.h"
#include "door/wall_files.h"
#include "kit/frame/helpers.h"
#include "kit/frame/records.h"
#include "kit/output/print.h"
#include "kit/session/input.h"
#include "platform/clock/clock.h"

namespace {

const char kDivide = static_cast<char>(0xF7);  // code page 437 "approximately equal", sent unchanged

// Four rows of line-art lettering; each row is printed with its indent, giving 69, 69, 68 and 69
// characters.
const char* const kHeaderArt[4] = {
    "                .-----. .-----.    .--.   .------. .------.  .----.  ",
    "               | .----' | .-. |   / /\\ \\  | .----' | .----' | .--. | ",
    "               | '--. | | '-'.'  / .--. \\ | '--.   | '--.   | '--' |",
    "                '-----' '-' '--' '-'  '-' '-'      '-'       '----'  ",
};

struct ColourChoice {
  char key;          // the digit that picks it
  const char* code;  // stored in the wall line
  const char* name;  // shown after the prompt, and in capitals in the menu
};

// The colour menu in the order it is shown; any key that picks none of them picks the last.
constexpr ColourChoice kColours[] = {
    {'1', "@X04", "Red"},     {'2', "@X02", "Green"}, {'3', "@X06", "Yellow"}, {'4', "@X01", "Blue"},
    {'5', "@X05", "Magenta"}, {'6', "@X03", "Cyan"},  {'7', "@X07", "White"},
};

const ColourChoice& ChooseColour(uint8_t key) {
  for (const ColourChoice& c : kColours) {
    if (c.key == key) return c;
  }
  return kColours[std::size(kColours) - 1];
}

Str Rule(char left, char right) {
  return Str::Of(left) + Str::Repeat('-', 42) + kDivide + " " + kDivide + Str::Repeat('-', 30) + right;
}

// The colour code GRAFFO.INI gives scheme colour n (1..10).
const Str& SchemeColour(int n) {
  return schemeColor[n];
}

}  // namespace

Str PadRight(const Str& s, int n) {
  return FitText(s, n, true);
}

// Right-aligned in n columns; a longer text keeps its last n characters (FitText keeps the first).
Str PadLeft(const Str& s, int n) {
  if (s.Length() >= n) return s.Copy(s.Length() - n + 1, n);
  return Str::Repeat(' ', n - s.Length()) + s;
}

Str CountText(int16_t count) {
  const Str prefix = count < 100 ? Str("00") : count < 1000 ? Str("0") : Str();
  return PadLeft(prefix + IntToText(count, 0), 6);
}

Str DropControlCharacters(const Str& text) {
  Str r;
  for (int i = 1; i <= text.Length(); ++i) {
    uint8_t c = text.ByteAt(i);
    if (c >= 32 && c != 127) r.Append(static_cast<char>(c));
  }
  return r;
}

Str BlankColourCodeCutAtEnd(const Str& field) {
  Str r = field;
  const int n = r.Length();
  // A code needs four characters; one that starts in the last three would take its digits from the
  // separator blank and the handle's own colour code that follow the field.
  for (int p = n - 2 > 1 ? n - 2 : 1; p < n; ++p) {
    if (r.At(p) == '@' && (r.At(p + 1) == 'X' || r.At(p + 1) == 'x')) {
      for (int i = p; i <= n; ++i) r.Set(i, ' ');
      break;
    }
  }
  return r;
}

Str TagWallLine(const Str& tagColour, const Str& tag, const Str& aliasColour, const Str& alias) {
  return Str("  ") + tagColour + BlankColourCodeCutAtEnd(PadRight(tag, kTagMax)) + " " + aliasColour +
         PadRight(alias, kAliasMax);
}

void ShowHeader() {
  PrintLine(Str("@CLS@") + SchemeColour(2) + "     ");
  for (const char* row : kHeaderArt) PrintLine(row);
  PrintLine(" ");
}

void ShowWall() {
  // Wall lines were typed by earlier callers: their colour codes colour, nothing else acts.
  for (int n = 1; n <= kWallLines; ++n) {
    if (!wallLine[n].Empty()) PrintLineCallerText(wallLine[n]);
  }
}

void ShowPanel() {
  PrintLine(Str(" ") + SchemeColour(1) + Rule('.', '.'));
  Print(Str(" |  ") + SchemeColour(3) + "g" + SchemeColour(4) + "RAFF0 " + SchemeColour(3) + "w" +
        SchemeColour(4) + "ALL!! " + SchemeColour(3) + "v" + SchemeColour(4) + "1.0 " + Str::Repeat(' ', 21));
  Print(SchemeColour(1) + "| |  " + SchemeColour(3) + "t" + SchemeColour(4) + "OTAL " + SchemeColour(3) +
        "t" + SchemeColour(4) + "AGS " + SchemeColour(3) + "w" + SchemeColour(4) + "RITTEN: ");
  Print(SchemeColour(5) + CountText(tagCount));
  PrintLine(Str("  ") + SchemeColour(1) + "|");
  PrintLine(Str(" ") + Rule('`', '\''));
  PrintLine(Str("  ") + SchemeColour(6) + "Write Your Tag. 58 Chrs Maximum. " + SchemeColour(7) + "(" +
            SchemeColour(8) + "Enter" + SchemeColour(7) + ") " + SchemeColour(6) + "Aborts.");
  PrintLine(Str("  ") + SchemeColour(9) + ">:" + Str::Repeat(' ', 60) + ":<");
  PrintLine(SchemeColour(10));
  CursorUp(2);
  CursorRight(5);
}

void TagEntry() {
  tagText = InputLine(kTagMax);
  if (tagText.Empty()) {
    PrintLine("@X07Abort!..");
    return;
  }
  CursorLeft(63);
  CursorRight(2);
  Print(SchemeColour(6) + "Choose Your Alias " + SchemeColour(7) + "(" + SchemeColour(8) + "Return=Handle" +
        SchemeColour(7) + ")" + SchemeColour(9) + " >:" + Str::Repeat(' ', 29));
  PrintLine(SchemeColour(10));
  CursorUp(1);
  CursorRight(39);

  aliasText = SessionRecord.userName.Copy(1, kAliasDefaultMax);
  Str typed = InputLine(kAliasMax);
  if (!typed.Empty()) aliasText = typed;
  if (aliasText == SessionRecord.userName) Print(aliasText);

  CursorRight(59);
  PrintLine("");
  PrintLine("");
  for (const ColourChoice& c : kColours) PrintLine(c.code + Str::Of(c.key) + ": " + UpperCase(c.name));
  CursorLeft(30);
  PrintLine("");

  Print(SchemeColour(6) + "Choose Tag Color " + SchemeColour(9) + ">: ");
  const ColourChoice& tagColour = ChooseColour(GetKey());
  Print(tagColour.code + Str(tagColour.name));
  PrintLine("@X07");
  Print(SchemeColour(6) + "Choose Handle Color " + SchemeColour(9) + ">: ");
  const ColourChoice& handleColour = ChooseColour(GetKey());
  PrintLine(handleColour.code + Str(handleColour.name));
  PrintLine("");

  if (tagCount < INT16_MAX) ++tagCount;
  Print("@X07Processing");
  Delay(30);
  for (int i = 0; i < 10; ++i) {
    Print(".");
    Delay(12);
  }

  StoreTag(TagWallLine(tagColour.code, DropControlCharacters(tagText), handleColour.code,
                       DropControlCharacters(aliasText)));
}
