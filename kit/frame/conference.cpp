// Conference look-ups made on demand for the macros: the name and the directory from CONFCFG.<node>,
// the position in <group>.NFO and the highest file area in CONFDATA.<node>. Nothing is cached.
#include "kit/frame/conference.h"

#include "kit/frame/helpers.h"
#include "kit/frame/records.h"
#include "kit/output/text_reader.h"
#include "platform/dos/dos.h"

namespace {

Str ConfigFileName(uint8_t node) {
  return NodeConfig.systemDir + "CONFCFG." + LongToText(node, 0);
}

// The next line that is not a comment; at the end of the file whatever was read last.
Str NextNonComment(TextReaderRecord& r) {
  Str line = TextReaderLine(r);
  while (line.At(1) == ';' && !TextReaderAtEnd(r)) line = TextReaderLine(r);
  return line;
}

// Opens a file that must be readable: a failure stops the program with its number.
void OpenOrStop(DosFile& file, const Str& name) {
  uint16_t result = DosOpen(file, name.View(), DosOpenMode::kRead);
  if (result != kDosOk) RuntimeErrorStop(result);
}

}  // namespace

Str ConfName(uint8_t conference) {
  DosFile file;
  OpenOrStop(file, ConfigFileName(SessionRecord.nodeNumber));
  TextReaderRecord reader;
  TextReaderStart(reader, file);
  Str result;
  bool found = false;
  while (!found && !TextReaderAtEnd(reader)) {
    Str line = NextNonComment(reader);
    if (line.Empty()) break;  // an empty line ends the list
    if (line.Copy(1, 10) != "CONFERENCE") continue;
    // Columns 14-16 must read as a number on their own; anything else reads as 0.
    if (TextToInt(line.Copy(14, 3)) != conference) continue;
    for (int i = 20; i <= line.len && i < 40 && line.At(i) != ' '; ++i) {
      char c = line.At(i);
      result += c == '_' ? ' ' : c;
    }
    found = true;
  }
  DosClose(file);
  return result;
}

Str ConfPath(uint8_t conference) {
  DosFile file;
  if (DosOpen(file, ConfigFileName(StartupState.cmdNodeNumber).View(), DosOpenMode::kRead) != kDosOk)
    return Str();
  TextReaderRecord reader;
  TextReaderStart(reader, file);
  const Str wanted = LongToText(conference, 0);  // compared as text: "01" is not conference 1
  Str result;
  while (!TextReaderAtEnd(reader)) {
    Str line = NextNonComment(reader);
    // A comment comes back only as the file's last line: comments never name a conference here.
    if (line.Empty() || line.At(1) == ';') break;
    if (WordOf(line, 2) == wanted) {
      result = WordOf(line, 4);
      break;
    }
  }
  DosClose(file);
  return result;
}

uint8_t ConfLastFileArea(uint8_t conference) {
  // A conference without a directory leaves "\CONFDATA.<node>", which then cannot be opened.
  Str name = ConfPath(conference) + "\\CONFDATA." + LongToText(StartupState.cmdNodeNumber, 0);
  DosFile file;
  OpenOrStop(file, name);
  TextReaderRecord reader;
  TextReaderStart(reader, file);
  uint8_t highest = 0;
  while (!TextReaderAtEnd(reader)) {
    Str line = TextReaderLine(reader);
    if (line.At(1) == ';') continue;
    if (UpperCase(WordOf(line, 1)) != "CONF_FILEPATH") continue;
    int16_t area = TextToInt(WordOf(line, 2));
    if (area > highest) highest = static_cast<uint8_t>(area);
  }
  DosClose(file);
  return highest;
}

int16_t ConfPosition(uint8_t conference) {
  DosFile file;
  OpenOrStop(file, NodeConfig.confInfoDir + "\\" + SessionRecord.confAccessGroup + ".NFO");
  int16_t result = conference == 0 ? 0 : -1;
  if (conference != 0) {
    TextReaderRecord reader;
    TextReaderStart(reader, file);
    int16_t counter = 1;
    while (!TextReaderAtEnd(reader)) {
      Str line = TextReaderLine(reader);
      if (line.Empty()) break;
      if (UpperCase(WordOf(line, 1)) != "CONFERENCE") continue;
      int16_t number = TextToInt(WordOf(line, 2));
      if (number == conference) result = counter;
      if (number != 0) ++counter;
    }
  }
  DosClose(file);
  return result;
}
