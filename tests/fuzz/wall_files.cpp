// Fuzz target for the door's own files: any bytes as GRAFFO.INI and as graffo.dat, loaded from the
// current directory. The wall is checked against a plain model of the file: fifteen lines of at
// most 145 characters (CR LF, CR or LF end a line, Ctrl-Z ends the file) and the count after them.
// A count that is not a 16-bit decimal number stops the program by design; such inputs are skipped.
#include "door/wall_files.h"

#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/door.h"
#include "platform/keyboard/control_chars.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

struct WallModel {
  std::string lines[kWallLines + 1];  // what each slot must hold
  bool countValid = true;             // false: the program stops with 106
  int count = 0;                      // the count the file gives
};

WallModel ModelOf(std::string_view file) {
  WallModel m;
  const size_t end = file.find(static_cast<char>(kCtrlZ));
  if (end != std::string_view::npos) file = file.substr(0, end);
  size_t p = 0;
  for (int n = 1; n <= kWallLines && p < file.size(); ++n) {
    while (p < file.size() && file[p] != '\r' && file[p] != '\n') {
      if (m.lines[n].size() < static_cast<size_t>(kWallLineMax)) m.lines[n] += file[p];
      ++p;
    }
    // CR LF, CR alone and LF alone each end one line.
    if (p < file.size() && file[p] == '\r') {
      ++p;
      if (p < file.size() && file[p] == '\n') ++p;
    } else if (p < file.size()) {
      ++p;
    }
  }
  while (p < file.size() && (file[p] == ' ' || file[p] == '\t' || file[p] == '\r' || file[p] == '\n')) ++p;
  if (p >= file.size()) return m;
  std::string token;
  while (p < file.size() && file[p] != ' ' && file[p] != '\t' && file[p] != '\r' && file[p] != '\n') {
    token += file[p++];
  }
  size_t i = 0;
  bool negative = false;
  if (token[0] == '+' || token[0] == '-') {
    negative = token[0] == '-';
    i = 1;
  }
  if (i == token.size() || token.size() - i > 6) {
    m.countValid = false;
    return m;
  }
  long value = 0;
  for (; i < token.size(); ++i) {
    if (token[i] < '0' || token[i] > '9') {
      m.countValid = false;
      return m;
    }
    value = value * 10 + (token[i] - '0');
  }
  if (negative) value = -value;
  m.countValid = value >= -32768 && value <= 32767;
  m.count = static_cast<int>(value);
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte splits the input: that many bytes (at most) are GRAFFO.INI, the rest graffo.dat.
  const size_t schemeSize = data[0] < size - 1 ? data[0] : size - 1;
  const uint8_t* scheme = data + 1;
  const uint8_t* wall = scheme + schemeSize;
  const size_t wallSize = size - 1 - schemeSize;
  const WallModel model = ModelOf(std::string_view(reinterpret_cast<const char*>(wall), wallSize));
  if (!model.countValid) return 0;

  FuzzResetMachine();
  char old[PATH_MAX];
  if (!getcwd(old, sizeof old)) std::abort();
  const std::string& dir = FuzzScratchDir();
  if (chdir(dir.c_str()) != 0) std::abort();
  FuzzWriteFile(dir + "/" + kSchemeFileName, scheme, schemeSize);
  FuzzWriteFile(dir + "/" + kWallFileName, wall, wallSize);

  LoadColourScheme();
  for (int n = 1; n <= kSchemeColours; ++n) FUZZ_CHECK(schemeColor[n].len <= 4);
  LoadWall();
  for (int n = 1; n <= kWallLines; ++n) FUZZ_CHECK(wallLine[n].View() == model.lines[n]);
  FUZZ_CHECK(tagCount == model.count);

  if (chdir(old) != 0) std::abort();
  return 0;
}
