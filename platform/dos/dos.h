// DOS services as the kit relies on them: environment and command line, files with DOS-style
// results (the I/O-result register), directory search with packed date and time, path mapping from
// DOS names to host paths, the runtime I/O error stop and program exit (INT 21h 4Ch).
// The actual file system calls go through DosFileSystem (file_system.h), filled by the host.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// DOS-style results.
inline constexpr uint16_t kDosOk = 0;
inline constexpr uint16_t kDosFileNotFound = 2;
inline constexpr uint16_t kDosPathNotFound = 3;
inline constexpr uint16_t kDosTooManyOpenFiles = 4;
inline constexpr uint16_t kDosAccessDenied = 5;
inline constexpr uint16_t kDosNoMoreFiles = 18;  // a directory search found nothing
inline constexpr uint16_t kDosLockViolation = 33;
inline constexpr uint16_t kDosReadPastEnd = 100;
inline constexpr uint16_t kDosDiskWriteError = 101;
inline constexpr uint16_t kDosFileNotOpen = 103;
inline constexpr uint16_t kDosNotOpenForInput = 104;
inline constexpr uint16_t kDosNotOpenForOutput = 105;
inline constexpr uint16_t kDosInvalidNumber = 106;
inline constexpr uint16_t kDosHeapOverflow = 203;

// DOS extended errors (INT 21h 59h) that are no result of their own: why a call failed, where its
// result tells only what failed. Extended errors 2 to 5 and 33 are the results of the same numbers.
inline constexpr uint16_t kDosInvalidHandle = 6;
inline constexpr uint16_t kDosWriteProtected = 19;  // a read-only file system
inline constexpr uint16_t kDosGeneralFailure = 31;  // a cause DOS has no closer word for
inline constexpr uint16_t kDosDiskFull = 39;

// Directory search attribute bits.
inline constexpr uint8_t kAttrReadOnly = 0x01;
inline constexpr uint8_t kAttrHidden = 0x02;
inline constexpr uint8_t kAttrSystem = 0x04;
inline constexpr uint8_t kAttrDirectory = 0x10;
inline constexpr uint8_t kAttrArchive = 0x20;

enum class DosOpenMode : uint8_t {
  kRead,       // existing file, read only
  kWrite,      // create or truncate, write only
  kAppend,     // existing file, writes go to its end
  kReadWrite,  // existing file, read and write
  // Writes go to its end, created when missing (in the one open, so two programs that both find no
  // file never cut each other's bytes); made readable by its owner and the owner's group alone
  // (files that name callers).
  kAppendPrivate,
  // A file held for its lock: read and write, created when missing, reachable by its owner and the
  // owner's group alone. A stranger who can open a file can hold a read lock on it, so one that
  // others may open is taken from them: an empty one gives its name to a fresh private file, one
  // with contents loses their permissions.
  kLockFile,
};

// Why a file call failed, as the host told it. A result of 5 may be a missing permission, a
// read-only file system or a full disk; the extended error tells which (5, 19 or 39).
struct DosFailureRecord {
  uint16_t error = 0;     // DOS extended error of the failure; 0 while none
  char reason[160] = {};  // the host's words for it ("Permission denied"); empty while none
};

struct DosFile {
  int handle = -1;                        // file system handle (> 0); 0 or -1 when not open
  DosOpenMode mode = DosOpenMode::kRead;  // how it was opened
  uint8_t buffer[4096];                   // read buffer for byte and line reading
  uint32_t bufferFill = 0;                // bytes in buffer
  uint32_t bufferPos = 0;                 // next unread byte in buffer
  bool atEnd = false;                     // the host reported the end of the file
  uint16_t readError = 0;                 // DOS result of a failed buffered read (DosGetByte saw -1)
  DosFailureRecord failure;               // the last failed host call on this file, its open included
};

struct DosSearchRec {
  char name[256];      // file name as found on the host
  uint32_t size;       // bytes
  uint8_t attr;        // attribute bits
  int32_t packedTime;  // DOS date in the high word, DOS time in the low word
};

// Packed DOS date (year-1980)<<9 | month<<5 | day and time hour<<11 | minute<<5 | second/2.
// Instants before 1980 pack as 1980-01-01 00:00:00, after 2107 as 2107-12-31 23:59:58.
int32_t PackDosDateTime(int year, int month, int day, int hour, int minute, int second);
int32_t PackDosDateTimeOf(int64_t localSeconds);  // seconds since 1970-01-01 00:00 local

// Environment and command line (set once by main()).
void SetCommandLine(int argc, char** argv);
int ParamCount();                 // arguments after the program name
std::string ParamStr(int index);  // 1-based; empty when missing
std::string DosGetEnv(std::string_view name);

