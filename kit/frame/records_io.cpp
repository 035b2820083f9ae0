// Reading CONFIG.<node> and the drop files through the DOS file services, one whole record each,
// decoded field by field by the layout tables (never a packed struct cast).
#include "kit/frame/records_io.h"

#include "kit/frame/helpers.h"
#include "kit/frame/record_layout.h"
#include "kit/frame/records.h"
#include "platform/dos/dos.h"

namespace {

// The file is read whole into one buffer first, so a short file changes nothing before it stops.
uint8_t recordBuffer[kNodeConfigSize];

// Opens path and reads one record of layout into record; returns the open's result.
uint16_t ReadRecordFile(const Str& path, const RecordLayout& layout, void* record) {
  static DosFile file;
  const uint16_t opened = DosOpen(file, path.View(), DosOpenMode::kRead);
  if (opened != kDosOk) return opened;
  CheckIo(DosReadExact(file, recordBuffer, static_cast<uint32_t>(layout.size)));
  CheckIo(DosClose(file));
  DecodeRecord(layout, recordBuffer, record);
  return kDosOk;
}

}  // namespace

Str NodeFilePath(const Str& dir, const char* baseName, int node) {
  return dir + "\\" + baseName + "." + LongToText(node, 0);
}

uint16_t ReadNodeConfig() {
  const Str home(DosGetEnv("QUORIN"));
  return ReadRecordFile(NodeFilePath(home, "CONFIG", StartupState.cmdNodeNumber), kNodeConfigLayout,
                        &NodeConfig);
}

void ReadDropFile() {
  ReadRecordFile(NodeFilePath(NodeConfig.dataDir, "QUODOOR", StartupState.cmdNodeNumber), kDropFileLayout,
                 &SessionRecord);
  if (!NodeConfig.useAltDropFile) return;
  const Str altPath = NodeFilePath(NodeConfig.dataDir, "KPDOOR", StartupState.cmdNodeNumber);
  DosSearchRec found;
  if (DosFindFirst(altPath.View(), kAttrArchive, found) != kDosOk) return;
  if (found.packedTime == KitState.altDropStamp) return;
  ReadRecordFile(altPath, kDropFileLayout, &SessionRecord);
}
