// The door's globals and its main flow: load the colours and the wall, show the screens, run the
// tag entry, store the tag (or tell the caller it was not stored), and end with exit code 0 while
// the caller stays connected, or, with no BBS to go back to, show the wall once more and hang up.
#include "door/door.h"

#include "door/wall_files.h"
#include "door/wall_screens.h"
#include "kit/comm/comm_port.h"
#include "kit/frame/helpers.h"
#include "kit/frame/records.h"
#include "kit/frame/startup.h"
#include "kit/output/print.h"
#include "platform/clock/clock.h"
#include "platform/dos/dos.h"
#include "platform/keyboard/keyboard.h"
#include "platform/service.h"

Str tagText;
Str aliasText;
Str schemeColor[kSchemeColours + 1];
Str wallLine[kWallLines + 1];
int16_t tagCount;
bool noBbsToReturnTo = false;

namespace {}  // namespace

Str TagLogLine() {
  // Tabs part the fields, so nothing typed may hold one (or any other control character).
  return WallTimeStamp() + "\t" + LongToText(StartupState.cmdNodeNumber, 0) + "\t" +
         DropControlCharacters(SessionRecord.userName) + "\t" + DropControlCharacters(aliasText) + "\t" +
         DropControlCharacters(tagText);
}

void StoreTag(const Str& line) {
  Str failure;
  const uint16_t result = SaveWall(line, TagLogLine(), failure);
  if (result == kDosOk) {
    PrintLine("done!");
    return;
  }
  // The caller hears it first; the sysop's screen and stderr get the file and the reason.
  PrintLine("failed! Your tag could not be stored.");
  DosReportLine(Str(Str("Tag not stored: ") + failure).View());
  RuntimeErrorStop(result);
}

namespace {

bool wallShown = false;

// A door that stops before the wall is on the caller's screen (a wall folder it cannot write, a
// colour file it cannot read) would leave the caller looking at nothing: one plain line says the
// call ends. The sysop's screen and stderr have the reason.
void TellCallerNoWall(int code) {
  if (code != 0 && !wallShown) SendLine("The wall cannot be shown just now. Please call again later.");
}

}  // namespace

void ClosingWall() {
  if (!tagText.Empty()) {
    // Home first: a terminal of today clears the screen without moving the cursor, as ANSI.SYS did.
    GotoXY(1, 1);
    ShowHeader();
    ShowWall();
  }
  PrintLine("");
  PrintLine(Str("  ") + schemeColor[6] + "Thanks for calling! Press any key to hang up.@X07");
  // The key-pressed test sleeps until a byte, a key, a lost carrier or the end of the wait.
  const int64_t end = ClockMillis() + kClosingWaitMs;
  while (CarrierDetected()) {
    if (CharReady()) {
      ReadChar();
      return;
    }
    const int64_t left = end - ClockMillis();
    if (left <= 0) return;
    ServiceSetAlarmIn(static_cast<int32_t>(left));
    if (KeyPressed()) {
      if (ReadKey() == 0) ReadKey();  // an extended key's scan code
      return;
    }
  }
}

void DoorMain() {
  wallShown = false;
  AddExitHook(TellCallerNoWall);
  LoadColourScheme();
  LoadWall();
  ShowHeader();
  ShowWall();
  wallShown = true;
  ShowPanel();
  TagEntry();
  if (noBbsToReturnTo) {
    ClosingWall();
    HangUp();
  }
  // The caller goes back to the BBS: give the port, its interrupt vector and the controller mask
  // back without dropping the line.
  CloseLine();
  DosExit(0);
}