// Path mapping: "\" becomes "/", "X:" maps to the host directory set for drive X (SetDosDrive,
// from the host's DOOR_DRIVE_X), and each component that does not exist as written is matched
// case-insensitively against its directory.
void SetDosDrive(char letter, std::string_view hostDir);  // an empty hostDir unmaps the drive
std::string DosHostPath(std::string_view dosPath);

uint16_t DosOpen(DosFile& file, std::string_view dosPath, DosOpenMode mode);
uint16_t DosRead(DosFile& file, void* buffer, uint32_t count, uint32_t* got);  // got < count at the end
uint16_t DosReadExact(DosFile& file, void* buffer, uint32_t count);            // 100 when short
int DosGetByte(DosFile& file);   // next byte, -1 at the end of the file (or on an error)
int DosPeekByte(DosFile& file);  // the same without taking it
bool DosEof(DosFile& file);
// Writes go to the file's write-behind buffer and reach the host when it fills, at DosSeek,
// DosCommit, DosClose and DosDiskReset. A failed host write is reported by the call that made it
// (101 for a full disk, 103 for a handle the host no longer knows) or, after DosDiskReset, by the
// file's next call; DosClose closes the file in either case.
uint16_t DosWrite(DosFile& file, const void* buffer, uint32_t count);
uint16_t DosSeek(DosFile& file, uint32_t offset);
uint16_t DosCommit(DosFile& file);  // INT 21h 68h: the buffer, then the host's copy to the disk
// INT 21h 0Dh: every file's waiting bytes to the host. The service points call it before the
// program waits, so an open file (the capture) is never further behind than the last wait.
void DosDiskReset();
uint16_t DosLock(DosFile& file, uint32_t offset, uint32_t length);  // INT 21h 5Ch: 33 when held
uint16_t DosUnlock(DosFile& file, uint32_t offset, uint32_t length);
// INT 21h 5Ch, retried by the host until the region is free: the caller sleeps in the host's lock
// queue and wakes when the holder lets go. 33 when timeoutMs pass first.
uint16_t DosLockWait(DosFile& file, uint32_t offset, uint32_t length, uint32_t timeoutMs);
// INT 21h 40h with no bytes: the file ends at its current position.
uint16_t DosTruncate(DosFile& file);
uint16_t DosClose(DosFile& file);  // 103 when not open
// Whether dosPath still names the open file (a lock file may have been replaced since it was
// opened); true where the host cannot tell.
bool DosFileIsAt(const DosFile& file, std::string_view dosPath);
bool DosIsOpen(const DosFile& file);
// failure, when given, gets why the rename or the delete failed.
uint16_t DosRename(std::string_view fromDosPath, std::string_view toDosPath,
                   DosFailureRecord* failure = nullptr);
uint16_t DosDelete(std::string_view dosPath, DosFailureRecord* failure = nullptr);
// Whether the failure was extended error 5, a missing permission (not a read-only file system, a
// full disk or a folder in the way, which a result of 5 may also be).
bool DosAccessWasDenied(const DosFailureRecord& failure);

// The first entry matching the path's last component ("?" and "*" allowed, "*.*" is everything),
// letter case ignored. Ordinary files always match; directories and hidden (dot) files only with
// their attribute bit in attr. 18 when nothing matches, 3 when the directory does not exist.
uint16_t DosFindFirst(std::string_view dosPath, uint8_t attr, DosSearchRec& rec);

// Program end. Exit hooks run first (the host restores the terminal and flushes the lines).
// Hooks run in reverse order of registration (last set up, first torn down). DosExit flushes the
// service points, runs the hooks once, flushes stdio and ends the process with std::_Exit, so no
// static destructor runs under a half-finished kit; an exit from inside a hook skips the rest.
using ExitHook = void (*)(int code);
void AddExitHook(ExitHook hook);
void ClearExitHooks();  // tests
[[noreturn]] void DosExit(int code);

// Writes one line of code page 437 text to the local console (at the cursor, then CR LF) and the same
// line as UTF-8 to stderr. Exit texts and error reports use it (stdout may be the caller's line).
void DosReportLine(std::string_view cp437);
// One note for the sysop on stderr only (UTF-8 from code page 437), leaving the local screen as the
// caller's mirror.
void DosNoteLine(std::string_view cp437);

// The runtime I/O error stop: a report naming the number on the local console and stderr, then
// exit with the number as the exit code.
[[noreturn]] void RuntimeErrorStop(uint16_t code);
// Stops with the result when it is not 0; the kit's one check after operations that must succeed.
void CheckIo(uint16_t result);
