// The BBS's string table: loading STRS<language>.<node> (256-byte records, length byte first) into
// StringTable, and fetching a text by number. The kit only reads the file; the encoder is for the
// programs that write one.
#include "kit/frame/string_table.h"

#include <cstring>

#include "kit/frame/helpers.h"
#include "kit/frame/records.h"
#include "kit/frame/records_io.h"
#include "platform/dos/dos.h"

StringTableRecord StringTable;

namespace {

constexpr int kRequiredRecords = 150;  // a table shorter than this stops the program

DosFile tableFile;
uint8_t recordBytes[kStringRecordSize];

void TakeRecord(int k) {
  StringTable.entries[k].Assign(
      std::string_view(reinterpret_cast<const char*>(recordBytes + 1), recordBytes[0]));
}

}  // namespace

bool LoadStringTable() {
  const Str name = Str("STRS") + LongToText(SessionRecord.language, 0);
  const Str path = NodeFilePath(NodeConfig.systemDir, name.ToStd().c_str(), StartupState.cmdNodeNumber);
  if (DosOpen(tableFile, path.View(), DosOpenMode::kRead) != kDosOk) return true;
  for (int k = 1; k <= kRequiredRecords; k++) {
    CheckIo(DosReadExact(tableFile, recordBytes, kStringRecordSize));
    TakeRecord(k);
  }
  bool failed = false;
  for (int k = kRequiredRecords + 1; k <= kStringCount; k++) {
    if (DosReadExact(tableFile, recordBytes, kStringRecordSize) != kDosOk) {
      failed = true;
      break;
    }
    TakeRecord(k);
  }
  CheckIo(DosClose(tableFile));
  return failed;
}

Str GetString(int16_t n) {
  if (n < 1 || n > kStringCount) return Str("STRINGBASE ERROR! INDEX OUT OF RANGE!");
  return StringTable.entries[n];
}

void ReleaseStringTable() {
  StringTable = {};
}

std::vector<uint8_t> EncodeStringTable(const StringTableRecord& table) {
  std::vector<uint8_t> out(static_cast<size_t>(kStringCount) * kStringRecordSize, 0);
  for (int k = 1; k <= kStringCount; k++) {
    const std::string_view text = table.entries[k].View();
    uint8_t* record = out.data() + static_cast<size_t>(k - 1) * kStringRecordSize;
    record[0] = static_cast<uint8_t>(text.size());
    std::memcpy(record + 1, text.data(), text.size());
  }
  return out;
}
