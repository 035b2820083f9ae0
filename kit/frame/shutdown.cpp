// EndSession: the one end of a session that the kit decides. Node status, the line dropped or left
// up, the local screen reset, line and capture closed, storage released, closing lines, exit code.
#include "kit/frame/shutdown.h"

#include "kit/comm/comm_port.h"
#include "kit/comm/status_line.h"
#include "kit/frame/helpers.h"
#include "kit/frame/node_status.h"
#include "kit/frame/records.h"
#include "kit/frame/string_table.h"
#include "platform/dos/dos.h"
#include "platform/video/video.h"

namespace {
constexpr uint8_t kSysopExitCode = 100;  // the caller goes back to the BBS still connected
constexpr uint8_t kTextMode80x25Colour = 3;
constexpr char kBox = '\xFE';   // code page 437 small square, the closing lines' bullet
constexpr char kRule = '\xC4';  // code page 437 horizontal line
constexpr int kRuleLength = 76;
}  // namespace

void EndSession(uint8_t exitCode, const Str& reason, bool hangUp) {
  const int programExitCode = exitCode;
  uint8_t shownCode = exitCode;

  WriteNodeStatus(0, Str());

  if (NodeConfig.portSpeed != 0) {
    if (hangUp) {
      // Sent even when carrier is gone: the modem itself still hears it.
      SendText(NodeConfig.modemExitCommand + "\r\r");
      HangUp();
    } else if (exitCode == kSysopExitCode) {
      // The line stays up for the BBS; that is no error worth showing.
      shownCode = 0;
    } else {
      HangUp();
    }
  }

  // The DOS file API returns each result to its caller; there is no pending I/O error to discard.

  BiosSetTextMode(kTextMode80x25Colour, false);
  DosReportLine("QUORIN Doorkit Version 1.1");
  DosReportLine(Str::Repeat(kRule, kRuleLength).View());
  DosReportLine((Str::Of(kBox) + " Closing Comport.").View());

  FlushLine();
  CloseLine();

  if (SessionRecord.captureOn) DosClose(StartupState.captureFile);

  ReleaseStringTable();
  if (StartupState.savedScreen != nullptr) ReleaseSavedScreen();
  KitState = {};

  if (!reason.Empty()) DosReportLine((Str::Of(kBox) + " " + reason).View());
  if (shownCode != 0) {
    DosReportLine((Str::Of(kBox) + " BBS closed with error: " + IntToText(shownCode, 0)).View());
  }

  DosExit(programExitCode);
}
