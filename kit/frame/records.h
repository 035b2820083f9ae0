// The BBS's records as the kit holds them in memory: the node configuration (CONFIG.<node>), the
// caller's drop file (QUODOOR.<node> / KPDOOR.<node>), the kit's own session state and the globals
// that start-up fills.
// File offsets are given beside each field; records_io.cpp decodes them field by field.
#pragma once

#include <cstdint>

#include "kit/text.h"
#include "platform/dos/dos.h"

inline constexpr int kNodeConfigSize = 10000;  // bytes of one CONFIG.<node> record
inline constexpr int kDropFileSize = 1453;     // bytes of one QUODOOR.<node> / KPDOOR.<node> record
inline constexpr int kSysopMacroCount = 20;
inline constexpr int kProtocolCount = 20;  // protocolName[1..20]; slot 0 unused
inline constexpr int kLanguageCount = 5;   // languageTextDir[1..5]; slot 0 unused

struct NodeConfigRecord {
  Str boardName;                            // 0 string[30]: macro BOARDNAME
  Str sysopName;                            // 31 string[30]: macro SYSOP, split chat header
  Str boardLocation;                        // 62 string[30]: macro LOCATED
  Str systemDir;                            // 113 string (to 173): string table, CONFCFG.<node>, WORDWRAP.CFG
  Str dataDir;                              // 174 string (to 600): drop files, NODE.<node>, EVENTS.<node>
  Str confInfoDir;                          // 601 string (to 722): <group>.NFO
  Str logDir;                               // 723 string (to 844): QUOCAP.<node>, LOG<node>.TXT
  uint8_t uartIrqOverride;                  // 845: 0 = port table, else this IRQ with the two texts below
  Str uartVectorText;                       // 846 string[3]: interrupt vector number as text
  Str uartBaseText;                         // 850 string[5]: I/O base address as text
  uint8_t commDriver;                       // 856: 1 FOSSIL, 2 internal UART, other = no line
  uint8_t commPort;                         // 857: 1 = COM1
  int32_t portSpeed;                        // 858: bit/s; 0 = local node
  char parity;                              // 862: 'E'/'e' even, 'O'/'o' odd, else none
  uint8_t dataBits;                         // 863
  uint8_t stopBits;                         // 864: 2 = two stop bits, else one
  Str modemExitCommand;                     // 938 string (to 1081): sent + CR CR before the final hang-up
  Str modemOffHookCommand;                  // 1082 string (to 1457): sent + CR by the off-hook event
  Str systemPassword;                       // 1458 string[15]: shown masked on a status page
  Str systemPassword2;                      // 1474 string[15]
  Str newUserPassword;                      // 1490 string[15]
  Str vipPassword;                          // 1506 string[15]
  bool ringAlarmFlash;                      // 1532: incoming-call alarm flashes border and lights
  bool ringAlarmSound;                      // 1533: incoming-call alarm sounds
  bool useAltDropFile;                      // 1538: also look for KPDOOR.<node>
  bool screenBlankerOn;                     // 1541
  uint16_t screenBlankSeconds;              // 1542: idle seconds before the local screen is blanked
  uint8_t statusColorA;                     // 1546: status line text colour 0-15
  uint8_t statusColorB;                     // 1547: status line background colour
  uint8_t statusColorC;                     // 1548: highlight colour
  bool monochromeScreen;                    // 1553: video memory at B000h instead of B800h
  bool confNumbersFromNfo;                  // 1556: CONFNUM prints the position in the group file
  Str sysopMacro[kSysopMacroCount];         // 2313 + 66k string[65], k = 0..19
  Str protocolName[kProtocolCount + 1];     // 4028 + 31n string[30], n = 1..20
  Str languageTextDir[kLanguageCount + 1];  // 4643 + 61n string[60], n = 1..5
  bool screen25;                            // 5317: 25-line mode; picks 25 as screenLines at start-up
  bool screen30;                            // 5318
  bool screen34;                            // 5319
  bool screen43;                            // 5320
  bool screen50;                            // 5321
  bool screen60;                            // 5322
  bool ringDetectLocal;                     // 5330: watch the ring line during a local session
};

