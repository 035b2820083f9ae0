// Placeholders for operations whose layer has not been written yet: each stops the program
// loudly. Every definition is weak, so the real one wins as soon as it exists. This file goes
// away when the last operation has landed.
#include <cstdio>
#include <cstdlib>
#include "kit/comm/ansi.h"
#include "kit/comm/comm_port.h"
#include "kit/comm/status_line.h"
#include "kit/frame/conference.h"
#include "kit/frame/helpers.h"
#include "kit/frame/node_status.h"
#include "kit/frame/records.h"
#include "kit/frame/shutdown.h"
#include "kit/frame/startup.h"
#include "kit/frame/string_table.h"
#include "kit/output/display.h"
#include "kit/output/print.h"
#include "kit/output/translate.h"
#include "kit/session/events.h"
#include "kit/session/input.h"
#include "kit/session/screen_mode.h"
#include "kit/session/watchdog.h"
#include "platform/clock/clock.h"
#include "platform/dos/dos.h"
#include "platform/keyboard/keyboard.h"
#include "platform/serial/host_line.h"
#include "platform/service.h"
#include "platform/video/video.h"

// Standard error is unbuffered, so the message is out before abort() raises SIGABRT. No exit
// handlers or destructors of static objects run. Under the launcher the door then counts as ended
// by a signal: SIGABRT is 6 on Linux, which gives exit status 134. The attribute is needed as
// well: it is what lets the stubs with a return type end without a return statement.
[[noreturn]] static void PendingStop(const char* name) {
  std::fprintf(stderr, "graffo: %s is not built yet\n", name);
  std::abort();
}
#pragma GCC diagnostic ignored "-Wunused-parameter"
// Must stay below the includes, or a header that uses the same letter as a name would be
// rewritten. A weak definition already satisfies the linker, which does not fetch a member of a
// static library just to replace it; the real definition has to be in an object that is linked
// anyway.
#define W __attribute__((weak))
// A variable cannot stop the program as a function can. This is real storage, so code that reads
// or writes it runs on without a message until it calls one of the functions.
W AnsiStateRecord AnsiState;
// The text handed to PendingStop is typed by hand and is all the message has to go by, so it must
// be kept equal to the function's name when a stub is added or renamed.
W void AnsiReset() { PendingStop("AnsiReset"); }
W void AnsiPutChar(char ch) { PendingStop("AnsiPutChar"); }
W void OpenLine() { PendingStop("OpenLine"); }
// No value is made up here. A false answer would look like a quiet line and could keep a polling
// loop waiting for ever; stopping shows at once which call was reached.
W bool CharReady() { PendingStop("CharReady"); }
W bool RingDetected() { PendingStop("RingDetected"); }
W bool CarrierDetected() { PendingStop("CarrierDetected"); }
W void SendText(const Str& text) { PendingStop("SendText"); }
W void SendLine(const Str& text) { PendingStop("SendLine"); }
W uint8_t ReadChar() { PendingStop("ReadChar"); }
W void FlushLine() { PendingStop("FlushLine"); }
W void CloseLine() { PendingStop("CloseLine"); }
W void HangUp() { PendingStop("HangUp"); }
W void DrawStatusLine() { PendingStop("DrawStatusLine"); }
W void ClearStatusRows() { PendingStop("ClearStatusRows"); }
// The parameter types are part of the linked name. If they differ from those of the real function,
// the two are separate overloads and this one is not replaced.
W void WriteAttrText(uint8_t attribute, const Str& text) { PendingStop("WriteAttrText"); }
W void SetBlinkMode() { PendingStop("SetBlinkMode"); }
W void HideCursor() { PendingStop("HideCursor"); }
W void ShowCursor() { PendingStop("ShowCursor"); }
W void SetBorderColour(uint8_t colour) { PendingStop("SetBorderColour"); }
W void SetCapsLock(bool on) { PendingStop("SetCapsLock"); }
W void SetNumLock(bool on) { PendingStop("SetNumLock"); }
W void SetScrollLock(bool on) { PendingStop("SetScrollLock"); }
W void ScreenOn() { PendingStop("ScreenOn"); }
W void ScreenOff() { PendingStop("ScreenOff"); }
W void SaveScreen() { PendingStop("SaveScreen"); }
W void RestoreScreen() { PendingStop("RestoreScreen"); }
W void ReleaseSavedScreen() { PendingStop("ReleaseSavedScreen"); }
W Str ConfName(uint8_t conference) { PendingStop("ConfName"); }
W Str ConfPath(uint8_t conference) { PendingStop("ConfPath"); }
W uint8_t ConfLastFileArea(uint8_t conference) { PendingStop("ConfLastFileArea"); }
W int16_t ConfPosition(uint8_t conference) { PendingStop("ConfPosition"); }
W bool FileExists(const Str& path) { PendingStop("FileExists"); }
W Str StripTrailingBackslash(const Str& text) { PendingStop("StripTrailingBackslash"); }
W Str VisibleText(const Str& text) { PendingStop("VisibleText"); }
W Str UpperCase(const Str& text) { PendingStop("UpperCase"); }
W Str FitText(const Str& text, int width, bool pad) { PendingStop("FitText"); }
W Str WordOf(const Str& text, int n) { PendingStop("WordOf"); }
W int16_t TextToInt(const Str& text) { PendingStop("TextToInt"); }
// Stops before value is touched, so the caller cannot take this for a failed conversion.
W bool TextToIntChecked(const Str& text, int16_t* value) { PendingStop("TextToIntChecked"); }
W int32_t TextToLong(const Str& text) { PendingStop("TextToLong"); }
W Str IntToText(int16_t value, int width) { PendingStop("IntToText"); }
W Str LongToText(int32_t value, int width) { PendingStop("LongToText"); }
W Str TwoDigits(uint16_t value) { PendingStop("TwoDigits"); }
W Str RealToText(double value, int width) { PendingStop("RealToText"); }
W Str ClockNow() { PendingStop("ClockNow"); }
W Str ClockNowShort() { PendingStop("ClockNowShort"); }
W Str DateNow() { PendingStop("DateNow"); }
W int32_t ClockSecondsBetween(const Str& fromClock, const Str& toClock) { PendingStop("ClockSecondsBetween"); }
W void WriteNodeStatus(uint8_t activityCode, const Str& activityText) { PendingStop("WriteNodeStatus"); }
W void WriteLog(const Str& text) { PendingStop("WriteLog"); }
// The program-wide instance of the record type that PlanNodeConfig fills for the launcher. Here it
// is only storage; nothing in this file loads it.
W NodeConfigRecord NodeConfig;
W SessionRecordRecord SessionRecord;
W KitStateRecord KitState;
// The attribute is a promise to callers, whose code may have nothing after the call. PendingStop
// keeps it, but exitCode, reason and hangUp are all dropped: the process ends by SIGABRT, not with
// the code asked for.
W [[noreturn]] void EndSession(uint8_t exitCode, const Str& reason, bool hangUp) { PendingStop("EndSession"); }
// Static storage starts at zero, so this begins as 0, which lies outside the valid nodes 1..225,
// and quickStart below begins as false.
W uint8_t cmdNodeNumber;
W bool quickStart;
W int startCursorX;
W int startCursorY;
W DosFile captureFile;
// Starts as a null pointer, since static storage is zeroed; no screen is held until something
// assigns it.
W uint8_t* savedScreen;
W void KitStartup() { PendingStop("KitStartup"); }
W void OpenCaptureFile() { PendingStop("OpenCaptureFile"); }
// The table can be read as plain storage, but filling it with LoadStringTable or asking GetString
// for an entry stops the program.
W StringTableRecord StringTable;
W bool LoadStringTable() { PendingStop("LoadStringTable"); }
W Str GetString(int16_t n) { PendingStop("GetString"); }
W void ReleaseStringTable() { PendingStop("ReleaseStringTable"); }
W bool DisplayFile(const Str& name) { PendingStop("DisplayFile"); }
W bool DisplayFileRaw(const Str& name) { PendingStop("DisplayFileRaw"); }
W void Print(const Str& text) { PendingStop("Print"); }
W void PrintLine(const Str& text) { PendingStop("PrintLine"); }
// Takes a reference that is not const, unlike its neighbours, so it accepts only a named Str and
// no temporary. The reference is part of the linked name and must match the real function.
W void PrintBuffer(Str& text) { PendingStop("PrintBuffer"); }
W void PrintRaw(const Str& text) { PendingStop("PrintRaw"); }
W void PrintLineRaw(const Str& text) { PendingStop("PrintLineRaw"); }
W void PrintCallerText(const Str& text) { PendingStop("PrintCallerText"); }
W void PrintLineCallerText(const Str& text) { PendingStop("PrintLineCallerText"); }
W void CursorLeft(int16_t n) { PendingStop("CursorLeft"); }
W void CursorRight(int16_t n) { PendingStop("CursorRight"); }
W void CursorUp(int16_t n) { PendingStop("CursorUp"); }
W void GotoXY(int16_t column, int16_t row) { PendingStop("GotoXY"); }
W void LocalColourPrint(const Str& text) { PendingStop("LocalColourPrint"); }
W void LocalWrite(const Str& piece) { PendingStop("LocalWrite"); }
W void LocalWriteLineEnd() { PendingStop("LocalWriteLineEnd"); }
W void CaptureWrite(const Str& piece) { PendingStop("CaptureWrite"); }
W void CaptureWriteLine(const Str& piece) { PendingStop("CaptureWriteLine"); }
W TranslatedText TranslateText(const Str& text, bool live, TranslateMode mode) { PendingStop("TranslateText"); }
W void FindNextEvent() { PendingStop("FindNextEvent"); }
W void RunEvent() { PendingStop("RunEvent"); }
W Str DescribeNextEvent() { PendingStop("DescribeNextEvent"); }
W SysopKeyHandler SysopKeyHook;
W uint8_t WaitRawKey() { PendingStop("WaitRawKey"); }
W uint8_t GetKey() { PendingStop("GetKey"); }
W Str InputLine(int16_t maxLength) { PendingStop("InputLine"); }
W void EraseBack(uint8_t n) { PendingStop("EraseBack"); }
W void PressAnyKey() { PendingStop("PressAnyKey"); }
W void MorePrompt() { PendingStop("MorePrompt"); }
W void ApplyTextMode() { PendingStop("ApplyTextMode"); }
W void ResetLocalScreen() { PendingStop("ResetLocalScreen"); }
W void CheckTimeLimit() { PendingStop("CheckTimeLimit"); }
W bool WatchdogPoll() { PendingStop("WatchdogPoll"); }
// The definitions from here to AdvanceVirtualClock have strong counterparts in
// platform/clock/clock.cpp, which replace them when that object is linked. ClockTimeOfDayMs,
// defined there too, has no stub here, so a program that calls it needs that object.
W void SetClockSource(const ClockSource& source) { PendingStop("SetClockSource"); }
W DosTime GetTime() { PendingStop("GetTime"); }
W DosDate GetDate() { PendingStop("GetDate"); }
W int64_t ClockMillis() { PendingStop("ClockMillis"); }
W void Delay(uint32_t ms) { PendingStop("Delay"); }
// Has no initial value of its own. The strong definition starts from a fixed date and time with a
// step of 0, and its initial value is the one that counts once it is linked.
W VirtualClockState VirtualClock;
W void UseVirtualClock(int year, int month, int day, int hour, int minute, int second) { PendingStop("UseVirtualClock"); }
W void AdvanceVirtualClock(int64_t ms) { PendingStop("AdvanceVirtualClock"); }
W void SetCommandLine(int argc, char** argv) { PendingStop("SetCommandLine"); }
W int ParamCount() { PendingStop("ParamCount"); }
W std::string ParamStr(int index) { PendingStop("ParamStr"); }
W std::string DosGetEnv(std::string_view name) { PendingStop("DosGetEnv"); }
W std::string DosHostPath(std::string_view dosPath) { PendingStop("DosHostPath"); }
// The file calls from here on give no error code back, so a caller's handling of a failed open,
// read or write is not reached: the stop comes first and no file is touched.
W uint16_t DosOpen(DosFile& file, std::string_view dosPath, DosOpenMode mode) { PendingStop("DosOpen"); }
W uint16_t DosRead(DosFile& file, void* buffer, uint32_t count, uint32_t* got) { PendingStop("DosRead"); }
W uint16_t DosReadExact(DosFile& file, void* buffer, uint32_t count) { PendingStop("DosReadExact"); }
W int DosGetByte(DosFile& file) { PendingStop("DosGetByte"); }
W int DosPeekByte(DosFile& file) { PendingStop("DosPeekByte"); }
W bool DosEof(DosFile& file) { PendingStop("DosEof"); }
W uint16_t DosWrite(DosFile& file, const void* buffer, uint32_t count) { PendingStop("DosWrite"); }
W uint16_t DosSeek(DosFile& file, uint32_t offset) { PendingStop("DosSeek"); }
W uint16_t DosCommit(DosFile& file) { PendingStop("DosCommit"); }
W uint16_t DosLock(DosFile& file, uint32_t offset, uint32_t length) { PendingStop("DosLock"); }
W uint16_t DosUnlock(DosFile& file, uint32_t offset, uint32_t length) { PendingStop("DosUnlock"); }
W uint16_t DosClose(DosFile& file) { PendingStop("DosClose"); }
W bool DosIsOpen(const DosFile& file) { PendingStop("DosIsOpen"); }
W uint16_t DosRename(std::string_view fromDosPath, std::string_view toDosPath) { PendingStop("DosRename"); }
W uint16_t DosDelete(std::string_view dosPath) { PendingStop("DosDelete"); }
W uint16_t DosFindFirst(std::string_view dosPath, uint8_t attr, DosSearchRec& rec) { PendingStop("DosFindFirst"); }
// The hook is not stored, and abort() would not run it either.
W void AddExitHook(ExitHook hook) { PendingStop("AddExitHook"); }
W [[noreturn]] void DosExit(int code) { PendingStop("DosExit"); }
W void DosReportLine(std::string_view cp437) { PendingStop("DosReportLine"); }
W [[noreturn]] void RuntimeErrorStop(uint16_t code) { PendingStop("RuntimeErrorStop"); }
// Stops whatever the result is, even 0, because the argument is not looked at.
W void CheckIo(uint16_t result) { PendingStop("CheckIo"); }
W KeyboardBufferState KeyboardBuffer;
W void KeyboardPush(uint8_t character, uint8_t scanCode) { PendingStop("KeyboardPush"); }
W void KeyboardClear() { PendingStop("KeyboardClear"); }
W bool KeyPressed() { PendingStop("KeyPressed"); }
W uint8_t ReadKey() { PendingStop("ReadKey"); }
W void AttachComLine(int port, const HostLine& line) { PendingStop("AttachComLine"); }
W void DetachComLines() { PendingStop("DetachComLines"); }
// Does not answer null for a port without a line; asking at all ends the program.
W const HostLine* ComLine(int port) { PendingStop("ComLine"); }
W void RegisterService(const ServiceHooks& hooks) { PendingStop("RegisterService"); }
W void ClearServices() { PendingStop("ClearServices"); }
W void SetIdleSleeper(IdleSleeper sleeper) { PendingStop("SetIdleSleeper"); }
W void ServicePoll() { PendingStop("ServicePoll"); }
// The Delay in platform/clock/clock.cpp calls this before it sleeps and ServicePoll afterwards.
// With that clock linked and this stub still in place, Delay(500) stops here without waiting, and
// the message names ServiceFlush rather than Delay.
W void ServiceFlush() { PendingStop("ServiceFlush"); }
W void ServiceIdle(int maxMs) { PendingStop("ServiceIdle"); }
W VideoStateRecord VideoState;
W void VideoReset(int rows) { PendingStop("VideoReset"); }
// No screen memory stands behind this or VideoSegment: they stop instead of handing out a pointer
// that a caller would write through.
W uint8_t* VideoMemory() { PendingStop("VideoMemory"); }
W uint8_t* VideoSegment(uint16_t segment) { PendingStop("VideoSegment"); }
W ConsoleStateRecord ConsoleState;
W void CrtWindow(int left, int top, int right, int bottom) { PendingStop("CrtWindow"); }
W void CrtGotoXY(int column, int row) { PendingStop("CrtGotoXY"); }
W int CrtWhereX() { PendingStop("CrtWhereX"); }
W int CrtWhereY() { PendingStop("CrtWhereY"); }
W void CrtTextColor(int colour) { PendingStop("CrtTextColor"); }
W void CrtTextBackground(int colour) { PendingStop("CrtTextBackground"); }
W void CrtWriteChar(char c) { PendingStop("CrtWriteChar"); }
W void CrtWrite(std::string_view text) { PendingStop("CrtWrite"); }
W void CrtWriteLn() { PendingStop("CrtWriteLn"); }
W void CrtClrScr() { PendingStop("CrtClrScr"); }
W void CrtClrEol() { PendingStop("CrtClrEol"); }
// The buffer is left as it was, so there is no empty line for a caller to mistake for input.
W int CrtReadLine(char* buffer, int maxLength) { PendingStop("CrtReadLine"); }
W void Int10h(Registers& regs) { PendingStop("Int10h"); }
W void BiosSetTextMode(uint8_t mode, bool font8x8) { PendingStop("BiosSetTextMode"); }
W void SpeakerTone(uint16_t hz) { PendingStop("SpeakerTone"); }
W void SpeakerOff() { PendingStop("SpeakerOff"); }
// Stops for plain ASCII characters too. PendingStop does not depend on it, since it prints its
// message through stdio and uses none of the operations stubbed here.
W char32_t Cp437ToUnicode(uint8_t c) { PendingStop("Cp437ToUnicode"); }
