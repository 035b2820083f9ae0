// bbsfiles: builds the BBS's binary files (CONFIG.<n>, QUODOOR.<n> / KPDOOR.<n>, STRS<l>.<n>) from a
// readable text description and dumps them back to it. Used by the bbsfiles tool, by tests and by
// the demo. Host-side code: paths here are host paths, not DOS paths.
//
// Record description (config, dropfile), one setting a line; blank lines and lines starting with '#'
// are ignored; bytes that no line names are zero:
//   userName = JOHN                field names exactly as in kit/frame/records.h
//   sysopMacro[3] = "Hello\r\n"    array elements by index (protocolName and languageTextDir from 1)
//   graphicsMode = "ANS"           quotes keep blanks at either end; C escapes \\ \" \n \r \t \e \xHH
//   portSpeed = 0x9600             numbers decimal or 0x hex, negative with '-'
//   localMode = true               booleans true/false or 0/1
//   parity = E                     a char field takes one character (or nothing for 0)
//   byte[1600] = 0x41              a raw byte at an offset, set after all named fields
// String table description:
//   count = 160                    records written (default 200)
//   string[71] = Press any key     record k holds string k
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/frame/record_layout.h"
#include "kit/frame/records.h"

// In-memory forms. Each returns false with a message naming the line when the text is wrong.
bool BuildRecord(const RecordLayout& layout, const std::string& text, std::vector<uint8_t>* bytes,
                 std::string* error);
bool BuildNodeConfig(const std::string& text, std::vector<uint8_t>* bytes,
                     std::string* error);                                                      // 10000 bytes
bool BuildDropFile(const std::string& text, std::vector<uint8_t>* bytes, std::string* error);  // 1453 bytes
bool BuildStringTable(const std::string& text, std::vector<uint8_t>* bytes,
                      std::string* error);  // 256 per record

// Back to text: every plain field, and the array elements that are not empty or zero. A record
// shorter than its layout is dumped as if zero-padded.
std::string DumpRecord(const RecordLayout& layout, const std::vector<uint8_t>& bytes);
std::string DumpNodeConfig(const std::vector<uint8_t>& bytes);
std::string DumpDropFile(const std::vector<uint8_t>& bytes);
std::string DumpStringTable(const std::vector<uint8_t>& bytes);  // count, then the non-empty strings

// Files.
bool ReadBytesFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);
bool WriteNodeConfigFile(const std::string& path, const std::string& text, std::string* error);
bool WriteDropFile(const std::string& path, const std::string& text, std::string* error);
bool WriteStringTableFile(const std::string& path, const std::string& text, std::string* error);
bool DumpNodeConfigFile(const std::string& path, std::string* text, std::string* error);
bool DumpDropFileFile(const std::string& path, std::string* text, std::string* error);
bool DumpStringTableFile(const std::string& path, std::string* text, std::string* error);

// The escape form used by descriptions and dumps: printable ASCII stays, the rest as \xHH.
std::string EscapeText(const std::string& raw);
bool UnescapeText(const std::string& text, std::string* raw, std::string* error);
