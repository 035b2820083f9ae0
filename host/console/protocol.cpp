// Encoding and decoding of the attachable console's frames; shared by the door's Unix socket front
// end and the graffo-console client. Pure byte handling: no descriptors here.
#include "host/console/protocol.h"

#include <cstring>

// Turns screens into length-prefixed frames and back, for a stream that may cut them anywhere.
// AppendSnapshotFrame and DecodeSnapshot use the same payload offsets and must change together;
// TakeFrame undoes AppendFrame, one frame a call. AppendFrame sends the low 16 bits of the length,
// so callers must stay within 65535: 4010 goes out as 0xAA, 0x0F.
void AppendFrame(std::string& out, uint8_t type, const void* payload, int length) {
  out.push_back(static_cast<char>(type));
  out.push_back(static_cast<char>(length & 0xFF));
  out.push_back(static_cast<char>((length >> 8) & 0xFF));
  out.append(static_cast<const char*>(payload), static_cast<size_t>(length));
}

// image.rows must be 1 to kMaxScreenRows: it sizes the copy into a fixed buffer.
void AppendSnapshotFrame(std::string& out, const ScreenImage& image) {
  uint8_t payload[kMaxFramePayload];
  int cellBytes = image.rows * kScreenColumns * 2;
  payload[0] = kScreenColumns;
  payload[1] = static_cast<uint8_t>(image.rows);
  payload[2] = static_cast<uint8_t>(image.cursorColumn);
  payload[3] = static_cast<uint8_t>(image.cursorRow);
  payload[4] =
      static_cast<uint8_t>((image.cursorVisible ? kSnapCursorVisible : 0) |
                           (image.blinkMode ? kSnapBlinkMode : 0) | (image.refreshOn ? kSnapRefreshOn : 0));
  payload[5] = image.borderColour;
  for (int i = 0; i < 4; ++i) payload[6 + i] = static_cast<uint8_t>(image.toneCount >> (8 * i));
  std::memcpy(payload + kSnapshotHeaderBytes, image.cells, static_cast<size_t>(cellBytes));
  AppendFrame(out, kFrameSnapshot, payload, kSnapshotHeaderBytes + cellBytes);
}

bool DecodeSnapshot(const uint8_t* payload, int length, ScreenImage* image) {
  if (length < kSnapshotHeaderBytes) return false;
  int columns = payload[0], rows = payload[1];
  if (columns != kScreenColumns || rows < 1 || rows > kMaxScreenRows) return false;
  int cellBytes = rows * kScreenColumns * 2;
  // With 80 columns, 25 rows need exactly 10 + 4000 bytes; the match keeps the copy below inside
  // the payload.
  if (length != kSnapshotHeaderBytes + cellBytes) return false;
  image->rows = rows;
  // A cursor off the screen is moved to the last column or row rather than failing the frame.
  image->cursorColumn = payload[2] < kScreenColumns ? payload[2] : kScreenColumns - 1;
  image->cursorRow = payload[3] < rows ? payload[3] : rows - 1;
  image->cursorVisible = payload[4] & kSnapCursorVisible;
  image->blinkMode = payload[4] & kSnapBlinkMode;
  image->refreshOn = payload[4] & kSnapRefreshOn;
  image->borderColour = payload[5] & 0x0F;
  image->toneCount = 0;
  for (int i = 0; i < 4; ++i) image->toneCount |= static_cast<uint32_t>(payload[6 + i]) << (8 * i);
  std::memcpy(image->cells, payload + kSnapshotHeaderBytes, static_cast<size_t>(cellBytes));
  // The image may still hold a taller earlier screen.
  std::memset(image->cells + cellBytes, 0, static_cast<size_t>(kScreenImageCellBytes - cellBytes));
  return true;
}

int TakeFrame(std::string& buffer, uint8_t* type, std::string* payload) {
  if (buffer.size() < static_cast<size_t>(kFrameHeaderBytes)) return 0;
  // Without the casts, a signed char of 0x80 or more would make the length negative.
  int length = static_cast<uint8_t>(buffer[1]) | (static_cast<uint8_t>(buffer[2]) << 8);
  // Tested before waiting for the payload, so an overlong frame is refused once its header is in.
  if (length > kMaxFramePayload) return -1;
  // Nothing has been consumed yet, so the caller can append more bytes and call again.
  if (buffer.size() < static_cast<size_t>(kFrameHeaderBytes + length)) return 0;
  *type = static_cast<uint8_t>(buffer[0]);
  payload->assign(buffer, kFrameHeaderBytes, static_cast<size_t>(length));
  buffer.erase(0, static_cast<size_t>(kFrameHeaderBytes + length));
  return 1;
}
