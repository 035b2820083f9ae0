// bbsfiles library: text descriptions to the BBS's binary records and back, over the same field
// tables the kit decodes with (kit/frame/record_layout.h), plus the string table's 256-byte records.
#include "tools/bbsfiles/bbsfiles.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "host/regular_file.h"
#include "kit/frame/string_table.h"

namespace {

// Strips spaces, tabs and carriage returns, so a description with CR LF endings reads like one
// with LF. For a blank text b runs up to e and the result is empty.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) b++;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) e--;
  return s.substr(b, e - b);
}

// A value text: quotes are taken off, then escapes resolved.
bool ParseStringValue(const std::string& value, std::string* raw, std::string* error) {
  std::string body = value;
  // The size check keeps a lone quote from counting as both the opening and the closing one.
  // Quotes are optional, but since ForEachSetting trims the value, only a quoted text can keep
  // blanks at its ends: "  hi" in quotes stays four characters.
  if (body.size() >= 2 && body.front() == '"' && body.back() == '"') body = body.substr(1, body.size() - 2);
  return UnescapeText(body, raw, error);
}

// Sign and 0x prefix are taken off by hand and strtoull reads only the magnitude, so hexadecimal
// can be negative too: "-0x10" gives -16. Without the prefix the base is fixed at 10, so "010" is
// ten, not octal eight. *out is written only on success.
bool ParseInteger(const std::string& value, int64_t lo, int64_t hi, int64_t* out, std::string* error) {
  const char* s = value.c_str();
  bool negative = false;
  if (*s == '-') {
    negative = true;
    s++;
  }
  int base = 10;
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s += 2;
  }
  // strtoull would accept a second sign by itself, and would turn an empty rest into 0 without
  // complaint. This refuses "", "-", "0x", "--5" and "0x-5".
  if (*s == '\0' || *s == '-' || *s == '+') {
    *error = "'" + value + "' is not a number";
    return false;
  }
  // strtoull sets errno on overflow but does not reset it on success, so an old ERANGE would look
  // like a failure here.
  errno = 0;
  char* end = nullptr;
  const unsigned long long magnitude = std::strtoull(s, &end, base);
  if (*end != '\0' || errno == ERANGE) {
    *error = "'" + value + "' is not a number";
    return false;
  }
  const int64_t v = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  if (magnitude > static_cast<unsigned long long>(INT64_MAX) || v < lo || v > hi) {
    *error = "'" + value + "' is out of range " + std::to_string(lo) + ".." + std::to_string(hi);
    return false;
  }
  *out = v;
  return true;
}

