// The door's globals and its main flow: load the colours and the wall, show the screens, run the
// tag entry, and end with exit code 0 while the caller stays connected.
#include "door/door.h"

#include "door/wall_files.h"
#include "door/wall_screens.h"
#include "kit/comm/comm_port.h"
#include "platform/dos/dos.h"

Str tagText;
Str aliasText;
Str schemeColor[kSchemeColours + 1];
Str wallLine[kWallLines + 1];
int16_t tagCount;

void DoorMain() {
  LoadColourScheme();
  LoadWall();
  ShowHeader();
  ShowWall();
  ShowPanel();
  TagEntry();
  // The caller goes back to the BBS: give the port, its interrupt vector and the controller mask
  // back without dropping the line.
  CloseLine();
  DosExit(0);
}
