// NODE.<node>, the 106-byte record the BBS's who-is-online display reads, and LOG<node>.TXT, the
// activity log of chat starts and ends. Both only record: every I/O error here is swallowed.
#include "kit/frame/node_status.h"

#include <cstring>

#include "kit/frame/helpers.h"
#include "kit/frame/records.h"
#include "platform/dos/dos.h"

namespace {

// Field offsets of the node status record.
constexpr int kOffUserName = 0;        // string[30]
constexpr int kOffUserLocation = 31;   // string[30]
constexpr int kOffNodeValue62 = 62;    // longint
constexpr int kOffPortSpeed = 66;      // longint, bit/s
constexpr int kOffWhoVisible = 70;     // byte
constexpr int kOffActivityCode = 71;   // byte
constexpr int kOffActivityText = 72;   // string[20]
constexpr int kOffTimeLeft = 93;       // longint, seconds
constexpr int kOffNodeValue97 = 97;    // longint
constexpr int kOffConfNumber = 101;    // longint
constexpr int kOffNodeValue105 = 105;  // byte

constexpr int kNameSlot = 30;
constexpr int kActivitySlot = 20;

void PutLong(uint8_t* record, int offset, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) record[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A string[n] field: the length byte, then the characters; a longer text is cut to the slot.
void PutString(uint8_t* record, int offset, int slot, const Str& text) {
  int n = text.Length() < slot ? text.Length() : slot;
  record[offset] = static_cast<uint8_t>(n);
  std::memcpy(record + offset + 1, text.Data(), static_cast<size_t>(n));
}

}  // namespace

void WriteNodeStatus(uint8_t activityCode, const Str& activityText) {
  uint8_t record[kNodeStatusSize] = {};
  PutString(record, kOffUserName, kNameSlot, SessionRecord.userName);
  PutString(record, kOffUserLocation, kNameSlot, SessionRecord.userLocation);
  PutLong(record, kOffNodeValue62, SessionRecord.nodeValue62);
  PutLong(record, kOffPortSpeed, NodeConfig.portSpeed);
  record[kOffWhoVisible] = SessionRecord.whoVisible;
  record[kOffActivityCode] = activityCode;
  PutString(record, kOffActivityText, kActivitySlot, activityText);
  PutLong(record, kOffTimeLeft, SessionRecord.timeLeftSeconds);
  PutLong(record, kOffNodeValue97, SessionRecord.nodeValue97);
  PutLong(record, kOffConfNumber, SessionRecord.confNumber);
  record[kOffNodeValue105] = SessionRecord.nodeValue105;

  Str path = NodeConfig.dataDir + "\\NODE." + IntToText(StartupState.cmdNodeNumber, 0);
  DosFile file;
  if (DosOpen(file, path.View(), DosOpenMode::kWrite) != kDosOk) return;
  DosWrite(file, record, kNodeStatusSize);
  DosClose(file);
}

void WriteLog(const Str& text) {
  if (SessionRecord.localMode) return;
  Str path = NodeConfig.logDir + "\\LOG" + IntToText(SessionRecord.nodeNumber, 0) + ".TXT";
  DosFile file;
  uint16_t result = DosOpen(file, path.View(), DosOpenMode::kAppend);
  // Only a missing log is created; any other failure must not truncate what is there.
  if (result == kDosFileNotFound) result = DosOpen(file, path.View(), DosOpenMode::kWrite);
  if (result != kDosOk) return;
  Str line = ClockNow() + "  " + text;
  DosWrite(file, line.Data(), static_cast<uint32_t>(line.Length()));
  DosWrite(file, "\r\n", 2);
  DosClose(file);
}