// Stores the low n bytes of v, lowest first, whatever the host's byte order: 0x1234 with n = 2
// becomes 34 12. Negative values arrive sign-extended, so -2 with n = 4 becomes FE FF FF FF.
void PutLe(uint8_t* p, uint64_t v, int n) {
  for (int i = 0; i < n; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The inverse of PutLe. It starts at the highest byte, and each step shifts what it has up by
// eight bits: 34 12 gives 0x12, then 0x1234. The result is not sign-extended; DumpValue does that
// for a longint.
uint64_t GetLe(const uint8_t* p, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; i--) v = (v << 8) | p[i];
  return v;
}

// Writes one field element's bytes at p from its value text.
bool EncodeValue(const FieldLayout& f, const std::string& value, uint8_t* p, std::string* error) {
  int64_t n = 0;
  switch (f.type) {
    case FieldType::kString: {
      std::string raw;
      if (!ParseStringValue(value, &raw, error)) return false;
      // The length is stored in one byte, so 255 is the ceiling even for a wider field.
      const int limit = f.width < 255 ? f.width : 255;
      if (static_cast<int>(raw.size()) > limit) {
        *error = "text of " + std::to_string(raw.size()) + " characters does not fit string[" +
                 std::to_string(limit) + "]";
        return false;
      }
      p[0] = static_cast<uint8_t>(raw.size());
      // The whole slot is zeroed before the copy, because a field may be set twice: after "abcdef"
      // a second line with "xy" must leave no "cdef" behind the new text.
      std::memset(p + 1, 0, static_cast<size_t>(f.width));
      std::memcpy(p + 1, raw.data(), raw.size());
      return true;
    }
    case FieldType::kChar: {
      std::string raw;
      if (!ParseStringValue(value, &raw, error)) return false;
      if (raw.size() > 1) {
        *error = "a char field takes one character";
        return false;
      }
      // An empty text stores 0, and DumpValue prints 0 as an empty text, so the two agree.
      p[0] = raw.empty() ? 0 : static_cast<uint8_t>(raw[0]);
      return true;
    }
    case FieldType::kBool:
      if (value == "true" || value == "1") {
        p[0] = 1;
      } else if (value == "false" || value == "0") {
        p[0] = 0;
      } else {
        *error = "'" + value + "' is not a boolean (true, false, 1, 0)";
        return false;
      }
      return true;
    case FieldType::kByte:
      if (!ParseInteger(value, 0, 0xFF, &n, error)) return false;
      p[0] = static_cast<uint8_t>(n);
      return true;
    case FieldType::kWord:
      if (!ParseInteger(value, 0, 0xFFFF, &n, error)) return false;
      PutLe(p, static_cast<uint64_t>(n), 2);
      return true;
    case FieldType::kLongint:
      // 0x80000000..0xFFFFFFFF are taken as the two's complement of a negative longint.
      if (!ParseInteger(value, INT32_MIN, UINT32_MAX, &n, error)) return false;
      // Only the low four bytes are kept, so -1 and 0xFFFFFFFF store the same FF FF FF FF, which
      // DumpValue prints as -1.
      PutLe(p, static_cast<uint64_t>(n), 4);
      return true;
    case FieldType::kDouble: {
      char* end = nullptr;
      const double d = std::strtod(value.c_str(), &end);
      // On an empty value strtod stops at once on the terminating null, which the end check alone
      // would take for a complete number.
      if (value.empty() || *end != '\0') {
        *error = "'" + value + "' is not a number";
        return false;
      }
      uint64_t bits = 0;
      // The bit pattern is copied into an integer so that PutLe can fix the byte order.
      std::memcpy(&bits, &d, sizeof bits);
      PutLe(p, bits, 8);
      return true;
    }
  }
  return false;
}

// Gives the value in the form EncodeValue accepts, so a dumped line can be fed back to
// BuildRecord.
std::string DumpValue(const FieldLayout& f, const uint8_t* p) {
  switch (f.type) {
    case FieldType::kString: {
      int n = p[0];
      const int slot = f.width < 255 ? f.width : 255;
      // The length byte comes from the file and may claim more than the field holds; cutting it to
      // the slot keeps the read from running into the next field or past the record.
      if (n > slot) n = slot;
      return "\"" + EscapeText(std::string(reinterpret_cast<const char*>(p + 1), static_cast<size_t>(n))) +
             "\"";
    }
    case FieldType::kChar:
      return p[0] == 0 ? "\"\"" : "\"" + EscapeText(std::string(1, static_cast<char>(p[0]))) + "\"";
    case FieldType::kBool:
      // Any nonzero byte reads as true, but EncodeValue writes 1, so a stored 7 comes back as 1
      // after a dump and rebuild.
      return p[0] ? "true" : "false";
    case FieldType::kByte:
      return std::to_string(p[0]);
    case FieldType::kWord:
      return std::to_string(GetLe(p, 2));
    case FieldType::kLongint:
      // The cast through int32_t restores the sign that GetLe leaves out: FF FF FF FF prints as
      // -1, not 4294967295.
      return std::to_string(static_cast<int32_t>(GetLe(p, 4)));
    case FieldType::kDouble: {
      const uint64_t bits = GetLe(p, 8);
      double d = 0;
      std::memcpy(&d, &bits, sizeof d);
      char buf[64];
      // Seventeen significant digits are enough for strtod to recover exactly the same finite
      // double.
      std::snprintf(buf, sizeof buf, "%.17g", d);
      return buf;
    }
  }
  return "";
}

bool IsZero(const uint8_t* p, int n) {
  for (int i = 0; i < n; i++)
    if (p[i]) return false;
  return true;
}

// Splits "name[index]" into its parts; index -1 when there is none.
bool SplitName(const std::string& key, std::string* name, long* index) {
  const size_t open = key.find('[');
  if (open == std::string::npos) {
    *name = key;
    *index = -1;
    return true;
  }
  // Needs a closing bracket at the very end and at least one character between the brackets: "a[]"
  // fails, since open + 2 is 3 and the last position is 2.
  if (key.back() != ']' || open + 2 > key.size() - 1) return false;
  const std::string digits = key.substr(open + 1, key.size() - open - 2);
  char* end = nullptr;
  *index = std::strtol(digits.c_str(), &end, 10);
  // Refusing negative numbers keeps -1 free to mean "no index". The upper bound is left to the
  // callers, which know the size of the array, record or table.
  if (digits.empty() || *end != '\0' || *index < 0) return false;
  *name = key.substr(0, open);
  return true;
}

// Walks the description: calls apply(lineNumber, key, value) for each setting line.
template <typename Apply>
bool ForEachSetting(const std::string& text, std::string* error, Apply apply) {
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines count as well, so the number in an error matches the line in the
    // text.
    lineNo++;
    const std::string t = Trim(line);
    // A # starts a comment only as the first nonblank character; later in a line it belongs to the
    // value.
    if (t.empty() || t[0] == '#') continue;
    // The first = separates name and value, so a value may contain more of them.
    const size_t eq = t.find('=');
    std::string why;
    if (eq == std::string::npos) {
      why = "expected 'name = value'";
    } else if (!apply(Trim(t.substr(0, eq)), Trim(t.substr(eq + 1)), &why)) {
      // why is filled by apply
    } else {
      continue;
    }
    *error = "line " + std::to_string(lineNo) + ": " + why;
    return false;
  }
  return true;
}

}  // namespace

