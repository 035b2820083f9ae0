// The field tables of CONFIG.<node> and the drop file, and the generic decoder and encoder over them.
// Offsets are decimal file offsets; "string (to N)" fields have a slot up to and including byte N.
#include "kit/frame/record_layout.h"

#include <cstring>

namespace {

// Plain field: one element at its offset.
#define FIELD(Rec, name, offset, type, width)                             \
  {                                                                       \
#name, offset, FieldType::type, width, 1, 0, 0,                       \
        [](void* r, int) -> void* { return &static_cast<Rec*>(r)->name; } \
  }
// Array field: count elements, element i at offset + (i - first) * stride.
#define ARRAY(Rec, name, offset, type, width, count, stride, first)            \
  {                                                                            \
#name, offset, FieldType::type, width, count, stride, first,               \
        [](void* r, int i) -> void* { return &static_cast<Rec*>(r)->name[i]; } \
  }

// NC fixes the record type, so each row's getter casts its void pointer to NodeConfigRecord. The
// type is given bare, as kString, because FIELD puts FieldType:: in front of it.
#define NC(name, offset, type, width) FIELD(NodeConfigRecord, name, offset, type, width)
// A string that runs from its length byte at `offset` up to and including byte `last`.
#define NC_TO(name, offset, last) NC(name, offset, kString, (last) - (offset))

// Each row's type must agree with the C++ type of its member (kWord with uint16_t, kLongint with
// int32_t), because the codec reaches members through void pointers. Arrays that start at 1 keep
// slot 0 out of the file: protocolName[1] lies at 4028 + 31 = 4059 and protocolName[20] at 4059 +
// 19 * 31 = 4648.
const FieldLayout kNodeConfigFields[] = {
    NC(boardName, 0, kString, 30),
    NC(sysopName, 31, kString, 30),
    NC(boardLocation, 62, kString, 30),
    NC_TO(systemDir, 113, 173),
    NC_TO(dataDir, 174, 600),
    NC_TO(confInfoDir, 601, 722),
    NC_TO(logDir, 723, 844),
    NC(uartIrqOverride, 845, kByte, 0),
    NC(uartVectorText, 846, kString, 3),
    NC(uartBaseText, 850, kString, 5),
    NC(commDriver, 856, kByte, 0),
    NC(commPort, 857, kByte, 0),
    NC(portSpeed, 858, kLongint, 0),
    NC(parity, 862, kChar, 0),
    NC(dataBits, 863, kByte, 0),
    NC(stopBits, 864, kByte, 0),
    NC_TO(modemExitCommand, 938, 1081),
    NC_TO(modemOffHookCommand, 1082, 1457),
    NC(systemPassword, 1458, kString, 15),
    NC(systemPassword2, 1474, kString, 15),
    NC(newUserPassword, 1490, kString, 15),
    NC(vipPassword, 1506, kString, 15),
    NC(ringAlarmFlash, 1532, kBool, 0),
    NC(ringAlarmSound, 1533, kBool, 0),
    NC(useAltDropFile, 1538, kBool, 0),
    NC(screenBlankerOn, 1541, kBool, 0),
    NC(screenBlankSeconds, 1542, kWord, 0),
    NC(statusColorA, 1546, kByte, 0),
    NC(statusColorB, 1547, kByte, 0),
    NC(statusColorC, 1548, kByte, 0),
    NC(monochromeScreen, 1553, kBool, 0),
    NC(confNumbersFromNfo, 1556, kBool, 0),
    ARRAY(NodeConfigRecord, sysopMacro, 2313, kString, 65, kSysopMacroCount, 66, 0),
    ARRAY(NodeConfigRecord, protocolName, 4028 + 31, kString, 30, kProtocolCount, 31, 1),
    ARRAY(NodeConfigRecord, languageTextDir, 4643 + 61, kString, 60, kLanguageCount, 61, 1),
    NC(screen25, 5317, kBool, 0),
    NC(screen30, 5318, kBool, 0),
    NC(screen34, 5319, kBool, 0),
    NC(screen43, 5320, kBool, 0),
    NC(screen50, 5321, kBool, 0),
    NC(screen60, 5322, kBool, 0),
    NC(ringDetectLocal, 5330, kBool, 0),
};

#define SR(name, offset, type, width) FIELD(DropFileRecord, name, offset, type, width)
// The length byte sits at `offset` itself, so the slot width is the plain difference: lastDateOn,
// 323 to 367, has 44 characters at 324..367.
#define SR_TO(name, offset, last) SR(name, offset, kString, (last) - (offset))

// These getters cast to DropFileRecord, so the table may only be run over that record. Gaps
// between rows, such as 219..226 after callCount, are bytes the kit does not interpret.
const FieldLayout kDropFileFields[] = {
    SR(userName, 0, kString, 30),
    SR(userLocation, 31, kString, 30),
    SR(realName, 62, kString, 30),
    SR(netName, 93, kString, 30),
    SR(userPassword, 124, kString, 15),
    SR(phone, 140, kString, 30),
    SR(computer, 171, kString, 30),
    SR(confAccessGroup, 202, kString, 3),
    SR(confNumber, 206, kLongint, 0),
    SR(pageLength, 210, kByte, 0),
    SR(ratioValue, 212, kByte, 0),
    SR(ratioType, 213, kByte, 0),
    SR(securityLevel, 214, kByte, 0),
    SR(callCount, 215, kLongint, 0),
    SR(uploadFiles, 227, kLongint, 0),
    SR(downloadFiles, 231, kLongint, 0),
    SR(uploadBytes, 235, kDouble, 0),
    SR(downloadBytes, 243, kDouble, 0),
    SR(bytesDownloadedToday, 251, kLongint, 0),
    SR(dailyByteLimit, 255, kLongint, 0),
    SR(messagesLeft, 259, kLongint, 0),
    SR(messagesRead, 263, kLongint, 0),
    SR(cpsUp, 267, kLongint, 0),
    SR(cpsDown, 271, kLongint, 0),
    SR_TO(lastDateOn, 323, 367),
    SR(timeLeftSeconds, 368, kLongint, 0),
    SR(nodeValue97, 384, kLongint, 0),
    SR(language, 400, kByte, 0),
    SR(protocolNumber, 401, kByte, 0),
    SR(hidden, 403, kBool, 0),
    SR_TO(sentBy, 405, 504),
    SR(forceFlagF, 506, kBool, 0),
    SR(whoVisible, 525, kByte, 0),  // a flag, but NODE.<node> receives the byte itself
    SR(timeBaseClock, 675, kString, 8),
    SR(onlineBaudText, 684, kString, 6),
    SR_TO(baudString, 691, 732),
    SR(flagS, 754, kBool, 0),
    SR(flagC, 755, kBool, 0),
    SR(statusLineOn, 756, kBool, 0),
    SR(captureOn, 757, kBool, 0),
    SR(flagF, 758, kBool, 0),
    SR(sysopPaged, 760, kBool, 0),
    SR(graphicsMode, 761, kString, 3),
    SR(localMode, 765, kBool, 0),
    SR(nodeValue62, 1114, kLongint, 0),
    SR(nodeNumber, 1118, kByte, 0),
    SR(nodeValue105, 1119, kByte, 0),
};

// Builds the value from the highest byte down, so neither the host's byte order nor the alignment
// of p matters. Bytes 10h 27h 00h 00h give 2710h = 10000. n may be at most 4, the size of the
// result; with n = 2 the upper half stays zero.
uint32_t GetLe(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; i--) v = (v << 8) | p[i];
  return v;
}

