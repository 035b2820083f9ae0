// The byte layout of the BBS's two binary records, CONFIG.<node> and QUODOOR.<node> / KPDOOR.<node>:
// one table per record (field name, offset, type, slot width, where the field lives in memory).
// The kit's decoder and whole-record encoders, and bbsfiles' text builder and dumper, all work from
// these tables.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/frame/records.h"

enum class FieldType : uint8_t {
  kString,   // length byte + slot of `width` characters
  kByte,     // unsigned 8 bits
  kBool,     // a byte, 0 false, anything else true
  kChar,     // one character
  kWord,     // unsigned 16 bits, little-endian
  kLongint,  // signed 32 bits, little-endian
  kDouble,   // IEEE 754 binary64, little-endian
};

struct FieldLayout {
  const char* name;                          // the record member's name, as in records.h
  int offset;                                // file offset of element firstIndex, bytes
  FieldType type;                            // how the bytes are read
  int width;                                 // kString: characters in the slot; 0 otherwise
  int count;                                 // array elements; 1 for a plain field
  int stride;                                // bytes from one element to the next; 0 for a plain field
  int firstIndex;                            // index of the first element (protocolName starts at 1)
  void* (*member)(void* record, int index);  // the member (element index) in the in-memory record
};

struct RecordLayout {
  const char* name;           // "config" or "dropfile"
  int size;                   // bytes of one record
  const FieldLayout* fields;  // in offset order
  int fieldCount;
};

extern const RecordLayout kNodeConfigLayout;  // CONFIG.<node>, 10000 bytes
extern const RecordLayout kDropFileLayout;    // QUODOOR.<node> / KPDOOR.<node>, 1453 bytes

// Byte offset of element index of a field.
inline int FieldOffset(const FieldLayout& f, int index) {
  return f.offset + (index - f.firstIndex) * f.stride;
}
// Bytes a field's element takes in the file (a string: its length byte and slot).
int FieldSize(const FieldLayout& f);

// Decodes a whole record field by field into record (a NodeConfigRecord or DropFileRecord that
// matches the layout). A string's length byte larger than its slot is clamped to the slot width.
void DecodeRecord(const RecordLayout& layout, const uint8_t* bytes, void* record);
// Encodes record into bytes (layout.size of them); bytes that no field names are left as they are.
// Strings longer than their slot are cut to it.
void EncodeRecord(const RecordLayout& layout, const void* record, uint8_t* bytes);

// The whole records as a BBS writes them: every named field from record, every other byte zero.
std::vector<uint8_t> EncodeNodeConfig(const NodeConfigRecord& record);  // kNodeConfigSize bytes
std::vector<uint8_t> EncodeDropFile(const DropFileRecord& record);      // kDropFileSize bytes