// Everything outside printable ASCII becomes \x with exactly two digits. UnescapeText reads two at
// most, so a digit that follows as text stays apart: byte 0x1B and then "5" gives \x1B5 and reads
// back as those two characters.
std::string EscapeText(const std::string& raw) {
  std::string out;
  for (const char c : raw) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (u >= 0x20 && u < 0x7F) {
      out += c;
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", u);
      out += buf;
    }
  }
  return out;
}

// raw is cleared first and filled along the way, so it must not be the same string as text, and
// after a failure it holds the part resolved so far.
bool UnescapeText(const std::string& text, std::string* raw, std::string* error) {
  raw->clear();
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] != '\\') {
      *raw += text[i];
      continue;
    }
    if (++i >= text.size()) {
      *error = "text ends in a lone backslash";
      return false;
    }
    switch (text[i]) {
      case '\\':
        *raw += '\\';
        break;
      case '"':
        *raw += '"';
        break;
      case 'n':
        *raw += '\n';
        break;
      case 'r':
        *raw += '\r';
        break;
      case 't':
        *raw += '\t';
        break;
      case 'e':
        *raw += '\x1B';
        break;
      case 'x': {
        int v = 0, digits = 0;
        // One or two digits are taken, so \x4 before a character that is no hex digit is byte 4.
        // The cast is needed because isxdigit is undefined for negative char values.
        while (digits < 2 && i + 1 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
          const char h = text[++i];
          // Digits sort below letters in ASCII, and | 0x20 folds upper case to lower: 'B' becomes
          // 'b', which gives 11.
          v = v * 16 + (h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
          digits++;
        }
        if (digits == 0) {
          *error = "\\x needs hex digits";
          return false;
        }
        *raw += static_cast<char>(v);
        break;
      }
      default:
        *error = std::string("unknown escape \\") + text[i];
        return false;
    }
  }
  return true;
}