// Writes the low n bytes of v, lowest first, and drops the rest. n must not exceed 4, as a shift
// by 32 bits is undefined.
void PutLe(uint8_t* p, uint32_t v, int n) {
  for (int i = 0; i < n; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// p points at the element's first byte, which for a string is its length byte; member must point
// at an object of the type that f.type stands for.
void DecodeField(const FieldLayout& f, const uint8_t* p, void* member) {
  switch (f.type) {
    case FieldType::kString: {
      // A length byte past the slot (a corrupt file) must not reach into the next field.
      int n = p[0];
      // The limit is the smaller of slot and Str capacity, because some slots are very wide:
      // modemOffHookCommand has 1457 - 1082 = 375 characters.
      const int slot = f.width < Str::kMaxLength ? f.width : Str::kMaxLength;
      if (n > slot) n = slot;
      // The length is passed explicitly because the text in the slot need not end in a zero byte.
      static_cast<Str*>(member)->Assign(std::string_view(reinterpret_cast<const char*>(p + 1), n));
      break;
    }
    case FieldType::kByte:
      *static_cast<uint8_t*>(member) = p[0];
      break;
    case FieldType::kBool:
      *static_cast<bool*>(member) = p[0] != 0;
      break;
    case FieldType::kChar:
      *static_cast<char*>(member) = static_cast<char>(p[0]);
      break;
    case FieldType::kWord:
      *static_cast<uint16_t*>(member) = static_cast<uint16_t>(GetLe(p, 2));
      break;
    case FieldType::kLongint:
      *static_cast<int32_t*>(member) = static_cast<int32_t>(GetLe(p, 4));
      break;
    case FieldType::kDouble: {
      // GetLe yields at most 32 bits, so the double is joined from two halves, low half first. The
      // high half is widened before the shift, which would otherwise be undefined on a 32-bit
      // value.
      const uint64_t bits =
          static_cast<uint64_t>(GetLe(p, 4)) | (static_cast<uint64_t>(GetLe(p + 4, 4)) << 32);
      // Copies the bit pattern; a cast would convert the integer's numeric value instead.
      std::memcpy(member, &bits, sizeof bits);
      break;
    }
  }
}

void EncodeField(const FieldLayout& f, const void* member, uint8_t* p) {
  switch (f.type) {
    case FieldType::kString: {
      const Str& s = *static_cast<const Str*>(member);
      const int n = s.Length() < f.width ? s.Length() : f.width;
      p[0] = static_cast<uint8_t>(n);
      // The whole slot is zeroed before the text goes in, so no tail of an earlier, longer string
      // survives: "Ed" in a 30-character slot leaves 28 zero bytes.
      std::memset(p + 1, 0, static_cast<size_t>(f.width));
      std::memcpy(p + 1, s.Data(), static_cast<size_t>(n));
      break;
    }
    case FieldType::kByte:
      p[0] = *static_cast<const uint8_t*>(member);
      break;
    case FieldType::kBool:
      // Any true value is written as 1, so a byte read as 5 does not come back as 5. A field whose
      // exact byte matters has to be kByte, as whoVisible is.
      p[0] = *static_cast<const bool*>(member) ? 1 : 0;
      break;
    case FieldType::kChar:
      p[0] = static_cast<uint8_t>(*static_cast<const char*>(member));
      break;
    case FieldType::kWord:
      PutLe(p, *static_cast<const uint16_t*>(member), 2);
      break;
    case FieldType::kLongint:
      // The unsigned cast keeps the two's complement bits: -1 is stored as four FFh bytes and
      // decodes to -1 again.
      PutLe(p, static_cast<uint32_t>(*static_cast<const int32_t*>(member)), 4);
      break;
    case FieldType::kDouble: {
      uint64_t bits = 0;
      std::memcpy(&bits, member, sizeof bits);
      PutLe(p, static_cast<uint32_t>(bits), 4);
      PutLe(p + 4, static_cast<uint32_t>(bits >> 32), 4);
      break;
    }
  }
}

}  // namespace

// The field count is taken from the table's size, so a new row needs no second edit here.
const RecordLayout kNodeConfigLayout = {
    "config", kNodeConfigSize, kNodeConfigFields,
    static_cast<int>(sizeof kNodeConfigFields / sizeof kNodeConfigFields[0])};
const RecordLayout kDropFileLayout = {"dropfile", kDropFileSize, kDropFileFields,
                                      static_cast<int>(sizeof kDropFileFields / sizeof kDropFileFields[0])};

int FieldSize(const FieldLayout& f) {
  switch (f.type) {
    case FieldType::kString:
      return f.width + 1;
    case FieldType::kWord:
      return 2;
    case FieldType::kLongint:
      return 4;
    case FieldType::kDouble:
      return 8;
    // Covers kByte, kBool and kChar; a new type wider than one byte needs its own case.
    default:
      return 1;
  }
}

// bytes must hold layout.size bytes. The record is not cleared first, so anything without a row,
// such as slot 0 of the arrays that start at 1, keeps its value.
void DecodeRecord(const RecordLayout& layout, const uint8_t* bytes, void* record) {
  for (int k = 0; k < layout.fieldCount; k++) {
    const FieldLayout& f = layout.fields[k];
    // A plain field has firstIndex 0 and count 1, so it passes through once, at its own offset.
    for (int i = f.firstIndex; i < f.firstIndex + f.count; i++)
      DecodeField(f, bytes + FieldOffset(f, i), f.member(record, i));
  }
}

// The const_cast below only satisfies the getter's signature, which both directions share;
// EncodeField takes the member as const and just reads it.
void EncodeRecord(const RecordLayout& layout, const void* record, uint8_t* bytes) {
  for (int k = 0; k < layout.fieldCount; k++) {
    const FieldLayout& f = layout.fields[k];
    for (int i = f.firstIndex; i < f.firstIndex + f.count; i++)
      EncodeField(f, f.member(const_cast<void*>(record), i), bytes + FieldOffset(f, i));
  }
}

std::vector<uint8_t> EncodeNodeConfig(const NodeConfigRecord& record) {
  std::vector<uint8_t> out(kNodeConfigSize, 0);
  EncodeRecord(kNodeConfigLayout, &record, out.data());
  return out;
}

std::vector<uint8_t> EncodeDropFile(const DropFileRecord& record) {
  std::vector<uint8_t> out(kDropFileSize, 0);
  EncodeRecord(kDropFileLayout, &record, out.data());
  return out;
}
