// Fuzz target for the BBS's binary records: any bytes decoded as a 10000-byte CONFIG record and as a
// 1453-byte drop file, directly and through ReadDropFile on QUODOOR/KPDOOR files. Strings never
// exceed their slot, and decoding what the encoder wrote gives the same bytes again.
#include "kit/frame/records.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kit/frame/record_layout.h"
#include "kit/frame/records_io.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// The record bytes: the input repeated, or cut, to the record's size (a short file would stop the
// program by design).
std::vector<uint8_t> Sized(const uint8_t* data, size_t size, int recordSize) {
  std::vector<uint8_t> bytes(static_cast<size_t>(recordSize), 0);
  if (size == 0) return bytes;
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = data[i % size];
  return bytes;
}

void CheckStringSlots(const RecordLayout& layout, void* record) {
  for (int f = 0; f < layout.fieldCount; ++f) {
    const FieldLayout& field = layout.fields[f];
    if (field.type != FieldType::kString) continue;
    for (int i = field.firstIndex; i < field.firstIndex + field.count; ++i) {
      const Str* s = static_cast<const Str*>(field.member(record, i));
      FUZZ_CHECK(s->len <= field.width);
    }
  }
}

// decode -> encode -> decode -> encode: both encodings are the same bytes.
template <typename Record>
void CheckRoundTrip(const RecordLayout& layout, const std::vector<uint8_t>& bytes) {
  static Record first, second;  // large records; kept off the stack
  first = {};
  second = {};
  DecodeRecord(layout, bytes.data(), &first);
  CheckStringSlots(layout, &first);
  std::vector<uint8_t> once(bytes.size(), 0), twice(bytes.size(), 0);
  EncodeRecord(layout, &first, once.data());
  DecodeRecord(layout, once.data(), &second);
  EncodeRecord(layout, &second, twice.data());
  FUZZ_CHECK(once == twice);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzResetMachine();
  const std::vector<uint8_t> config = Sized(data, size, kNodeConfigLayout.size);
  const std::vector<uint8_t> drop = Sized(data, size, kDropFileLayout.size);
  CheckRoundTrip<NodeConfigRecord>(kNodeConfigLayout, config);
  CheckRoundTrip<DropFileRecord>(kDropFileLayout, drop);

  // The file path: QUODOOR, then KPDOOR (the bytes reversed) when the node uses the other drop file.
  const std::string& dir = FuzzScratchDir();
  FuzzWriteFile(dir + "/QUODOOR.3", drop.data(), drop.size());
  std::vector<uint8_t> alt(drop.rbegin(), drop.rend());
  FuzzWriteFile(dir + "/KPDOOR.3", alt.data(), alt.size());
  NodeConfig.dataDir = Str(std::string_view(dir));
  NodeConfig.useAltDropFile = size > 0 && (data[0] & 1);
  StartupState.cmdNodeNumber = 3;
  ReadDropFile();
  CheckStringSlots(kDropFileLayout, &SessionRecord);
  return 0;
}