// Fields are encoded into a zeroed record in line order, so an unnamed field stays zero and a
// later line for the same element wins. *bytes is replaced only when every line was accepted.
bool BuildRecord(const RecordLayout& layout, const std::string& text, std::vector<uint8_t>* bytes,
                 std::string* error) {
  std::vector<uint8_t> out(static_cast<size_t>(layout.size), 0);
  // Raw byte settings wait here until all fields are encoded, so byte[n] overrides a field
  // covering that offset even when its line comes first.
  std::vector<std::pair<long, uint8_t>> rawBytes;
  const bool ok =
      ForEachSetting(text, error, [&](const std::string& key, const std::string& value, std::string* why) {
        std::string name;
        long index = -1;
        if (!SplitName(key, &name, &index)) {
          *why = "bad field name '" + key + "'";
          return false;
        }
        // Tested before the field table, so "byte" always means a raw offset in the record.
        if (name == "byte") {
          int64_t v = 0;
          if (index < 0 || index >= layout.size) {
            *why = "byte[] needs an offset 0.." + std::to_string(layout.size - 1);
            return false;
          }
          if (!ParseInteger(value, 0, 0xFF, &v, why)) return false;
          rawBytes.emplace_back(index, static_cast<uint8_t>(v));
          return true;
        }
        for (int k = 0; k < layout.fieldCount; k++) {
          const FieldLayout& f = layout.fields[k];
          if (name != f.name) continue;
          // A single element whose index does not start at 0 still counts as an array and needs
          // its index. DumpRecord uses the same test, so the names it prints are accepted here.
          const bool isArray = f.count > 1 || f.firstIndex != 0;
          if (isArray != (index >= 0)) {
            *why = isArray ? "'" + name + "' is an array: give an index" : "'" + name + "' is not an array";
            return false;
          }
          // A plain field has firstIndex 0 and count 1, so index 0 passes the range check below
          // and selects its only element.
          if (!isArray) index = 0;
          // Must come before EncodeValue, which writes at the computed offset without knowing
          // where the record ends. With firstIndex 1 and count 5, indexes 1 to 5 pass.
          if (index < f.firstIndex || index >= f.firstIndex + f.count) {
            *why = "index of '" + name + "' must be " + std::to_string(f.firstIndex) + ".." +
                   std::to_string(f.firstIndex + f.count - 1);
            return false;
          }
          std::string valueError;
          if (!EncodeValue(f, value, out.data() + FieldOffset(f, static_cast<int>(index)), &valueError)) {
            *why = name + ": " + valueError;
            return false;
          }
          return true;
        }
        *why = "unknown field '" + name + "' in a " + layout.name + " record";
        return false;
      });
  if (!ok) return false;
  for (const auto& [offset, value] : rawBytes) out[static_cast<size_t>(offset)] = value;
  *bytes = std::move(out);
  return true;
}

bool BuildNodeConfig(const std::string& text, std::vector<uint8_t>* bytes, std::string* error) {
  return BuildRecord(kNodeConfigLayout, text, bytes, error);
}

bool BuildDropFile(const std::string& text, std::vector<uint8_t>* bytes, std::string* error) {
  return BuildRecord(kDropFileLayout, text, bytes, error);
}

bool BuildStringTable(const std::string& text, std::vector<uint8_t>* bytes, std::string* error) {
  // The number of records when the description has no count line.
  long count = 200;
  std::vector<std::pair<long, std::string>> strings;
  const bool ok =
      ForEachSetting(text, error, [&](const std::string& key, const std::string& value, std::string* why) {
        if (key == "count") {
          int64_t n = 0;
          if (!ParseInteger(value, 0, 65535, &n, why)) return false;
          count = static_cast<long>(n);
          return true;
        }
        std::string name;
        long index = -1;
        if (!SplitName(key, &name, &index) || name != "string" || index < 1) {
          *why = "expected 'string[k] = text' (k from 1) or 'count = n', not '" + key + "'";
          return false;
        }
        std::string raw;
        if (!ParseStringValue(value, &raw, why)) return false;
        if (raw.size() > 255) {
          *why = "string[" + std::to_string(index) + "] is longer than 255 characters";
          return false;
        }
        // Kept until all lines are read, because a count line may follow the strings it has to
        // cover.
        strings.emplace_back(index, raw);
        return true;
      });
  if (!ok) return false;
  std::vector<uint8_t> out(static_cast<size_t>(count) * kStringRecordSize, 0);
  for (const auto& [index, raw] : strings) {
    // Checked against the final count before anything is copied, since the buffer has exactly
    // count records.
    if (index > count) {
      *error = "string[" + std::to_string(index) + "] lies past count = " + std::to_string(count);
      return false;
    }
    // Strings are numbered from 1 and records from 0: string[3] starts two records in, at byte
    // 512.
    uint8_t* p = out.data() + (index - 1) * kStringRecordSize;
    p[0] = static_cast<uint8_t>(raw.size());
    std::memcpy(p + 1, raw.data(), raw.size());
  }
  *bytes = std::move(out);
  return true;
}