// The caller and the session as the drop file holds them; its single instance is SessionRecord.
struct DropFileRecord {
  Str userName;                  // 0 string[30]
  Str userLocation;              // 31 string[30]
  Str realName;                  // 62 string[30]
  Str netName;                   // 93 string[30]
  Str userPassword;              // 124 string[15]: shown masked on a status page
  Str phone;                     // 140 string[30]
  Str computer;                  // 171 string[30]
  Str confAccessGroup;           // 202 string[3]: names <group>.NFO
  int32_t confNumber;            // 206
  uint8_t pageLength;            // 210: caller's screen lines
  uint8_t ratioValue;            // 212
  uint8_t ratioType;             // 213: 0 none, 1 files and bytes, 2 files, 3 bytes, 4 disabled
  uint8_t securityLevel;         // 214
  int32_t callCount;             // 215
  int32_t uploadFiles;           // 227
  int32_t downloadFiles;         // 231
  double uploadBytes;            // 235
  double downloadBytes;          // 243
  int32_t bytesDownloadedToday;  // 251
  int32_t dailyByteLimit;        // 255
  int32_t messagesLeft;          // 259
  int32_t messagesRead;          // 263
  int32_t cpsUp;                 // 267: characters per second
  int32_t cpsDown;               // 271
  Str lastDateOn;                // 323 string (to 367)
  int32_t timeLeftSeconds;       // 368: seconds left; recomputed by every time check
  int32_t nodeValue97;           // 384: copied to NODE.<node>
  uint8_t language;              // 400: 1..5
  uint8_t protocolNumber;        // 401: 0 = none
  bool hidden;                   // 403
  Str sentBy;                    // 405 string (to 504): macro SENTBY
  bool forceFlagF;               // 506
  uint8_t whoVisible;            // 525: a byte, passed to NODE.<node> as the BBS wrote it
  Str timeBaseClock;             // 675 string[8]: hh:mm:ss from which elapsed time counts
  Str onlineBaudText;            // 684 string[6]
  Str baudString;                // 691 string (to 732)
  bool flagS;                    // 754
  bool flagC;                    // 755
  bool statusLineOn;             // 756
  bool captureOn;                // 757
  bool flagF;                    // 758
  bool sysopPaged;               // 760
  Str graphicsMode;              // 761 string[3]: "ANS" or "ASC"
  bool localMode;                // 765
  int32_t nodeValue62;           // 1114: copied to NODE.<node>
  uint8_t nodeNumber;            // 1118: node number as the BBS wrote it
  uint8_t nodeValue105;          // 1119: copied to NODE.<node>
};

// One timed event (38 bytes in the original layout): time text, action flags, argument.
struct EventRecord {
  Str time;       // hh:mm, at most 5 characters
  uint8_t flags;  // bits 0-3 kind, 10h/20h who bits, 40h hang up, 80h off hook
  Str arg;        // at most 30 characters
};

struct KitStateRecord {
  bool pagePauseOn;            // a more prompt is due after pageLength lines
  uint8_t lineCounter;         // lines printed since the last pause (wraps)
  uint8_t screenLines;         // bottom row of the local window (25 or 50)
  bool timeWarned;             // the low-time warning has been shown
  int32_t timeLimitSeconds;    // seconds the caller may stay, counted from timeBaseClock
  Str nextEventTime;           // hh:mm of the next event
  uint8_t nextEventFlags;      // action bits of the next event
  Str nextEventArg;            // argument of the next event
  EventRecord lastEvent;       // the event that fired last
  uint8_t statusPage;          // page shown on the second status row
  uint8_t lastKeySource;       // 1 local keyboard, 2 line
  uint16_t lastMinuteChecked;  // clock minute at the last event check
  bool forcedLogoffPending;    // a logoff event has fired
  bool displayAborted;         // the caller stopped a file display
  Str lastKeyClock;            // hh:mm:ss of the last local key, for the blanker
  bool screenBlanked;          // the local screen is blanked
  int32_t altDropStamp;        // packed DOS date and time a KPDOOR file must differ from
  bool fileDisplayOff;         // file displays are skipped
  uint8_t statusCycle;         // counter of the status page cycle key
};

// The kit's globals besides the records: what start-up takes from the command line and the local
// screen, and the two resources that live through the session.
struct StartupStateRecord {
  uint8_t cmdNodeNumber;  // node number from the command line, 1..225
  bool quickStart;        // second argument "QUICK": no string table
  int startCursorX;       // local cursor column where the BBS left it (1-based)
  int startCursorY;       // local cursor row where the BBS left it (1-based)
  DosFile captureFile;    // QUOCAP.<node>, open while SessionRecord.captureOn
  uint8_t* savedScreen;   // saved local screen (10002 bytes) or nullptr
};

extern NodeConfigRecord NodeConfig;
extern DropFileRecord SessionRecord;
extern KitStateRecord KitState;
extern StartupStateRecord StartupState;
