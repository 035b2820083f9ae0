// The kit's start-up: finds the BBS (QUORIN), takes the node number, reads the records and the
// string table, sets the kit's start values, opens the line and the capture file, draws the status
// line and narrows the local screen to the window under it. The door starts after it returns.
#include "kit/frame/startup.h"

#include "kit/comm/ansi.h"
#include "kit/comm/comm_port.h"
#include "kit/comm/status_line.h"
#include "kit/frame/helpers.h"
#include "kit/frame/records.h"
#include "kit/frame/records_io.h"
#include "kit/frame/string_table.h"
#include "kit/output/print.h"
#include "kit/session/sysop_keys.h"
#include "platform/dos/dos.h"
#include "platform/memory.h"
#include "platform/video/video.h"

namespace {

constexpr int kFirstNode = 1;
constexpr int kLastNode = 225;
constexpr char kBulletCp437 = '\xFE';    // the small square of code page 437
constexpr char kRuleCharCp437 = '\xC4';  // box-drawing horizontal line
constexpr int kRuleWidth = 76;
constexpr int kStatusRows = 2;  // rows 1 and 2 belong to the status line
// The string table's four parts (strings 1..50, 51..99, 100..150, 151..200) and the kit's state.
constexpr uint64_t kStartupStorageBytes = 12800 + 12544 + 13056 + 12800 + sizeof(KitStateRecord);

// The three start-up errors: a cleared local screen, banner, rule and message; exit code 1.
[[noreturn]] void StartupError(const Str& message) {
  CrtClrScr();
  DosReportLine("QUORIN UART doorkit Version 1.1");
  DosReportLine(Str::Repeat(kRuleCharCp437, kRuleWidth).View());
  DosReportLine((Str::Of(kBulletCp437) + " " + message).View());
  DosExit(1);
}

}  // namespace

void SetKitStartValues() {
  KitState.lineCounter = 1;
  KitState.screenLines = NodeConfig.screen25 ? 25 : 50;
  KitState.timeLimitSeconds = SessionRecord.timeLeftSeconds;
  KitState.nextEventTime = "00:00";
  KitState.nextEventFlags = 1;
  KitState.lastEvent.time = "xx:xx";  // never equals a clock time: no event counts as fired
  KitState.lastKeyClock = ClockNow();
  KitState.statusPage = 1;
}

int32_t CheckStartupErrors() {
  AnsiReset();

  const Str home(DosGetEnv("QUORIN"));
  if (home.Empty()) StartupError("Set enviromentstring (e.g. SET QUORIN=C:\\QUORIN)");

  // The whole value is range-checked, never a wrapped part of it: neither 257 nor 4294967297 is
  // taken for node 1. Text that is not a number counts as 0.
  const Str nodeArg(ParamStr(1));
  int32_t node = 0;
  TextToLongExact(nodeArg, &node);
  if (nodeArg.Empty() || node < kFirstNode || node > kLastNode)
    StartupError("Nodenumber expected on Commandline [1-225]");

  if (!FileExists(NodeFilePath(home, "CONFIG", node)))
    StartupError(NodeFilePath(StripTrailingBackslash(home), "CONFIG", node) + " does not exist!");
  return node;
}

void KitStartup() {
  const int32_t node = CheckStartupErrors();
  StartupState.cmdNodeNumber = static_cast<uint8_t>(node);
  StartupState.quickStart = UpperCase(Str(ParamStr(2))) == "QUICK";

  // The kit's state and the string table are single instances: creating them is resetting them,
  // but a machine that could not have held them still stops as it would have.
  if (FreeHeapBytes() < kStartupStorageBytes) RuntimeErrorStop(kDosHeapOverflow);
  KitState = {};
  ReleaseStringTable();
  StartupState.savedScreen = nullptr;

  ReadNodeConfig();
  ReadDropFile();
  if (!StartupState.quickStart) LoadStringTable();

  SetKitStartValues();
  // The sysop's function keys are served from inside every key wait from here on.
  InstallSysopKeys();

  if (NodeConfig.portSpeed == 0) SessionRecord.localMode = true;
  OpenLine();
  if (SessionRecord.captureOn) OpenCaptureFile();

  StartupState.startCursorX = CrtWhereX();
  StartupState.startCursorY = CrtWhereY();
  DrawStatusLine();

  if (KitState.screenLines > VideoState.rows + 1) {
    KitState.screenLines = 25;
    NodeConfig.screen25 = true;
    NodeConfig.screen50 = false;
  }

  CrtWindow(1, kStatusRows + 1, kScreenColumns, KitState.screenLines);
  if (StartupState.startCursorY - kStatusRows >= 1)
    CrtGotoXY(StartupState.startCursorX, StartupState.startCursorY - kStatusRows);
}
