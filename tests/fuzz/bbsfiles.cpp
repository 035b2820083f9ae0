// Fuzz target for bbsfiles' readable descriptions: any text built as a CONFIG record, a drop file
// and a string table. What builds has the record's size, its dump builds again to the same dump,
// and the escape form gives back any bytes it was made from.
#include "tools/bbsfiles/bbsfiles.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/frame/record_layout.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using BuildFn = bool (*)(const std::string&, std::vector<uint8_t>*, std::string*);
using DumpFn = std::string (*)(const std::vector<uint8_t>&);

void CheckBuild(BuildFn build, DumpFn dump, const std::string& text, size_t recordSize) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!build(text, &bytes, &error)) {
    FUZZ_CHECK(!error.empty());
    return;
  }
  FUZZ_CHECK(recordSize == 0 ? bytes.size() % 256 == 0 : bytes.size() == recordSize);
  const std::string dumped = dump(bytes);
  std::vector<uint8_t> again;
  std::string againError;
  if (!build(dumped, &again, &againError)) {
    std::fprintf(stderr, "dump does not build: %s\n%s\n", againError.c_str(), dumped.c_str());
    std::abort();
  }
  FUZZ_CHECK(dump(again) == dumped);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 4) {
    case 0:
      CheckBuild(BuildNodeConfig, DumpNodeConfig, text, static_cast<size_t>(kNodeConfigLayout.size));
      break;
    case 1:
      CheckBuild(BuildDropFile, DumpDropFile, text, static_cast<size_t>(kDropFileLayout.size));
      break;
    case 2:
      CheckBuild(BuildStringTable, DumpStringTable, text, 0);
      break;
    default: {
      std::string raw, error;
      FUZZ_CHECK(UnescapeText(EscapeText(text), &raw, &error));
      FUZZ_CHECK(raw == text);
      // Any text either unescapes or says why not.
      raw.clear();
      error.clear();
      if (!UnescapeText(text, &raw, &error)) FUZZ_CHECK(!error.empty());
      break;
    }
  }
  return 0;
}
