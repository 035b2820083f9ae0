// The local screen's text mode from the node's screen flags, and the clear-and-redraw that a
// clear-screen request runs: mode switch, window under the status line, status line.
// Reads NodeConfig and SessionRecord; drives the video BIOS and the console window only.
#include "kit/session/screen_mode.h"

#include "kit/comm/status_line.h"
#include "kit/frame/records.h"
#include "platform/video/video.h"

namespace {

constexpr uint8_t kMonoText80 = 2;    // BIOS mode: 80-column monochrome text
constexpr uint8_t kColourText80 = 3;  // BIOS mode: 80-column colour text
constexpr int kScreen50Flag = 4;      // index of screen50 below: the one mode with the 8x8 font

}  // namespace

void ApplyTextMode() {
  const NodeConfigRecord& n = NodeConfig;
  uint8_t base = n.monochromeScreen ? kMonoText80 : kColourText80;
  const bool flags[] = {n.screen25, n.screen30, n.screen34, n.screen43, n.screen50, n.screen60};
  bool switched = false;
  for (int i = 0; i < 6; ++i) {
    if (!flags[i]) continue;
    BiosSetTextMode(base, i == kScreen50Flag);
    switched = true;
  }
  // With no flag set a clear-screen request would otherwise leave the screen as it was; switch
  // to the mode that matches the line count in force instead.
  if (!switched) BiosSetTextMode(base, KitState.screenLines == 50);
}

void ResetLocalScreen() {
  ApplyTextMode();
  if (SessionRecord.statusLineOn) {
    CrtWindow(1, 3, kScreenColumns, KitState.screenLines);
    DrawStatusLine();
  }
}