// The heading starts with #, so ForEachSetting skips it when a dump is used as a description. Only
// bytes that belong to a field are shown.
std::string DumpRecord(const RecordLayout& layout, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> padded = bytes;
  // A short record is filled up with zeros so that every field can be read; a longer one is cut to
  // the layout. The heading still gives the size before this step.
  padded.resize(static_cast<size_t>(layout.size), 0);
  std::string out = "# " + std::string(layout.name) + " record, " + std::to_string(bytes.size()) + " bytes\n";
  for (int k = 0; k < layout.fieldCount; k++) {
    const FieldLayout& f = layout.fields[k];
    const bool isArray = f.count > 1 || f.firstIndex != 0;
    for (int i = f.firstIndex; i < f.firstIndex + f.count; i++) {
      const uint8_t* p = padded.data() + FieldOffset(f, i);
      // Zero array elements are left out, as BuildRecord supplies zeros for them anyway. A string
      // counts as empty by its length byte alone, whatever follows it. Plain fields are printed
      // even when zero.
      if (isArray && IsZero(p, f.type == FieldType::kString ? 1 : FieldSize(f))) continue;
      out += f.name;
      if (isArray) out += "[" + std::to_string(i) + "]";
      out += " = " + DumpValue(f, p) + "\n";
    }
  }
  return out;
}

std::string DumpNodeConfig(const std::vector<uint8_t>& bytes) {
  return DumpRecord(kNodeConfigLayout, bytes);
}
std::string DumpDropFile(const std::vector<uint8_t>& bytes) {
  return DumpRecord(kDropFileLayout, bytes);
}

std::string DumpStringTable(const std::vector<uint8_t>& bytes) {
  const size_t count = bytes.size() / kStringRecordSize;
  // Written out because empty strings are skipped below; without it a rebuild would use the
  // default count and could change the table's size.
  std::string out = "count = " + std::to_string(count) + "\n";
  for (size_t k = 0; k < count; k++) {
    const uint8_t* p = bytes.data() + k * kStringRecordSize;
    if (p[0] == 0) continue;
    out += "string[" + std::to_string(k + 1) + "] = \"" +
           EscapeText(std::string(reinterpret_cast<const char*>(p + 1), p[0])) + "\"\n";
  }
  // An incomplete record at the end is not decoded, only reported in a # line that
  // BuildStringTable ignores.
  if (bytes.size() % kStringRecordSize)
    out += "# " + std::to_string(bytes.size() % kStringRecordSize) + " bytes after the last whole record\n";
  return out;
}

// Far above the largest record file (a string table, 51 KB), so a device in a file's place ends.
constexpr size_t kMostRecordFileBytes = 1 << 20;

// The text string serves only as a byte buffer, so nulls and high bytes pass through unchanged. On
// failure *bytes is left as it was.
bool ReadBytesFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  std::string text;
  std::string why;
  if (!ReadRegularFile(path, kMostRecordFileBytes, &text, &why)) {
    *error = "cannot open " + why;
    return false;
  }
  bytes->assign(text.begin(), text.end());
  return true;
}

// The && order matters: the description is built in full first, so one with an error never reaches
// the write and *error names the offending line.
bool WriteNodeConfigFile(const std::string& path, const std::string& text, std::string* error) {
  std::vector<uint8_t> bytes;
  return BuildNodeConfig(text, &bytes, error) && WriteBytesFile(path, bytes, error);
}

bool WriteDropFile(const std::string& path, const std::string& text, std::string* error) {
  std::vector<uint8_t> bytes;
  return BuildDropFile(text, &bytes, error) && WriteBytesFile(path, bytes, error);
}

bool WriteStringTableFile(const std::string& path, const std::string& text, std::string* error) {
  std::vector<uint8_t> bytes;
  return BuildStringTable(text, &bytes, error) && WriteBytesFile(path, bytes, error);
}

// *text is assigned only after a successful read, so on failure the caller's text is untouched. A
// file of the wrong length is no error: DumpRecord pads or cuts it.
bool DumpNodeConfigFile(const std::string& path, std::string* text, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadBytesFile(path, &bytes, error)) return false;
  *text = DumpNodeConfig(bytes);
  return true;
}

bool DumpDropFileFile(const std::string& path, std::string* text, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadBytesFile(path, &bytes, error)) return false;
  *text = DumpDropFile(bytes);
  return true;
}

// Any length is accepted here too: an empty file gives just "count = 0".
bool DumpStringTableFile(const std::string& path, std::string* text, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadBytesFile(path, &bytes, error)) return false;
  *text = DumpStringTable(bytes);
  return true;
}
